// The value functions every control shares: position on its travel, snapping, display text, reset value.
import { uiDefaultParams } from '../store/defaults';

export interface Range {
  min: number;
  max: number;
  step?: number;
}

// `db` turns a linear level into decibels; `gain` is a value held in decibels already.
// 'time' is in seconds, 'ms' a value that is already in milliseconds.
export type ValueKind = 'plain' | 'time' | 'ms' | 'hz' | 'db' | 'gain';

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

// Removes binary noise such as 0.30000000000000004 left by stepping.
const tidy = (x: number) => Number(x.toPrecision(12));

export function valueToUnit(value: number, range: Range): number {
  const span = range.max - range.min;
  if (span === 0) return 0;
  return clamp((value - range.min) / span, 0, 1);
}

export function snapToStep(value: number, range: Range): number {
  const stepped = range.step ? tidy(Math.round(value / range.step) * range.step) : value;
  return clamp(stepped, range.min, range.max);
}

export function unitToValue(unit: number, range: Range): number {
  return snapToStep(range.min + unit * (range.max - range.min), range);
}

export function formatValue(value: number, range: Range, kind: ValueKind = 'plain'): string {
  if (range.step) return String(tidy(value));
  switch (kind) {
    case 'time':
      return value < 1 ? `${Math.round(value * 1000)} ms` : `${value.toFixed(2)} s`;
    case 'ms':
      return `${value < 10 ? value.toFixed(1) : Math.round(value)} ms`;
    case 'hz':
      if (value >= 1000) return `${(value / 1000).toFixed(2)} kHz`;
      return `${value.toFixed(value < 10 ? 2 : 0)} Hz`;
    case 'db':
      if (value <= 0.00001) return '\u2212\u221e dB';
      return `${(20 * Math.log10(value)).toFixed(1)} dB`;
    case 'gain':
      return `${value.toFixed(1)} dB`;
    default:
      return value.toFixed(2);
  }
}

const resetTable: Record<string, number> = {
  algorithm: 1, modIndex: 1, ringAmount: 0, level: 64, pan: 0.5, analog: 0, finalGain: 1,
  globalPitch: 0, bendRange: 2, tuningRoot: 0,
  particleMix: 0, particleSize: 0.5, particleDensity: 0.5, particleSpread: 0.5, particlePitch: 0.5,
  noise1Level: 0, noise1Pan: 0.5, noise2Level: 0, noise2Pan: 0.5,
  vcaOscsLevel: 128, vcaLevel: 128, vcaInitialLevel: 0, vcaLfo3Amount: 0, vcaVelocityEnv: 64, vcaPolyat: 0,
  dFilterCutoff: 128, dFilterReso: 0, dFilterMorph: 0, dFilterEnvAmt: 0, dFilterLfoAmt: 0,
  dFilterKeytrack: 0, dFilterLevel: 64,
  aFilterCutoff: 128, aFilterReso: 0, aFilterPreDrive: 16, aFilterEnvAmt: 0, aFilterLfoAmt: 0,
  aFilterKeytrack: 100,
};

const lowerFirst = (s: string) => s.charAt(0).toLowerCase() + s.slice(1);

function numberOrNone(value: unknown): number | undefined {
  return typeof value === 'number' ? value : undefined;
}

export function defaultValueFor(name: string): number | undefined {
  if (Object.prototype.hasOwnProperty.call(resetTable, name)) return resetTable[name];
  const numbered = /^(osc|env)(\d+)([A-Z]\w*)$/.exec(name);
  if (numbered) {
    const list = (numbered[1] === 'osc' ? uiDefaultParams.oscs : uiDefaultParams.envs) as readonly Record<string, unknown>[];
    const record = list[Number(numbered[2]) - 1] ?? list[0];
    return numberOrNone(record?.[lowerFirst(numbered[3])]);
  }
  if (name.startsWith('fx') && name.length > 2) return numberOrNone(uiDefaultParams.fx[lowerFirst(name.slice(2))]);
  return undefined;
}
