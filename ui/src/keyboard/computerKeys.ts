import { isTextEntry } from '../store/undo';

// The computer keyboard's home rows play thirteen semitones; physical positions, whatever the layout.
export const computerKeyMap: Readonly<Record<string, number>> = {
  KeyA: 0, KeyW: 1, KeyS: 2, KeyE: 3, KeyD: 4, KeyF: 5, KeyT: 6, KeyG: 7, KeyY: 8, KeyH: 9, KeyU: 10, KeyJ: 11, KeyK: 12,
};
export const octaveDownKey = 'KeyZ';
export const octaveUpKey = 'KeyX';

export function computerKeyNote(code: string, octave: number): number | null {
  const semitone = computerKeyMap[code];
  return semitone === undefined ? null : octave * 12 + semitone;
}

// Typing in a field or choosing in a drop-down never plays notes.
export function focusTakesKeys(target: Element | null): boolean {
  return isTextEntry(target) || target instanceof HTMLSelectElement;
}
