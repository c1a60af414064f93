// The working patch and its automatic saving: 1.5 s after the first unsaved change, then a 400 ms write.
import { performanceRoutes } from './defaults';
import { readSetting, writeSetting } from './settings';
import { isRecord, type ModRoute, type SynthParams } from './synthParams';

let working: SynthParams | null = null;
let saveTimer: ReturnType<typeof setTimeout> | null = null;
let writeTimer: ReturnType<typeof setTimeout> | null = null;
let idleWrite: number | null = null;

export function getWorkingPatch(): SynthParams | null {
  return working;
}

export function setWorkingPatch(record: SynthParams): void {
  working = record;
}

export function scheduleSave(): void {
  if (saveTimer !== null) return;
  saveTimer = setTimeout(() => {
    saveTimer = null;
    if (working) savePatchSoon(working);
  }, 1500);
}

// The write (the whole record as text, tens of kilobytes) waits for a moment the page has nothing else
// to do, so that it never lands inside a click's answer; a second at most.
function whenIdle(write: () => void): void {
  if (typeof requestIdleCallback !== 'function') return write();
  idleWrite = requestIdleCallback(() => {
    idleWrite = null;
    write();
  }, { timeout: 1000 });
}

function cancelPendingWrite(): void {
  if (writeTimer !== null) clearTimeout(writeTimer);
  writeTimer = null;
  if (idleWrite !== null) cancelIdleCallback(idleWrite);
  idleWrite = null;
}

export function savePatchSoon(record: SynthParams): void {
  cancelPendingWrite();
  writeTimer = setTimeout(() => {
    writeTimer = null;
    whenIdle(() => writeSetting('patch', record));
  }, 400);
}

export function savePatchNow(record: SynthParams): void {
  cancelPendingWrite();
  writeSetting('patch', record);
}

export function readStoredPatch(): Record<string, unknown> | null {
  const stored = readSetting<unknown>('patch', null);
  if (!isRecord(stored)) return null;
  // Patches stored before the 0..128 master scale carry a level of at most 2.
  if (typeof stored.level === 'number' && stored.level <= 2) stored.level = Math.round(stored.level * 64);
  return stored;
}

export function completePerformanceRoutes(routes: readonly ModRoute[], limit = 32): ModRoute[] {
  const list = routes.slice(0, limit).map((r) => ({ ...r }));
  for (const route of performanceRoutes) {
    if (list.length >= limit) break;
    if (!list.some((r) => r.source === route.source && r.dest === route.dest)) list.push({ ...route });
  }
  return list;
}
