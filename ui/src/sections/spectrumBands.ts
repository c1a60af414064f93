// The analyser's arithmetic: band tables for the eleven layouts, and one answer's samples turned into band levels.
import { Fft } from './fft';

export const fftSize = 4096;
export const floorDb = -90;
const lowHz = 20;
const highHz = 20000;
const lastBin = fftSize / 2 - 1;
export const maxBands = 256;

export interface Band {
  low: number;
  high: number;
  first: number;
  last: number;
}

export const bandModes: [number, string][] = [
  [0, 'Bars'], [1, '1/24 oct'], [2, '1/12 oct'], [3, '1/8 oct'], [4, '1/6 oct'], [5, '1/4 oct'], [6, '1/3 oct'], [7, '1/2 oct'],
  [8, 'Octave bands'], [10, 'Graph line'], [11, 'Terrain'],
];
const perOctave: Record<number, number> = { 1: 24, 2: 12, 3: 8, 4: 6, 5: 4, 6: 3, 7: 2, 8: 1 };

export function logBands(count: number, binWidth: number): Band[] {
  const a = Math.log2(lowHz);
  const span = Math.log2(highHz) - a;
  return Array.from({ length: count }, (_, j) => {
    const low = Math.pow(2, a + (span * j) / count);
    const high = Math.pow(2, a + (span * (j + 1)) / count);
    const first = Math.max(1, Math.floor(low / binWidth));
    return { low, high, first, last: Math.max(first, Math.min(lastBin, Math.ceil(high / binWidth))) };
  });
}

export function octaveBands(k: number, binWidth: number): Band[] {
  const bands: Band[] = [];
  for (let l = Math.floor((Math.log2(lowHz) - Math.log2(1000)) * k) - 1; ; l++) {
    const centre = 1000 * Math.pow(2, l / k);
    const low = centre * Math.pow(2, -1 / (2 * k));
    const high = centre * Math.pow(2, 1 / (2 * k));
    if (low > highHz) break;
    if (high < lowHz) continue;
    const first = Math.max(1, Math.floor(low / binWidth));
    const last = Math.min(lastBin, Math.ceil(high / binWidth));
    if (last >= first) bands.push({ low, high, first, last });
  }
  return bands;
}

export function bandsFor(mode: number, binWidth: number): Band[] {
  if (perOctave[mode]) return octaveBands(perOctave[mode], binWidth);
  if (mode === 10) return logBands(220, binWidth);
  if (mode === 11) return logBands(160, binWidth);
  return logBands(64, binWidth);
}

// Holds the window, the FFT and its arrays, allocated once.
export class SpectrumAnalysis {
  readonly levels = new Float64Array(lastBin + 1);
  private readonly fft = new Fft(fftSize);
  private readonly re = new Float64Array(fftSize);
  private readonly im = new Float64Array(fftSize);
  private readonly window = Float64Array.from({ length: fftSize }, (_, n) => 0.5 - 0.5 * Math.cos((2 * Math.PI * n) / fftSize));

  // Interleaved stereo in; dB per bin out. False when there were too few frames.
  analyse(samples: ArrayLike<number>): boolean {
    const frames = Math.floor(samples.length / 2);
    if (frames < fftSize) return false;
    const start = (frames - fftSize) * 2;
    for (let n = 0; n < fftSize; n++) {
      this.re[n] = ((samples[start + 2 * n] + samples[start + 2 * n + 1]) / 2) * this.window[n];
      this.im[n] = 0;
    }
    this.fft.transform(this.re, this.im);
    for (let k = 1; k <= lastBin; k++) {
      const magnitude = (Math.hypot(this.re[k], this.im[k]) * 4) / fftSize;
      this.levels[k] = magnitude <= 1e-9 ? floorDb : 20 * Math.log10(magnitude);
    }
    return true;
  }
}

// Smooths each band towards its loudest bin; peaks rise with the level.
export function updateBands(bands: readonly Band[], binDb: ArrayLike<number>, smoothed: Float64Array, peaks: Float64Array): void {
  const count = Math.min(bands.length, maxBands);
  for (let j = 0; j < count; j++) {
    let db = floorDb;
    for (let k = bands[j].first; k <= bands[j].last; k++) if (binDb[k] > db) db = binDb[k];
    const n = Math.min(1, Math.max(0, (db - floorDb) / -floorDb));
    smoothed[j] = n > smoothed[j] ? n : 0.78 * smoothed[j] + 0.22 * n;
    if (smoothed[j] >= peaks[j]) peaks[j] = smoothed[j];
  }
}
