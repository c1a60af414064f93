// The page's view of the back end's parameter record. Fields the page does not edit pass through untouched.
export interface ModRoute {
  source: string;
  dest: string;
  amount: number;
}

export interface EnvRecord {
  [field: string]: unknown;
  attack: number;
  decay: number;
  sustain: number;
  release: number;
}

export interface OscRecord {
  [field: string]: unknown;
  source: string;
  level: number;
  on: boolean;
  pan: number;
  env: EnvRecord;
}

export interface NoiseRecord {
  [field: string]: unknown;
  on: boolean;
  kind: string;
  level: number;
  pan: number;
}

export interface DFilterRecord {
  [field: string]: unknown;
  kind: string;
  morphDrive: number;
  cutoff: number;
  reso: number;
  envAmt: number;
  lfoAmt: number;
  keytrack: number;
  level: number;
  drivePos: string;
  on: boolean;
}

export interface AFilterRecord {
  [field: string]: unknown;
  model?: string;
  preDrive: number;
  cutoff: number;
  reso: number;
  envAmt: number;
  lfoAmt: number;
  keytrack: number;
  on: boolean;
}

export interface VcaRecord {
  [field: string]: unknown;
  oscsLevel: number;
  vcaLevel: number;
  initialLevel: number;
  lfo3Amount: number;
  velocityEnv: number;
  polyat: number;
}

export interface SynthParams {
  [field: string]: unknown;
  mods: ModRoute[];
  oscs: OscRecord[];
  noise: NoiseRecord[];
  envs: EnvRecord[];
  lfos: Record<string, unknown>[];
  fx: Record<string, unknown>;
  level: number;
  analog: number;
  analogOn?: boolean;
  dfilter: DFilterRecord;
  afilter: AFilterRecord;
  vca: VcaRecord;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function copyRecord<T>(record: T): T {
  return JSON.parse(JSON.stringify(record)) as T;
}

// Whether two JSON values hold the same contents, whatever the order of their keys.
export function sameRecord(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null || Array.isArray(a) !== Array.isArray(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  if (keys.length !== Object.keys(y).length) return false;
  for (const key of keys) if (!Object.prototype.hasOwnProperty.call(y, key) || !sameRecord(x[key], y[key])) return false;
  return true;
}
