// Texts of the sound sources, shared by the oscillator rows and the patch browser, and the pitch-mode conversion.
import { translatable, translate } from '../i18n/translate';
import { clamp } from '../widgets/dom';

export type PitchMode = 'semitone' | 'ratio' | 'frequency';

export const envSourceChoices: [string, string][] = [['self', 'Self'], ['env1', 'Env 1'], ['env2', 'Env 2'], ['env3', 'Env 3']];

export const noiseKinds: [string, string][] = [
  ['white', translatable('White')], ['pink', translatable('Pink')], ['brown', translatable('Brown')],
  ['grey', translatable('Grey')], ['blue', translatable('Blue')], ['violet', translatable('Violet')],
  ['velvet', translatable('Velvet')], ['crackle', translatable('Crackle')],
];

export const waveButtons: [string, string][] = [['sine', '\u223f'], ['triangle', '\u25b3'], ['saw', '\u25fa'], ['square', '\u25fb']];

export const pitchModes: [PitchMode, string][] = [['semitone', 'S'], ['ratio', 'R'], ['frequency', 'F']];

export const karplusMaterials: [string, string][] = [['guitar', 'Guitar'], ['piano', 'Piano'], ['metal', 'Metal'], ['glass', 'Glass']];

const upperFirst = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

// Row i counts from 0: three analog oscillators, three super stacks, the string and the FM block.
export function roleKey(row: number): 'analog' | 'super' | 'karplus' | 'dx7' {
  return row < 3 ? 'analog' : row < 6 ? 'super' : row === 6 ? 'karplus' : 'dx7';
}

export function roleLabel(row: number): string {
  const labels = {
    analog: translatable('Analog'), super: translatable('Super'), karplus: translatable('Karplus'), dx7: translatable('DX7 FM'),
  };
  return translate(labels[roleKey(row)]);
}

export function sourceLabel(source: string): string {
  if (source.startsWith('wt:')) return `WT ${source.slice(3)}`;
  const words: Record<string, string> = { sine: 'Sine', triangle: 'Triangle', saw: 'Sawtooth', square: 'Square', pulse: 'Pulse' };
  return words[source] ?? upperFirst(source);
}

export function oscSourceText(row: number, record: Record<string, unknown>): string {
  if (row === 6) return upperFirst(typeof record.ksExcite === 'string' && record.ksExcite ? record.ksExcite : 'guitar');
  if (row === 7) return translate('Algo {n}', { n: Math.round(Number(record.dx7Algorithm) || 0) + 1 });
  const source = typeof record.source === 'string' ? record.source : 'sine';
  if (source.startsWith('wt:')) {
    const name = typeof record.wtName === 'string' ? record.wtName : '';
    return name || `WT ${source.slice(3)}`;
  }
  return sourceLabel(source);
}

export function noiseKindLabel(kind: string): string {
  const found = noiseKinds.find(([k]) => k === kind);
  return found ? translate(found[1]) : upperFirst(kind);
}

function semitonesOf(value: number, mode: PitchMode): number {
  if (mode === 'semitone') return value;
  if (!(value > 0)) return 0;
  return mode === 'ratio' ? 12 * Math.log2(value) : 12 * Math.log2(value / 440);
}

// The pitch value of a source in another unit; the same pitch, so a fifth stays a fifth.
export function convertPitchValue(value: number, from: PitchMode, to: PitchMode): number {
  if (from === to) return value;
  const s = semitonesOf(value, from);
  if (to === 'semitone') return Math.round(s);
  if (to === 'ratio') return clamp(2 ** (s / 12), 0.25, 64);
  return clamp(440 * 2 ** (s / 12), 0, 10000);
}

export function pitchModeOf(value: unknown): PitchMode {
  return value === 'ratio' || value === 'frequency' ? value : 'semitone';
}
