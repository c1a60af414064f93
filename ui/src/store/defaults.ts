// The page's own built-in patch: the base under the back end's answer at start-up and of reset values.
import type { EnvRecord, ModRoute, NoiseRecord, OscRecord, SynthParams } from './synthParams';
import { copyRecord } from './synthParams';

export function defaultEnvelope(changes: Partial<EnvRecord> = {}): EnvRecord {
  return {
    delay: 0, attack: 0.01, hold: 0, decay: 0.1, sustain: 0.8, release: 0.2,
    attackCurve: 0, decayCurve: 0, releaseCurve: 0, quantize: 0,
    legato: false, reset: false, freerun: false, envLoop: 'off', stageLoop: 'delayAttack',
    level: 128, velCurve: 0, velEnv: 0,
    ...changes,
  };
}

export function defaultNoiseSource(changes: Partial<NoiseRecord> = {}): NoiseRecord {
  return {
    on: false, kind: 'white', level: 0, pan: 0.5, invert: false, initialLevel: 128,
    envLevel: 0, envSource: 'self', velocity: 0, polyat: 0, env: defaultEnvelope(),
    ...changes,
  };
}

function defaultOscillator(changes: Partial<OscRecord>): OscRecord {
  return {
    source: 'sine', octave: 0, tune: 0, ratio: 0, level: 0, on: false, pan: 0.5, mode: 'freq',
    width: 64, pitchMode: 'semitone', invert: false, phase: 0, feedback: 0, keytrack: 100,
    initialLevel: 128, envLevel: 0, envSource: 'self', velocity: 0, polyat: 0,
    env: defaultEnvelope({ attack: 0.005, decay: 0.1, sustain: 0.7, release: 0.2 }),
    superDetune: 0.5, superMix: 0.6, ksDamping: 0.3, ksBrightness: 0.5, ksDispersion: 0.3,
    ksDecay: 0.5, ksExcite: 'guitar', dx7Algorithm: 0, dx7Feedback: 0.3,
    dx7Ratios: [1, 1, 1, 1, 1, 1], dx7Levels: [0.8, 0.8, 0.8, 0.8, 0.8, 0.8], dx7Decay: 0.5,
    ...changes,
  };
}

export const performanceRoutes: readonly ModRoute[] = Object.freeze([
  { source: 'modwheel', dest: 'lfo1Rate', amount: 8 },
  { source: 'pitchbend', dest: 'pitch', amount: 1 },
  { source: 'polyat', dest: 'cutoff', amount: 32 },
  { source: 'mpex', dest: 'cutoff', amount: 32 },
  { source: 'mpey', dest: 'cutoff', amount: 32 },
].map((r) => Object.freeze(r)));

const effectDefaults = {
  chorusOn: false, chorusRate: 0.5, chorusDepth: 64, chorusOffset: 180, chorusFeedback: 0, chorusMix: 50,
  flangerOn: false, flangerRate: 0.25, flangerDepth: 72, flangerOffset: 90, flangerFeedback: 30, flangerMix: 50,
  phaserOn: false, phaserRate: 0.3, phaserDepth: 80, phaserOffset: 90, phaserFeedback: 30, phaserStages: 6, phaserMix: 50,
  distOn: false, distDrive: 32, distTone: 0, distAsym: 0, distCurve: 24, distOutput: 0, distMix: 100,
  lofiOn: false, lofiBits: 8, lofiRate: 11025, lofiTone: 6000, lofiMix: 100,
  delayOn: false, delayTime: 0.35, delayFeedback: 64, delayWetTone: 0, delayFeedbackTone: 64, delayTaps: 3,
  delayMix: 30, delayPan: 'off', delayPanSpeed: 0,
  reverbOn: false, reverbType: 'hall', reverbPredelay: 20, reverbTime: 2, reverbSize: 64, reverbDiffusion: 64,
  reverbDensity: 64, reverbErLevel: 64, reverbModDepth: 32, reverbModRate: 0.6, reverbWidth: 96, reverbTone: 0,
  reverbHiDamp: 64, reverbLoDamp: 32, reverbMix: 25,
  rotaryOn: false, rotarySpeed: 64, rotaryCrossover: 800, rotaryDepth: 64, rotaryInertia: 40, rotarySpread: 64, rotaryMix: 80,
  tremoloOn: false, tremoloRate: 5, tremoloDepth: 64, tremoloMix: 100,
  vibratoOn: false, vibratoRate: 5, vibratoDepth: 64, vibratoMix: 100,
  wahOn: false, wahMode: 'auto', wahRate: 1.5, wahDepth: 0.8, wahCutoff: 1000, wahQ: 5, wahMix: 100,
  eqOn: false,
};

