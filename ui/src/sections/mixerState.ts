// The effective on state of the ten sources: the user's switches, and a solo that lives only in the page.
import type { MeterSnapshot } from '../bridge/meterPoller';
import { sendParam } from '../bridge/params';
import type { SynthParams } from '../store/synthParams';
import type { SquareSwitchElement } from '../widgets/switches';
import type { SegmentVu } from '../widgets/segmentVu';

export interface SourceRow {
  row: HTMLElement;
  detail: HTMLElement;
  power: SquareSwitchElement;
}

export interface MixerStrip {
  strip: HTMLElement;
  power: SquareSwitchElement;
  solo: HTMLElement;
}

// Indexed by source 0..9; the oscillator section and the mixer fill them when they are built.
export const sourceRows: (SourceRow | undefined)[] = [];
export const mixerStrips: (MixerStrip | undefined)[] = [];
const meters: (SegmentVu | undefined)[] = [];

let soloIndex: number | null = null;

export function soloedSource(): number | null {
  return soloIndex;
}

export function toggleSolo(index: number): void {
  soloIndex = soloIndex === index ? null : index;
}

export function clearMixerStrips(): void {
  mixerStrips.length = 0;
  meters.length = 0;
}

export function registerMeter(index: number, meter: SegmentVu): void {
  meters[index] = meter;
}

export function feedMixerMeters(snapshot: MeterSnapshot): void {
  const levels = Array.isArray(snapshot.osc) ? snapshot.osc : [];
  meters.forEach((meter, i) => {
    const level = levels[i];
    meter?.setLevel(typeof level === 'number' && Number.isFinite(level) ? level : 0);
  });
}

// The source's own switch: oscillators are on unless switched off, noise sources off unless switched on.
function ownState(record: SynthParams, index: number): boolean | null {
  if (index < 8) {
    const osc = record.oscs?.[index];
    return osc ? osc.on !== false : null;
  }
  const noise = record.noise?.[index - 8];
  return noise ? noise.on === true : false;
}

export function effectiveStates(record: SynthParams, solo: number | null): (boolean | null)[] {
  return Array.from({ length: 10 }, (_, i) => {
    const own = ownState(record, i);
    return own === null ? null : own && (solo === null || solo === i);
  });
}

export function markSourceLive(entry: { row: HTMLElement; detail: HTMLElement }, live: boolean): void {
  entry.row.classList.toggle('muted-osc', !live);
  entry.row.classList.toggle('osc-live', live);
  entry.detail.classList.toggle('osc-live', live);
}

// After a rebuild without a solo the back end already holds every switch the record shows: sending them
// again would note a change and cut the redo history short.
// Sends the effective state of all ten sources, also when nothing changed.
export function applyMixerState(record: SynthParams, afterRebuild = false): void {
  const send = !afterRebuild || soloIndex !== null;
  sourceRows.forEach((entry, i) => {
    if (!entry) return;
    markSourceLive(entry, ownState(record, i) === true);
  });
  effectiveStates(record, soloIndex).forEach((effective, i) => {
    if (effective === null) return;
    const strip = mixerStrips[i];
    if (strip) {
      strip.power.setOn(effective);
      strip.strip.classList.toggle('muted', !effective);
      strip.solo.classList.toggle('on', soloIndex === i);
    }
    sourceRows[i]?.power.setOn(effective);
    if (send) void sendParam(`osc${i + 1}On`, effective ? 1 : 0);
  });
}
