// Where each key of the on-screen piano sits, and what the range label says.
import { clamp } from '../widgets/dom';

export const keyCounts = [37, 49, 61, 76, 78, 88];
export const highestMidiNote = 127;

export function heldKeyCount(value: unknown): number {
  const n = typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : 78;
  return clamp(n, 37, 88);
}

const blackPitchClasses = new Set([1, 3, 6, 8, 10]);
export const isBlackKey = (note: number) => blackPitchClasses.has(((note % 12) + 12) % 12);

export interface KeyPlace {
  note: number;
  black: boolean;
  // Percent of the piano's width.
  left: number;
  width: number;
}

export function layoutKeys(lowest: number, count: number): KeyPlace[] {
  const notes = Array.from({ length: clamp(count, 12, 88) }, (_, i) => lowest + i);
  const whiteWidth = 100 / notes.filter((n) => !isBlackKey(n)).length;
  let whites = 0;
  return notes.map((note) => {
    if (isBlackKey(note)) return { note, black: true, left: (whites - 0.3) * whiteWidth, width: 0.6 * whiteWidth };
    return { note, black: false, left: whites++ * whiteWidth, width: whiteWidth };
  });
}

export const octaveNumber = (note: number) => Math.floor(note / 12) - 1;

// Only the Cs carry a name: note 60 is C4.
export function keyName(note: number): string {
  return note % 12 === 0 ? `C${octaveNumber(note)}` : '';
}