function buildUiDefaultParams(): SynthParams {
  const defaultStep = { on: false, note: 0, velocity: 0.8, gate: 60, chance: 100, ratchet: 1 };
  return {
    mods: [{ source: 'env2', dest: 'cutoff', amount: 40 }, ...performanceRoutes.map((r) => ({ ...r }))],
    globalPitch: 0,
    tuning: 'equal',
    tuningRoot: 0,
    tuningCents: Array(12).fill(0),
    oscs: [
      defaultOscillator({ source: 'saw', level: 1, on: true }),
      defaultOscillator({ source: 'sine', octave: 1, level: 0.5, on: true }),
      defaultOscillator({}),
      defaultOscillator({ source: 'saw', level: 0.5, on: true, pan: 0.34 }),
      defaultOscillator({ source: 'saw', level: 0.5, on: true, pan: 0.66 }),
      defaultOscillator({ source: 'saw', level: 0.5, on: true, pan: 0.42 }),
      defaultOscillator({ source: 'sine', level: 0.5, on: true, pan: 0.58 }),
      defaultOscillator({ source: 'sine', level: 0.5, on: true, pan: 0.62 }),
    ],
    lfos: [
      { rate: 4, wave: 'Sine', dest: 'cutoff', amount: 0 },
      { rate: 2, wave: 'Triangle', dest: 'off', amount: 0 },
      { rate: 4, wave: 'Sine', dest: 'off', amount: 0 },
      { rate: 4, wave: 'Sine', dest: 'off', amount: 0 },
      { rate: 4, wave: 'Sine', dest: 'off', amount: 0 },
    ],
    algorithm: 1,
    modIndex: 1,
    ringAmount: 0,
    fmOn: true,
    ringOn: true,
    level: 64,
    pan: 0.5,
    analog: 0,
    vca: { oscsLevel: 128, vcaLevel: 128, initialLevel: 0, lfo3Amount: 0, velocityEnv: 64, polyat: 0 },
    arp: {
      enabled: false, latch: false, division: 10, octaveMode: 'up', octaveRange: 1, gate: 75, mode: 'up',
      length: 0, tempo: 120, swing: 50, ratchet: 0, chance: 0,
    },
    seq: {
      enabled: false,
      tracks: Array.from({ length: 8 }, () => ({
        on: false, length: 16, steps: Array.from({ length: 64 }, () => ({ ...defaultStep })),
      })),
    },
    noise: [
      { on: false, kind: 'white', level: 0, pan: 0.5 },
      { on: false, kind: 'pink', level: 0, pan: 0.5 },
    ],
    dfilter: {
      kind: 'lpStn12', morphDrive: 0, cutoff: 128, reso: 0, envAmt: 0, lfoAmt: 0, keytrack: 0,
      level: 64, drivePos: 'pre', on: true,
    },
    afilter: { preDrive: 16, cutoff: 128, reso: 0, envAmt: 0, lfoAmt: 0, keytrack: 100, on: true },
    fx: { ...effectDefaults },
    particle: { on: true, mix: 0, size: 0.5, density: 0.5, spread: 0.5, pitch: 0.5 },
    finalGain: 1,
    envs: [
      defaultEnvelope(),
      defaultEnvelope({ attack: 0.005, decay: 0.15, sustain: 0 }),
      defaultEnvelope({ sustain: 0.5 }),
      defaultEnvelope({ sustain: 0.5 }),
      defaultEnvelope({ sustain: 0.5 }),
    ],
  };
}

function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null) {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}

// Frozen, so no working patch can ever change it; callers take copyRecord(uiDefaultParams).
export const uiDefaultParams: Readonly<SynthParams> = deepFreeze(buildUiDefaultParams());

export function freshDefaultParams(): SynthParams {
  return copyRecord(uiDefaultParams) as SynthParams;
}
