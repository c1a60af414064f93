// Mutate: nudges tuning, cutoff, envelope times and effect depth at random within fixed bounds.
// Sources, modes, filter kinds and models, switches and routes are never touched.
import { errorText, invokeCommand } from '../bridge/commands';
import { isSingular, translate } from '../i18n/translate';
import { filterKindFamily } from '../sections/filterKinds';
import { noteChange, replaceWorkingPatch } from '../store/history';
import { getWorkingPatch } from '../store/patchStore';
import { copyRecord, isRecord, type SynthParams } from '../store/synthParams';
import { clamp } from '../widgets/dom';
import { showStatus } from './status';

export type RandomSource = () => number;

type Fields = Record<string, unknown>;
const num = (value: unknown, fallback = 0) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const records = (list: unknown): Fields[] => (Array.isArray(list) ? list.filter(isRecord) : []);

// Every draw of r happens in exactly this order, so a seeded source gives a repeatable result.
export function mutatePatch(p: SynthParams, r: RandomSource): number {
  let count = 0;
  const spread = () => 2 * r() - 1;
  const jitter = (range: number) => Math.round(spread() * range);
  const fineJitter = (range: number) => Math.round(spread() * range * 10) / 10;
  const scale = (value: unknown, fraction: number) => Math.max(0.0005, num(value) * (1 + spread() * fraction));
  const chance = (t: number) => r() < t;

  for (const osc of records(p.oscs)) {
    if (osc.on !== true) continue;
    if (chance(0.6)) {
      osc.tune = clamp(num(osc.tune) + fineJitter(4), -100, 100);
      count++;
    }
    if (chance(0.3)) {
      osc.pan = clamp(num(osc.pan, 0.5) + fineJitter(0.06), 0, 1);
      count++;
    }
    if (chance(0.25)) {
      osc.level = clamp(num(osc.level) * (1 + spread() * 0.08), 0.02, 1);
      count++;
    }
  }

  const d: Fields = isRecord(p.dfilter) ? p.dfilter : {};
  let cutoff = clamp(num(d.cutoff) + jitter(5), 0, 128);
  const family = filterKindFamily(String(d.kind ?? ''));
  if (family === 'high-pass') cutoff = Math.min(cutoff, 92);
  else if (family === 'low-pass') cutoff = Math.max(cutoff, 16);
  d.cutoff = cutoff;
  count++;
  if (chance(0.5)) {
    d.reso = clamp(num(d.reso) + jitter(5), 0, 128);
    count++;
  }
  if (chance(0.4)) {
    d.envAmt = clamp(num(d.envAmt) + jitter(6), -64, 64);
    count++;
  }

  const a: Fields | null = isRecord(p.afilter) ? p.afilter : null;
  if (a && a.on === true && chance(0.4)) {
    a.cutoff = clamp(num(a.cutoff) + jitter(5), 16, 128);
    a.reso = clamp(num(a.reso) + jitter(4), 0, 128);
    count++;
  }

  for (const env of records(p.envs)) {
    if (chance(0.5)) {
      env.attack = scale(env.attack, 0.12);
      count++;
    }
    if (chance(0.4)) {
      env.decay = scale(env.decay, 0.12);
      count++;
    }
    if (chance(0.3)) {
      env.release = scale(env.release, 0.12);
      count++;
    }
    if (chance(0.25)) {
      env.sustain = clamp(num(env.sustain) + spread() * 0.05, 0, 1);
      count++;
    }
  }

  for (const lfo of records(p.lfos)) {
    if (chance(0.3)) {
      lfo.rate = clamp(scale(lfo.rate, 0.08), 0.03, 40);
      count++;
    }
  }

  const fx: Fields = isRecord(p.fx) ? p.fx : {};
  if ('reverbMix' in fx) {
    fx.reverbMix = clamp(num(fx.reverbMix) + jitter(3), 0, 100);
    fx.reverbSize = clamp(num(fx.reverbSize) + jitter(4), 0, 128);
    count++;
  }
  if (fx.delayOn === true && 'delayTime' in fx) {
    fx.delayTime = clamp(scale(fx.delayTime, 0.06), 0.02, 2);
    count++;
  }
  if (fx.chorusOn === true && 'chorusRate' in fx) {
    fx.chorusRate = clamp(scale(fx.chorusRate, 0.1), 0.02, 10);
    count++;
  }
  if (fx.distOn === true && 'distDrive' in fx) {
    fx.distDrive = clamp(num(fx.distDrive) + jitter(3), 0, 128);
    count++;
  }

  const particle: Fields | null = isRecord(p.particle) ? p.particle : null;
  if (particle && particle.on === true) {
    particle.mix = clamp(num(particle.mix) + spread() * 0.06, 0, 1);
    particle.pitch = clamp(num(particle.pitch) + spread() * 0.05, 0, 1);
    count++;
  }
  return count;
}

export async function runMutate(): Promise<void> {
  const working = getWorkingPatch();
  if (!working) return;
  const copy = copyRecord(working);
  const count = mutatePatch(copy, Math.random);
  if (count === 0) return;
  try {
    const answer = await invokeCommand<SynthParams>('set_all', { params: copy });
    replaceWorkingPatch(answer);
    noteChange();
    showStatus(translate(isSingular(count) ? 'Mutated: {n} parameter nudged' : 'Mutated: {n} parameters nudged', { n: count }));
  } catch (e) {
    showStatus(errorText(e));
  }
}
