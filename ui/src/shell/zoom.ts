// The zoom of the whole interface: fixed steps, stored, applied by the web view or else by the page itself.
import { shellWebview } from '../bridge/transport';
import { readSetting, writeSetting } from '../store/settings';
import { clamp, dispatchResize } from '../widgets/dom';

export const zoomSteps = [0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];
const lowest = zoomSteps[0];
const highest = zoomSteps[zoomSteps.length - 1];

type ZoomListener = (factor: number) => void;
const listeners = new Set<ZoomListener>();

export function heldZoom(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return 1;
  return clamp(value, lowest, highest);
}

let factor = heldZoom(readSetting<unknown>('zoom', 1));

export function currentZoom(): number {
  return factor;
}

export function nextZoomStep(from: number, direction: 1 | -1): number {
  if (direction > 0) return zoomSteps.find((step) => step > from + 0.001) ?? highest;
  const below = zoomSteps.filter((step) => step < from - 0.001);
  return below.length ? below[below.length - 1] : lowest;
}

export function zoomPercentText(f = factor): string {
  return `${Math.round(f * 100)}%`;
}

// The shell's capability list refuses the web view's own zoom; the style zoom then takes its place.
async function applyZoom(f: number): Promise<void> {
  const root = document.documentElement;
  const webview = shellWebview();
  if (webview) {
    try {
      await webview.setZoom(f);
      root.style.removeProperty('zoom');
      return;
    } catch {
      // Refused: fall through to the page's own zoom.
    }
  }
  if (f === 1) root.style.removeProperty('zoom');
  else root.style.setProperty('zoom', String(f));
}

export async function setZoom(f: number): Promise<void> {
  factor = heldZoom(f);
  writeSetting('zoom', factor);
  const applied = factor;
  await applyZoom(applied);
  // A later change may have overtaken this one while the web view answered.
  if (applied !== factor) return;
  listeners.forEach((listener) => listener(applied));
  dispatchResize();
}

export const zoomIn = () => setZoom(nextZoomStep(factor, 1));
export const zoomOut = () => setZoom(nextZoomStep(factor, -1));
export const resetZoom = () => setZoom(1);

export function onZoomChange(listener: ZoomListener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

const zoomInKeys = new Set(['+', '=', 'NumpadAdd']);
const zoomOutKeys = new Set(['-', '_', 'NumpadSubtract']);
const resetKeys = new Set(['0', 'Numpad0']);

// Works everywhere: in text fields and under dialogs too.
export function zoomKeyAction(event: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey'>): (() => Promise<void>) | null {
  if (!(event.ctrlKey || event.metaKey)) return null;
  const has = (set: Set<string>) => set.has(event.key) || set.has(event.code);
  if (has(zoomInKeys)) return zoomIn;
  if (has(zoomOutKeys)) return zoomOut;
  if (has(resetKeys)) return resetZoom;
  return null;
}

export function setUpZoom(): void {
  if (factor !== 1) void applyZoom(factor);
  window.addEventListener(
    'wheel',
    (event) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      // No control under the pointer turns as well.
      event.stopPropagation();
      void (event.deltaY < 0 ? zoomIn() : zoomOut());
    },
    { passive: false, capture: true },
  );
  window.addEventListener(
    'keydown',
    (event) => {
      const action = zoomKeyAction(event);
      if (!action) return;
      event.preventDefault();
      void action();
    },
    true,
  );
}
