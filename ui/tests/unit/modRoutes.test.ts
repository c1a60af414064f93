import { describe, expect, it } from 'vitest';
import { clampModAmount, modAmountRange, modDestinations, modSources } from '../../src/sections/modRoutes';

describe('modulation routes', () => {
  it('list 45 sources and 83 destinations', () => {
    expect(modSources).toHaveLength(45);
    expect(modDestinations).toHaveLength(83);
    expect(new Set(modDestinations.map(([k]) => k)).size).toBe(83);
  });

  it.each([
    ['cutoff', 40, 40, 64],
    ['allOscLevel', 40, 1, 1],
    ['osc5Width', -30, -0.5, 0.5],
    ['pitch', -60, -48, 48],
    ['osc12InitialLevel', 100, 64, 64],
    ['osc4Detune', 3, 1, 1],
    ['lfo3Rate', 500, 20, 20],
    ['noise2Level', -2, -1, 1],
    ['unknownDest', 500, 64, 64],
  ])('%s holds %s as %s (range ±%s)', (dest, amount, clamped, range) => {
    expect(modAmountRange(dest)).toBe(range);
    expect(clampModAmount(dest, amount)).toBe(clamped);
  });
});
