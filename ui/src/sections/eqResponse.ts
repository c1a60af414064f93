// The EQ's response as the engine's biquads give it, and the curve's coordinates.
export type BandShape = 'lowShelf' | 'peak' | 'highShelf';

const referenceRate = 48000;
const nyquistLimit = 0.49 * referenceRate;
const limit = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

export function bandResponseDb(f: number, shape: BandShape, f0: number, q: number, gainDb: number): number {
  if (Math.abs(gainDb) < 0.0001) return 0;
  const A = Math.pow(10, gainDb / 40);
  const w0 = (2 * Math.PI * limit(f0, 20, nyquistLimit)) / referenceRate;
  const c = Math.cos(w0);
  const alpha = Math.sin(w0) / (2 * Math.max(q, 0.1));
  const beta = 2 * Math.sqrt(A) * alpha;
  let b0: number, b1: number, b2: number, a0: number, a1: number, a2: number;
  if (shape === 'peak') {
    [b0, b1, b2, a0, a1, a2] = [1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A];
  } else if (shape === 'lowShelf') {
    b0 = A * (A + 1 - (A - 1) * c + beta);
    b1 = 2 * A * (A - 1 - (A + 1) * c);
    b2 = A * (A + 1 - (A - 1) * c - beta);
    a0 = A + 1 + (A - 1) * c + beta;
    a1 = -2 * (A - 1 + (A + 1) * c);
    a2 = A + 1 + (A - 1) * c - beta;
  } else {
    b0 = A * (A + 1 + (A - 1) * c + beta);
    b1 = -2 * A * (A - 1 + (A + 1) * c);
    b2 = A * (A + 1 + (A - 1) * c - beta);
    a0 = A + 1 - (A - 1) * c + beta;
    a1 = 2 * (A - 1 - (A + 1) * c);
    a2 = A + 1 - (A - 1) * c - beta;
  }
  // H(e^jw) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2)
  const w = (2 * Math.PI * limit(f, 20, nyquistLimit)) / referenceRate;
  const cos1 = Math.cos(w), sin1 = Math.sin(w), cos2 = Math.cos(2 * w), sin2 = Math.sin(2 * w);
  const numRe = b0 + b1 * cos1 + b2 * cos2;
  const numIm = -(b1 * sin1 + b2 * sin2);
  const denRe = a0 + a1 * cos1 + a2 * cos2;
  const denIm = -(a1 * sin1 + a2 * sin2);
  const magnitude = Math.hypot(numRe, numIm) / Math.max(Math.hypot(denRe, denIm), 1e-9);
  return 20 * Math.log10(Math.max(magnitude, 1e-6));
}

// 20 Hz to 20 kHz across 4..616; +-18 dB across 116..4.
export const freqToX = (f: number) => 4 + (Math.log(f / 20) / Math.log(1000)) * 612;
export const xToFreq = (x: number) => 20 * Math.pow(1000, (x - 4) / 612);
export const dbToY = (db: number) => 60 - (db / 18) * 56;
export const yToDb = (y: number) => ((60 - y) / 56) * 18;
