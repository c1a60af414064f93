// The envelope picture: the curve of its stages, a grid, and a handle at the end of each stage.
import { clamp, svg } from '../widgets/dom';

export interface EnvelopeShape {
  delay?: number;
  attack: number;
  hold?: number;
  decay: number;
  sustain: number;
  release: number;
  attackCurve?: number;
  decayCurve?: number;
  releaseCurve?: number;
  invert?: boolean;
}

// c = curve / 64: above 0 rises fast then flattens, below 0 starts slow.
export function segmentShape(t: number, c: number): number {
  const x = clamp(t, 0, 1);
  if (Math.abs(c) < 0.001) return x;
  return c > 0 ? 1 - (1 - x) ** (1 + 8 * c) : x ** (1 - 8 * c);
}

const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function plateauSeconds(e: EnvelopeShape): number {
  return Math.max(0.35, (n(e.attack) + n(e.decay) + n(e.release)) * 0.25);
}

export function drawnSeconds(e: EnvelopeShape): number {
  const total = n(e.delay) + n(e.attack) + n(e.hold) + n(e.decay) + plateauSeconds(e) + n(e.release);
  return total || 1;
}

export interface EnvelopeHandle {
  role: 'start' | 'hold' | 'attack' | 'decay' | 'sustain' | 'release';
  x: number;
  y: number;
}

export function envelopeGeometry(e: EnvelopeShape, width: number, height: number): { points: [number, number][]; handles: EnvelopeHandle[] } {
  const total = drawnSeconds(e);
  const X = (t: number) => 10 + (t / total) * (width - 20);
  const Y = (v: number) => height - 10 - (e.invert ? 1 - v : v) * (height - 20);
  const sustain = clamp(n(e.sustain), 0, 1);
  const points: [number, number][] = [[X(0), Y(0)]];
  const handles: EnvelopeHandle[] = [{ role: 'start', x: X(0), y: Y(0) }];
  let t = 0;
  const curve = (length: number, level: (k: number) => number) => {
    for (let k = 1; k <= 24; k++) points.push([X(t + (length * k) / 24), Y(level(k / 24))]);
    t += length;
  };
  if (n(e.delay) > 0) {
    t += n(e.delay);
    points.push([X(t), Y(0)]);
    handles.push({ role: 'hold', x: X(t), y: Y(0) });
  }
  curve(n(e.attack), (k) => segmentShape(k, n(e.attackCurve) / 64));
  handles.push({ role: 'attack', x: X(t), y: Y(1) });
  if (n(e.hold) > 0) {
    t += n(e.hold);
    points.push([X(t), Y(1)]);
    handles.push({ role: 'hold', x: X(t), y: Y(1) });
  }
  curve(n(e.decay), (k) => 1 - (1 - sustain) * segmentShape(k, n(e.decayCurve) / 64));
  handles.push({ role: 'decay', x: X(t), y: Y(sustain) });
  t += plateauSeconds(e);
  points.push([X(t), Y(sustain)]);
  handles.push({ role: 'sustain', x: X(t), y: Y(sustain) });
  curve(n(e.release), (k) => sustain * (1 - segmentShape(k, n(e.releaseCurve) / 64)));
  handles.push({ role: 'release', x: X(t), y: Y(0) });
  return { points, handles };
}

const d1 = (v: number) => String(Math.round(v * 10) / 10);

export function drawEnvelope(e: EnvelopeShape, width = 620, height = 260): SVGSVGElement {
  const picture = svg('svg', { class: 'env-svg', viewBox: `0 0 ${width} ${height}`, preserveAspectRatio: 'none' });
  const grid = svg('g', { class: 'env-grid' });
  for (let h = 1; h <= 7; h++) {
    const x = d1(10 + (h / 8) * (width - 20));
    grid.append(svg('line', { x1: x, y1: 10, x2: x, y2: height - 10 }));
  }
  for (let h = 1; h <= 3; h++) {
    const y = d1(10 + (h / 4) * (height - 20));
    grid.append(svg('line', { x1: 10, y1: y, x2: width - 10, y2: y }));
  }
  const { points, handles } = envelopeGeometry(e, width, height);
  const line = points.map(([x, y], i) => `${i ? 'L' : 'M'} ${d1(x)} ${d1(y)}`).join(' ');
  picture.append(
    grid,
    svg('path', { class: 'env-fill', d: `${line} Z` }),
    svg('path', { class: 'env-line', d: line }),
  );
  for (const handle of handles) {
    picture.append(svg('circle', { class: 'env-handle', 'data-role': handle.role, cx: d1(handle.x), cy: d1(handle.y), r: 5.5 }));
  }
  return picture;
}
