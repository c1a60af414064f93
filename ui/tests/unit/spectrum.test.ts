import { describe, expect, it } from 'vitest';
import { Fft } from '../../src/sections/fft';
import { bandsFor, fftSize, SpectrumAnalysis, updateBands } from '../../src/sections/spectrumBands';
import { withAlpha, parseColour } from '../../src/sections/spectrumPaint';

describe('FFT', () => {
  it('refuses sizes that are not powers of two', () => {
    for (const size of [0, 1, 3, 12, 4095]) expect(() => new Fft(size)).toThrow('FFT size must be a power of two');
  });

  it('matches a direct transform', () => {
    const n = 16;
    const re = Float64Array.from({ length: n }, (_, i) => Math.sin(i * 1.3) + (i % 3));
    const im = new Float64Array(n);
    const direct = Array.from({ length: n }, (_, k) => {
      let r = 0, m = 0;
      for (let t = 0; t < n; t++) {
        r += re[t] * Math.cos((-2 * Math.PI * k * t) / n);
        m += re[t] * Math.sin((-2 * Math.PI * k * t) / n);
      }
      return [r, m];
    });
    new Fft(n).transform(re, im);
    direct.forEach(([r, m], k) => {
      expect(re[k]).toBeCloseTo(r, 9);
      expect(im[k]).toBeCloseTo(m, 9);
    });
  });
});

describe('spectrum bands', () => {
  const binWidth = 48000 / fftSize;

  it('the first Bars band covers bins 1 to 2 at 48 kHz', () => {
    expect(binWidth).toBeCloseTo(11.72, 2);
    const [first] = bandsFor(0, binWidth);
    expect(first.low).toBeCloseTo(20);
    expect(first.high).toBeCloseTo(22.3, 1);
    expect([first.first, first.last]).toEqual([1, 2]);
    expect(bandsFor(0, binWidth)).toHaveLength(64);
    expect(bandsFor(9, binWidth)).toHaveLength(64);
    expect(bandsFor(10, binWidth)).toHaveLength(220);
    expect(bandsFor(11, binWidth)).toHaveLength(160);
  });

  it('octave bands run from 15.6 Hz to 16 kHz', () => {
    const bands = bandsFor(8, binWidth);
    const centres = bands.map((b) => Math.sqrt(b.low * b.high));
    expect(bands).toHaveLength(11);
    expect(centres[0]).toBeCloseTo(15.625, 2);
    expect(centres[10]).toBeCloseTo(16000, 0);
  });

  it('a full-scale sine reads near 0 dB in its band and silence reads nothing', () => {
    const analysis = new SpectrumAnalysis();
    const frequency = 1000;
    const samples = Array.from({ length: fftSize * 2 }, (_, i) => Math.sin((2 * Math.PI * frequency * Math.floor(i / 2)) / 48000));
    expect(analysis.analyse(samples)).toBe(true);
    const bands = bandsFor(8, binWidth);
    const levels = new Float64Array(256);
    const peaks = new Float64Array(256);
    updateBands(bands, analysis.levels, levels, peaks);
    const loudest = Math.max(...levels.slice(0, bands.length));
    expect(loudest).toBeGreaterThan(0.97);
    expect(peaks[levels.indexOf(loudest)]).toBe(loudest);
    expect(analysis.analyse(new Array(fftSize * 2 - 2).fill(0))).toBe(false);
    analysis.analyse(new Array(fftSize * 2).fill(0));
    const quiet = new Float64Array(256);
    updateBands(bands, analysis.levels, quiet, new Float64Array(256));
    expect(Math.max(...quiet)).toBe(0);
  });

  it('colours take an opacity in every written form', () => {
    expect(withAlpha('#39d8ff', 0.5)).toBe('rgba(57, 216, 255, 0.5)');
    expect(withAlpha('rgb(1, 2, 3)', 0.2)).toBe('rgba(1, 2, 3, 0.2)');
    expect(withAlpha('rgba(1, 2, 3, 0.9)', 0.2)).toBe('rgba(1, 2, 3, 0.2)');
    expect(withAlpha('hsl(10, 20%, 30%)', 0.3)).toBe('hsla(10, 20%, 30%, 0.3)');
    expect(withAlpha('red', 0.3)).toBe('red');
    expect(parseColour('#fff')).toEqual([255, 255, 255]);
    expect(parseColour('tomato')).toEqual([255, 255, 255]);
  });
});
