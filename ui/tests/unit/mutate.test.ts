import { describe, expect, it } from 'vitest';
import { freshDefaultParams } from '../../src/store/defaults';
import { copyRecord, type SynthParams } from '../../src/store/synthParams';
import { mutatePatch } from '../../src/shell/mutate';

function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function scripted(values: number[]): () => number {
  let i = 0;
  return () => {
    if (i >= values.length) throw new Error(`draw ${i + 1} was not expected`);
    return values[i++];
  };
}

// Everything that can be nudged switched off, one envelope, no LFO, no reverb field.
function barePatch(): SynthParams {
  const p = freshDefaultParams();
  p.oscs.forEach((o) => (o.on = false));
  p.afilter.on = false;
  (p.particle as Record<string, unknown>).on = false;
  p.envs = p.envs.slice(0, 1);
  p.lfos = [];
  p.fx = {};
  return p;
}

describe('mutatePatch', () => {
  it('draws in the fixed order: oscillator tune, pan, level, then the filter', () => {
    const p = barePatch();
    p.oscs[0].on = true;
    p.oscs[0].tune = 10;
    p.dfilter.cutoff = 64;
    // tune passes and jitters +3.9; pan passes and jitters -0.1; level fails; cutoff +5; reso and env amount fail;
    // the one envelope's four tests fail.
    const r = scripted([0.59, 0.99, 0.29, 0, 0.25, 1 - 1e-9, 0.5, 0.4, 0.5, 0.4, 0.3, 0.25]);
    expect(mutatePatch(p, r)).toBe(3);
    expect(p.oscs[0].tune).toBeCloseTo(13.9, 10);
    expect(p.oscs[0].pan).toBeCloseTo(0.4, 10);
    expect(p.dfilter.cutoff).toBe(69);
  });

  it('always counts the cutoff, and the reverb when the patch has a reverb mix', () => {
    for (let seed = 1; seed <= 50; seed++) {
      const bare = barePatch();
      expect(mutatePatch(bare, seeded(seed))).toBeGreaterThanOrEqual(1);
      const withReverb = barePatch();
      withReverb.fx = { reverbMix: 25, reverbSize: 64 };
      expect(mutatePatch(withReverb, seeded(seed))).toBeGreaterThanOrEqual(2);
    }
  });

  it('keeps a high-pass cutoff at most 92 and a low-pass one at least 16', () => {
    for (let seed = 1; seed <= 50; seed++) {
      const hp = barePatch();
      hp.dfilter.kind = 'hpMs20';
      hp.dfilter.cutoff = 95;
      mutatePatch(hp, seeded(seed));
      expect(hp.dfilter.cutoff).toBeLessThanOrEqual(92);
      const lp = barePatch();
      lp.dfilter.cutoff = 14;
      mutatePatch(lp, seeded(seed));
      expect(lp.dfilter.cutoff).toBeGreaterThanOrEqual(16);
    }
  });

  it('moves pan by a tenth at most and tune by 0.1 steps within 4, within every bound, and touches no choice', () => {
    for (let seed = 1; seed <= 200; seed++) {
      const before = freshDefaultParams();
      before.fx = { ...before.fx, delayOn: true, chorusOn: true, distOn: true };
      const p = copyRecord(before);
      mutatePatch(p, seeded(seed));
      p.oscs.forEach((o, i) => {
        const was = before.oscs[i];
        const pan = Math.round((o.pan - was.pan) * 10) / 10;
        expect([-0.1, 0, 0.1]).toContain(pan === 0 ? 0 : pan);
        expect(Math.abs(o.pan - was.pan - pan)).toBeLessThan(1e-9);
        const tune = (o.tune as number) - (was.tune as number);
        expect(Math.abs(tune)).toBeLessThanOrEqual(4);
        expect(Math.abs(tune * 10 - Math.round(tune * 10))).toBeLessThan(1e-9);
        expect(o.level).toBeLessThanOrEqual(1);
        expect([o.source, o.on, o.mode]).toEqual([was.source, was.on, was.mode]);
      });
      expect([p.dfilter.kind, p.afilter.on, p.mods]).toEqual([before.dfilter.kind, before.afilter.on, before.mods]);
      const fx = p.fx as Record<string, number>;
      expect(fx.delayTime).toBeGreaterThanOrEqual(0.02);
      expect(fx.delayTime).toBeLessThanOrEqual(2);
      expect(fx.chorusRate).toBeGreaterThanOrEqual(0.02);
      expect(fx.reverbMix).toBeGreaterThanOrEqual(0);
      p.envs.forEach((e) => expect(e.attack).toBeGreaterThanOrEqual(0.0005));
      p.lfos.forEach((l) => expect(l.rate as number).toBeGreaterThanOrEqual(0.03));
    }
  });
});
