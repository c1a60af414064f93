// Drawing kit of the background pictures: a seeded generator, coordinates rounded to one decimal,
// and the shapes several scenes share. Every function answers SVG markup text.
export type Random = () => number;

export function seededRandom(seed: number): Random {
  let x = seed >>> 0 || 1;
  return () => {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    return x / 4294967296;
  };
}

export const n1 = (v: number) => Math.round(10 * v) / 10;
export const W = 1200;
export const H = 800;

export function svgBackground(markup: string, width = W, height = H): string {
  const doc = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">${markup}</svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(doc)}")`;
}

export const attrs = (a: Record<string, string | number | undefined>) =>
  Object.entries(a).filter(([, v]) => v !== undefined).map(([k, v]) => ` ${k}="${v}"`).join('');

export const circle = (cx: number, cy: number, radius: number, fill: string, more: Record<string, string | number> = {}) =>
  `<circle${attrs({ cx: n1(cx), cy: n1(cy), r: n1(radius), fill, ...more })}/>`;
export const rect = (x: number, y: number, w: number, h: number, fill: string, more: Record<string, string | number> = {}) =>
  `<rect${attrs({ x: n1(x), y: n1(y), width: n1(w), height: n1(h), fill, ...more })}/>`;
export const ellipse = (cx: number, cy: number, rx: number, ry: number, fill: string, more: Record<string, string | number> = {}) =>
  `<ellipse${attrs({ cx: n1(cx), cy: n1(cy), rx: n1(rx), ry: n1(ry), fill, ...more })}/>`;
export const path = (d: string, fill: string, more: Record<string, string | number> = {}) => `<path${attrs({ d, fill, ...more })}/>`;
export const text = (x: number, y: number, content: string, more: Record<string, string | number>) =>
  `<text${attrs({ x: n1(x), y: n1(y), ...more })}>${content}</text>`;
export const polyline = (points: [number, number][]) => points.map(([x, y]) => `${n1(x)},${n1(y)}`).join(' ');

// Shared filters and gradients: blurs of a few strengths and a radial glow per colour.
export const blurFilter = (id: string, deviation: number) =>
  `<filter id="${id}" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="${deviation}"/></filter>`;
export const radialGlow = (id: string, colour: string, opacity = 1) =>
  `<radialGradient id="${id}"><stop offset="0" stop-color="${colour}" stop-opacity="${opacity}"/><stop offset="1" stop-color="${colour}" stop-opacity="0"/></radialGradient>`;
export const defs = (...items: string[]) => `<defs>${items.join('')}</defs>`;

export function scatter(n: number, seed: number, box: [number, number, number, number], radius: [number, number], colour: string, opacity = 1): string {
  const rnd = seededRandom(seed);
  const [x0, y0, x1, y1] = box;
  let out = '';
  for (let i = 0; i < n; i++) {
    const x = x0 + rnd() * (x1 - x0);
    const y = y0 + rnd() * (y1 - y0);
    const rr = radius[0] + rnd() * (radius[1] - radius[0]);
    const o = Math.round(opacity * (0.45 + 0.55 * rnd()) * 100) / 100;
    out += circle(x, y, rr, colour, { opacity: o });
  }
  return out;
}

export function starPoints(cx: number, cy: number, radius: number): [number, number][] {
  const pts: [number, number][] = [];
  for (let i = 0; i < 10; i++) {
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    const rr = i % 2 === 0 ? radius : 0.4 * radius;
    pts.push([cx + rr * Math.cos(a), cy + rr * Math.sin(a)]);
  }
  return pts;
}

export const star = (cx: number, cy: number, radius: number, colour: string, opacity = 1) =>
  `<polygon points="${polyline(starPoints(cx, cy, radius))}" fill="${colour}"${opacity === 1 ? '' : ` opacity="${opacity}"`}/>`;

export function sineRidge(seed: number, base: number, amplitude: number, count: number, n = 70, exponent = 2.4): number[] {
  const rnd = seededRandom(seed);
  const parts = Array.from({ length: count }, () => ({ f: 1 + Math.floor(4 * rnd()), phase: 2 * Math.PI * rnd(), w: 0.35 + rnd() }));
  const total = parts.reduce((s, p) => s + p.w, 0);
  return Array.from({ length: n }, (_, i) => {
    const u = i / (n - 1);
    const m = parts.reduce((s, p) => s + p.w * Math.abs(Math.sin(Math.PI * u * p.f + p.phase)), 0) / total;
    return base - amplitude * m ** exponent;
  });
}

export function controlRidge(seed: number, base: number, amplitude: number, count: number, n = 120, jitter = 0): number[] {
  const rnd = seededRandom(seed);
  const heights = Array.from({ length: count }, () => 0.25 + 0.75 * rnd() ** 1.35);
  heights[0] = 0.15 + 0.2 * rnd();
  heights[count - 1] = 0.15 + 0.2 * rnd();
  return Array.from({ length: n }, (_, i) => {
    const at = (i / (n - 1)) * (count - 1);
    const k = Math.min(count - 2, Math.floor(at));
    const h = heights[k] + (heights[k + 1] - heights[k]) * (at - k);
    return base - amplitude * h + (jitter ? (rnd() - 0.5) * jitter : 0);
  });
}

export const ridgeX = (ys: number[], i: number, width = W) => (i / (ys.length - 1)) * width;

export function ridgeShape(ys: number[], fill: string, more: Record<string, string | number> = {}, width = W, height = H): string {
  const pts = ys.map((y, i) => `${n1(ridgeX(ys, i, width))},${n1(y)}`).join(' L');
  return path(`M0,${height} L${pts} L${width},${height} Z`, fill, more);
}

export function ridgeLine(ys: number[], stroke: string, width: number, opacity: number): string {
  const pts = ys.map((y, i) => `${n1(ridgeX(ys, i))},${n1(y)}`).join(' L');
  return path(`M${pts}`, 'none', { stroke, 'stroke-width': width, opacity, 'stroke-linejoin': 'round' });
}

export function snowCaps(ys: number[], snowLine: number, shade: string): string {
  let out = '';
  for (let i = 1; i < ys.length - 1; i++) {
    // A peak: not lower than its left neighbour and higher than its right one (y grows downwards).
    if (!(ys[i] <= ys[i - 1] && ys[i] < ys[i + 1] && ys[i] < snowLine)) continue;
    let left = i;
    let right = i;
    while (left > 0 && ys[left - 1] < snowLine) left--;
    while (right < ys.length - 1 && ys[right + 1] < snowLine) right++;
    const xl = ridgeX(ys, left);
    const xr = ridgeX(ys, right);
    const xp = ridgeX(ys, i);
    if (xr - xl < 12) continue;
    out += `<polygon points="${polyline([[xl, snowLine], [xp, ys[i]], [xr, snowLine]])}" fill="#C6D5E2"/>`;
    out += `<polygon points="${polyline([[xp, ys[i]], [xr, snowLine], [(xp + xr) / 2, snowLine]])}" fill="${shade}" opacity=".45"/>`;
  }
  return out;
}

export function conifers(ys: number[], count: number, height: number, colour: string): string {
  const rnd = seededRandom(count * 31 + Math.round(1000 * height));
  const spacing = W / count;
  let out = '';
  for (let i = 0; i < count; i++) {
    const x = ((i + 0.5) / count) * W + (rnd() - 0.5) * 0.7 * spacing;
    const k = Math.max(0, Math.min(ys.length - 1, Math.round((x / W) * (ys.length - 1))));
    const base = ys[k] + 2;
    const h = height * (0.7 + 0.6 * rnd());
    const half = 0.34 * h;
    out += `<polygon points="${polyline([[x - half, base], [x, base - h], [x + half, base]])}" fill="${colour}"/>`;
  }
  return out;
}

export const linearGradient = (id: string, stops: [number, string, number?][], vertical = true) =>
  `<linearGradient id="${id}" x1="0" y1="0" x2="${vertical ? 0 : 1}" y2="${vertical ? 1 : 0}">${stops
    .map(([o, c, op]) => `<stop offset="${o}" stop-color="${c}"${op === undefined ? '' : ` stop-opacity="${op}"`}/>`)
    .join('')}</linearGradient>`;
