import { describe, expect, it } from 'vitest';
import { bandResponseDb, dbToY, freqToX, xToFreq, yToDb } from '../../src/sections/eqResponse';
import { formatValue } from '../../src/widgets/values';

describe('EQ response', () => {
  it('a peak band reaches its gain at its centre and fades away from it', () => {
    expect(bandResponseDb(1000, 'peak', 1000, 1, 6)).toBeCloseTo(6, 6);
    expect(bandResponseDb(1000, 'peak', 1000, 1, -12)).toBeCloseTo(-12, 6);
    expect(Math.abs(bandResponseDb(20, 'peak', 1000, 4, 6))).toBeLessThan(0.05);
  });

  it('shelves hold their gain on their own side and pass the other', () => {
    expect(bandResponseDb(20, 'lowShelf', 200, 0.707, 9)).toBeCloseTo(9, 1);
    expect(Math.abs(bandResponseDb(15000, 'lowShelf', 200, 0.707, 9))).toBeLessThan(0.05);
    expect(bandResponseDb(20000, 'highShelf', 2000, 0.707, -9)).toBeCloseTo(-9, 0);
    expect(Math.abs(bandResponseDb(30, 'highShelf', 2000, 0.707, -9))).toBeLessThan(0.05);
  });

  it('a band without gain adds nothing', () => {
    for (const shape of ['peak', 'lowShelf', 'highShelf'] as const) expect(bandResponseDb(500, shape, 500, 2, 0.00001)).toBe(0);
  });

  it('maps 20 Hz to 20 kHz and +-18 dB onto the curve box and back', () => {
    expect(freqToX(20)).toBeCloseTo(4);
    expect(freqToX(20000)).toBeCloseTo(616);
    expect(dbToY(18)).toBeCloseTo(4);
    expect(dbToY(-18)).toBeCloseTo(116);
    expect(xToFreq(freqToX(1234))).toBeCloseTo(1234, 6);
    expect(yToDb(dbToY(-7.5))).toBeCloseTo(-7.5, 6);
  });

  it('shows a gain held in decibels as it is', () => {
    const range = { min: -24, max: 24 };
    expect([-6, 0, 3.25].map((v) => formatValue(v, range, 'gain'))).toEqual(['-6.0 dB', '0.0 dB', '3.3 dB']);
  });
});
