// The EQ's editable response curve: five bands drawn from their biquads, each dot dragged in frequency and gain.
import { ParamThrottle } from '../bridge/throttle';
import type { SynthParams } from '../store/synthParams';
import { clamp, el, svg } from '../widgets/dom';
import { formatFrequency } from './filterKinds';
import { bandResponseDb, dbToY, freqToX, xToFreq, yToDb, type BandShape } from './eqResponse';

interface EqBand {
  key: string;
  label: string;
  shape: BandShape;
  freq: string;
  gain: string;
  q: string | null;
  freqParam: string;
  gainParam: string;
  min: number;
  max: number;
  fallback: number;
}

export const eqBands: readonly EqBand[] = [
  { key: 'low', label: 'Low', shape: 'lowShelf', freq: 'eqLowFreq', gain: 'eqLowGain', q: null, freqParam: 'fxEqLowFreq', gainParam: 'fxEqLowGain', min: 20, max: 1000, fallback: 120 },
  { key: 'b1', label: 'B1', shape: 'peak', freq: 'eqP1Freq', gain: 'eqP1Gain', q: 'eqP1Q', freqParam: 'fxEqP1Freq', gainParam: 'fxEqP1Gain', min: 20, max: 8000, fallback: 320 },
  { key: 'b2', label: 'B2', shape: 'peak', freq: 'eqP2Freq', gain: 'eqP2Gain', q: 'eqP2Q', freqParam: 'fxEqP2Freq', gainParam: 'fxEqP2Gain', min: 100, max: 12000, fallback: 1200 },
  { key: 'b3', label: 'B3', shape: 'peak', freq: 'eqP3Freq', gain: 'eqP3Gain', q: 'eqP3Q', freqParam: 'fxEqP3Freq', gainParam: 'fxEqP3Gain', min: 500, max: 16000, fallback: 3200 },
  { key: 'high', label: 'High', shape: 'highShelf', freq: 'eqHighFreq', gain: 'eqHighGain', q: null, freqParam: 'fxEqHighFreq', gainParam: 'fxEqHighGain', min: 1000, max: 16000, fallback: 8000 },
];

const num = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
const tenth = (x: number) => Math.round(x * 10) / 10;

function bandValues(fx: Record<string, unknown>, band: EqBand) {
  return {
    freq: num(fx[band.freq]) ?? band.fallback,
    gain: num(fx[band.gain]) ?? 0,
    q: band.q ? num(fx[band.q]) ?? 1 : 0.707,
  };
}

export function eqCurveDb(fx: Record<string, unknown>, f: number): number {
  return eqBands.reduce((sum, band) => {
    const v = bandValues(fx, band);
    return sum + bandResponseDb(f, band.shape, v.freq, v.q, v.gain);
  }, 0);
}

export function formatGain(db: number): string {
  return `${db > 0 ? '+' : ''}${db.toFixed(1)} dB`;
}

export interface EqCurve {
  el: HTMLElement;
  redraw(): void;
  onEdit: (() => void) | null;
  // The knobs of the module, so that they follow a drag.
  knobs: Map<string, (value: number) => void>;
}

export function EqCurve(record: SynthParams): EqCurve {
  const fx = record.fx;
  const wrap = el('div', 'eq-wrap');
  const curve = svg('svg', { class: 'eq-curve', viewBox: '0 0 620 120', preserveAspectRatio: 'none' });
  const readout = el('div', 'eq-readout');
  wrap.append(curve, readout);
  const throttles = new Map<string, ParamThrottle>();
  const throttleFor = (param: string) => {
    let throttle = throttles.get(param);
    if (!throttle) throttles.set(param, (throttle = new ParamThrottle(40)));
    return throttle;
  };

  const dotX = (band: EqBand) => freqToX(clamp(num(fx[band.freq]) ?? band.min, 20, 20000));

  function redraw(): void {
    const parts: SVGElement[] = [];
    for (const f of [100, 1000, 10000]) {
      const x = freqToX(f).toFixed(1);
      parts.push(svg('line', { class: 'eq-grid', x1: x, x2: x, y1: 4, y2: 116 }));
    }
    parts.push(svg('line', { class: 'eq-zero', x1: 4, x2: 616, y1: 60, y2: 60 }));
    const points: string[] = [];
    for (let i = 0; i <= 200; i++) {
      const f = 20 * Math.pow(1000, i / 200);
      points.push(`${freqToX(f).toFixed(1)},${dbToY(eqCurveDb(fx, f)).toFixed(1)}`);
    }
    parts.push(svg('path', { class: 'eq-fill', d: `M4,60 L${points.join(' L')} L616,60 Z` }));
    parts.push(svg('path', { class: 'eq-line', d: `M${points.join(' L')}` }));
    for (const band of eqBands) {
      const gain = bandValues(fx, band).gain;
      const mood = gain > 0.05 ? ' boost' : gain < -0.05 ? ' cut' : '';
      const dot = svg('circle', { class: `eq-dot${mood}`, cx: dotX(band).toFixed(1), cy: dbToY(clamp(gain, -18, 18)).toFixed(1), r: 2.6 });
      dot.dataset.band = band.key;
      parts.push(dot);
    }
    curve.replaceChildren(...parts);
  }

  const api: EqCurve = { el: wrap, redraw, onEdit: null, knobs: new Map() };

  function toView(event: PointerEvent): { x: number; y: number } {
    const r = curve.getBoundingClientRect();
    return { x: ((event.clientX - r.left) / (r.width || 1)) * 620, y: ((event.clientY - r.top) / (r.height || 1)) * 120 };
  }

  let dragged: EqBand | null = null;
  function moveTo(event: PointerEvent): void {
    if (!dragged) return;
    const { x, y } = toView(event);
    const freq = tenth(clamp(xToFreq(x), dragged.min, dragged.max));
    const gain = tenth(clamp(yToDb(y), -24, 24));
    fx[dragged.freq] = freq;
    fx[dragged.gain] = gain;
    throttleFor(dragged.freqParam).push(dragged.freqParam, freq);
    throttleFor(dragged.gainParam).push(dragged.gainParam, gain);
    api.knobs.get(dragged.freqParam)?.(freq);
    api.knobs.get(dragged.gainParam)?.(gain);
    readout.textContent = `${dragged.label}  ${formatFrequency(freq)}  ${formatGain(gain)}`;
    readout.classList.add('on');
    redraw();
  }
  function release(): void {
    if (!dragged) return;
    dragged = null;
    wrap.classList.remove('dragging');
    curve.classList.remove('dragging');
    for (const throttle of throttles.values()) throttle.flushNow();
    readout.classList.remove('on');
  }
  curve.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    api.onEdit?.();
    const { x } = toView(event);
    let best = eqBands[0];
    for (const band of eqBands) if (Math.abs(dotX(band) - x) < Math.abs(dotX(best) - x)) best = band;
    dragged = best;
    curve.setPointerCapture?.(event.pointerId);
    wrap.classList.add('dragging');
    curve.classList.add('dragging');
    moveTo(event);
  });
  curve.addEventListener('pointermove', moveTo);
  curve.addEventListener('pointerup', release);
  curve.addEventListener('pointercancel', release);
  curve.addEventListener('lostpointercapture', release);

  redraw();
  return api;
}
