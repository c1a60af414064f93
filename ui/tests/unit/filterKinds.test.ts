import { describe, expect, it } from 'vitest';
import {
  cutoffToHz, filterKindFamily, filterKinds, formatFrequency, mirroredCutoff, openCutoffFor, silentCutoffSide,
} from '../../src/sections/filterKinds';

describe('filter kind rules', () => {
  it('knows 18 kinds and their families', () => {
    expect(filterKinds).toHaveLength(18);
    expect(['hpMs20', 'bp3Ler', 'lpStn12', 'vowel', 'semLpBpHp'].map(filterKindFamily)).toEqual([
      'high-pass', 'band-pass', 'low-pass', 'other', 'other',
    ]);
  });

  it('mirrors the cutoff only between low-pass and high-pass', () => {
    expect(mirroredCutoff('lpStn12', 'hpMs20', 100)).toBe(28);
    expect(mirroredCutoff('hpMs20', 'lpLdr24', 27.6)).toBe(100);
    expect(mirroredCutoff('lpStn12', 'bp3Ler', 100)).toBeNull();
    expect(mirroredCutoff('lpStn12', 'vowel', 100)).toBeNull();
  });

  it.each([
    ['hpMs20', 96, null, ''],
    ['hpMs20', 96.5, 'high', '3.65 kHz'],
    ['lpStn12', 0, 'low', '20 Hz'],
    ['lpStn12', 11.9, 'low', '38 Hz'],
    ['lpStn12', 12, null, ''],
    ['bp3Ler', 0, null, ''],
  ])('%s at cutoff %s warns %s', (kind, cutoff, side, hz) => {
    expect(silentCutoffSide(kind, cutoff)).toBe(side);
    if (side) expect(formatFrequency(cutoffToHz(cutoff))).toBe(hz);
  });

  it('writes frequencies in Hz and kHz and opens each family', () => {
    expect(formatFrequency(12589)).toBe('12.6 kHz');
    expect(formatFrequency(20000)).toBe('20.0 kHz');
    expect([openCutoffFor('hp3Ler'), openCutoffFor('lp8Pole'), openCutoffFor('vowel')]).toEqual([16, 112, 64]);
  });
});
