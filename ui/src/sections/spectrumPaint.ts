// Drawing the band levels on a canvas in one of the thirteen styles, with the theme's colours.
export interface SpectrumStyle {
  id: string;
  label: string;
  radial?: boolean;
  inverted?: boolean;
  spinning?: boolean;
  mirrorX?: boolean;
  mirrorY?: boolean;
  reflection?: number;
  led?: boolean;
  unlit?: boolean;
  lumi?: boolean;
  outline?: boolean;
  rounded?: boolean;
  halo?: boolean;
}

export const spectrumStyles: readonly SpectrumStyle[] = [
  { id: 'classic', label: 'Classic bars' },
  { id: 'radial', label: 'Radial', radial: true },
  { id: 'radialIn', label: 'Radial inverted', radial: true, inverted: true },
  { id: 'radar', label: 'Radar (spin)', radial: true, spinning: true },
  { id: 'mirror', label: 'Mirror \u2190\u2192', mirrorX: true },
  { id: 'mirrorY', label: 'Mirror \u2191\u2193', mirrorY: true },
  { id: 'reflex', label: 'Reflex', reflection: 0.45 },
  { id: 'led', label: 'LED bars', led: true },
  { id: 'trueLed', label: 'True LED', led: true, unlit: true },
  { id: 'lumi', label: 'Lumi bars', lumi: true },
  { id: 'outline', label: 'Outline', outline: true },
  { id: 'rounded', label: 'Rounded', rounded: true },
  { id: 'halo', label: 'Halo', halo: true },
];

export const styleById = (id: string) => spectrumStyles.find((s) => s.id === id) ?? spectrumStyles[0];

export interface Palette {
  accent: string;
  soft: string;
  hot: string;
  grid: string;
  peak: string;
  dim: string;
  green: string;
  amber: string;
  red: string;
}

export function readPalette(): Palette {
  const css = getComputedStyle(document.documentElement);
  const v = (name: string) => css.getPropertyValue(name).trim();
  const accent = v('--accent') || '#39d8ff';
  return {
    accent,
    soft: v('--accent-soft') || accent,
    hot: v('--led-amber') || v('--warn') || v('--danger') || '#ff9d3d',
    grid: v('--border') || 'rgba(255,255,255,0.08)',
    peak: v('--fg') || '#ffffff',
    dim: v('--fg-dim') || 'rgba(255,255,255,0.35)',
    green: v('--led-green') || '#3ddc97',
    amber: v('--led-amber') || '#ffb454',
    red: v('--led-red') || '#ff5c5c',
  };
}

type Rgb = [number, number, number];

export function parseColour(text: string): Rgb {
  const t = text.trim();
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(t);
  if (hex) {
    const h = hex[1].length === 3 ? [...hex[1]].map((c) => c + c).join('') : hex[1];
    return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16)];
  }
  const rgb = /^rgba?\(([^)]*)\)$/i.exec(t);
  if (rgb) {
    const parts = rgb[1].split(',').map((p) => parseFloat(p));
    return [parts[0] || 0, parts[1] || 0, parts[2] || 0];
  }
  return [255, 255, 255];
}

export function withAlpha(colour: string, alpha: number): string {
  const t = colour.trim();
  if (/^#[0-9a-f]{6}$/i.test(t)) {
    const [r, g, b] = parseColour(t);
    return `rgba(${r}, ${g}, ${b}, ${alpha})`;
  }
  if (/^rgb\(/i.test(t)) return t.replace(/^rgb\(/i, 'rgba(').replace(/\)$/, `, ${alpha})`);
  if (/^(rgba|hsla)\(/i.test(t)) return t.replace(/,[^,]*\)$/, `, ${alpha})`);
  if (/^hsl\(/i.test(t)) return t.replace(/^hsl\(/i, 'hsla(').replace(/\)$/, `, ${alpha})`);
  return t;
}

const mix = (a: Rgb, b: Rgb, f: number): Rgb => [0, 1, 2].map((i) => Math.trunc(a[i] + (b[i] - a[i]) * f)) as Rgb;

export function vuColour(palette: Palette, v: number, alpha: number): string {
  const c = v < 0.62
    ? mix(parseColour(palette.green), parseColour(palette.amber), Math.max(0, (v - 0.25) / 0.37))
    : mix(parseColour(palette.amber), parseColour(palette.red), Math.min(1, (v - 0.62) / 0.3));
  return `rgba(${c[0]}, ${c[1]}, ${c[2]}, ${alpha})`;
}

export interface PaintState {
  mode: number;
  style: SpectrumStyle;
  vu: boolean;
  peaks: boolean;
  spin: number;
  levels: ArrayLike<number>;
  peakLevels: ArrayLike<number>;
  count: number;
}

type Ctx = CanvasRenderingContext2D;

function rect(ctx: Ctx, style: SpectrumStyle, x: number, y: number, w: number, h: number, colour: string | CanvasGradient): void {
  if (h <= 0 || w <= 0) return;
  if (style.outline) {
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.rect(x + 0.5, y + 0.5, Math.max(0, w - 1), Math.max(0, h - 1));
    ctx.stroke();
    return;
  }
  ctx.fillStyle = colour;
  ctx.beginPath();
  if (style.rounded) ctx.roundRect(x, y, w, h, Math.min(w / 2, h / 2, 6));
  else ctx.rect(x, y, w, h);
  ctx.fill();
}

export function paintSpectrum(ctx: Ctx, W: number, H: number, palette: Palette, s: PaintState): void {
  ctx.clearRect(0, 0, W, H);
  const F = Math.min(s.count, 256);
  if (F === 0) return;
  const style = s.style;
  if (!style.radial) {
    ctx.strokeStyle = palette.grid;
    ctx.lineWidth = 1;
    for (let p = 12; p <= 96; p += 12) {
      const y = Math.round(H - (H * p) / 100) + 0.5;
      ctx.beginPath();
      ctx.moveTo(0, y);
      ctx.lineTo(W, y);
      ctx.stroke();
    }
  }
  const gradient = ctx.createLinearGradient(0, H, 0, 0);
  gradient.addColorStop(0, withAlpha(palette.accent, 0.95));
  gradient.addColorStop(0.65, withAlpha(palette.soft, 0.95));
  gradient.addColorStop(1, withAlpha(palette.hot, 0.95));
  const gap = F > 90 ? 0.5 : F > 40 ? 1 : 2;
  const slot = style.mirrorX ? W / 2 / F : W / F;
  const barWidth = Math.max(1, slot - gap);
  const r = style.reflection ?? 0;
  const base = style.mirrorY ? H / 2 : H / (1 + r);
  const span = style.mirrorY ? H / 2 : base;
  const cx = W / 2;
  const cy = H / 2;
  const inner = 0.13 * Math.min(W, H);
  const reach = 0.42 * Math.min(W, H);
  const peak = (i: number) => (s.peaks ? s.peakLevels[i] : 0);

  if (s.mode === 10) {
    ctx.lineWidth = 1.5;
    if (style.radial) {
      ctx.strokeStyle = palette.soft;
      ctx.beginPath();
      for (let i = 0; i < F; i++) {
        const a = (i / Math.max(1, F - 1)) * 2 * Math.PI - Math.PI / 2 + s.spin;
        const radius = inner + reach * (style.inverted ? 1 - s.levels[i] : s.levels[i]);
        ctx.lineTo(cx + Math.cos(a) * radius, cy + Math.sin(a) * radius);
      }
      ctx.closePath();
      ctx.stroke();
      return;
    }
    const px = (i: number) => (i / Math.max(1, F - 1)) * W;
    if (r) {
      ctx.fillStyle = withAlpha(palette.accent, 0.1);
      ctx.beginPath();
      ctx.moveTo(0, base);
      for (let i = 0; i < F; i++) ctx.lineTo(px(i), base + r * span * s.levels[i]);
      ctx.lineTo(W, base);
      ctx.fill();
    }
    const area = ctx.createLinearGradient(0, 0, 0, base);
    area.addColorStop(0, withAlpha(palette.accent, 0.55));
    area.addColorStop(1, withAlpha(palette.accent, 0.04));
    ctx.fillStyle = area;
    ctx.beginPath();
    ctx.moveTo(0, base);
    for (let i = 0; i < F; i++) ctx.lineTo(px(i), base - s.levels[i] * span);
    ctx.lineTo(W, base);
    ctx.fill();
    ctx.strokeStyle = palette.soft;
    ctx.beginPath();
    for (let i = 0; i < F; i++) ctx.lineTo(px(i), base - s.levels[i] * span);
    ctx.stroke();
    if (s.peaks) {
      ctx.strokeStyle = withAlpha(palette.peak, 0.55);
      ctx.lineWidth = 1;
      ctx.beginPath();
      for (let i = 0; i < F; i++) ctx.lineTo(px(i), base - s.peakLevels[i] * span);
      ctx.stroke();
    }
    return;
  }

  if (s.mode === 11) {
    const horizon = 0.32 * H;
    const ground = ctx.createLinearGradient(0, horizon, 0, H);
    ground.addColorStop(0, withAlpha(palette.accent, 0.04));
    ground.addColorStop(1, withAlpha(palette.accent, 0.12));
    ctx.fillStyle = ground;
    ctx.fillRect(0, horizon, W, H - horizon);
    const point = (i: number, rowBase: number, half: number, scale: number): [number, number] => [
      W / 2 + (i / Math.max(1, F - 1) - 0.5) * 2 * half, rowBase - s.levels[i] * scale,
    ];
    const back = (i: number) => point(i, horizon, 0.3 * W, 0.4 * (H - horizon));
    const front = (i: number) => point(i, H, 0.5 * W, 1.05 * (H - horizon));
    for (let i = 0; i + 1 < F; i++) {
      const level = Math.max(s.levels[i], s.levels[i + 1]);
      ctx.fillStyle = s.vu ? vuColour(palette, level, 0.85) : withAlpha(palette.accent, 0.22 + 0.6 * level);
      ctx.beginPath();
      for (const [x, y] of [front(i), front(i + 1), back(i + 1), back(i)]) ctx.lineTo(x, y);
      ctx.closePath();
      ctx.fill();
    }
    ctx.strokeStyle = palette.soft;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    for (let i = 0; i < F; i++) ctx.lineTo(...front(i));
    ctx.stroke();
    return;
  }

  const unlitColour = withAlpha(palette.dim, 0.22);
  for (let i = 0; i < F; i++) {
    const v = s.levels[i];
    const p = peak(i);
    const colour: string | CanvasGradient = s.vu ? vuColour(palette, v, 0.95) : style.halo ? withAlpha(palette.soft, 0.08 + 0.42 * v) : gradient;
    const lumiColour = s.vu ? vuColour(palette, v, 0.22 + 0.78 * v) : withAlpha(palette.soft, 0.07 + 0.93 * v);

    if (style.radial) {
      const a0 = (i / F) * 2 * Math.PI - Math.PI / 2 + s.spin - (0.82 * Math.PI) / F;
      const a1 = a0 + (1.64 * Math.PI) / F;
      const sector = (from: number, to: number, fill: string | CanvasGradient, stroke = false) => {
        ctx.beginPath();
        ctx.arc(cx, cy, to, a0, a1);
        ctx.arc(cx, cy, from, a1, a0, true);
        ctx.closePath();
        if (stroke) {
          ctx.strokeStyle = fill;
          ctx.lineWidth = 1;
          ctx.stroke();
        } else {
          ctx.fillStyle = fill;
          ctx.fill();
        }
      };
      const outer = inner + reach * (style.inverted ? 1 - v : v);
      if (style.lumi) {
        sector(inner, inner + reach, lumiColour);
        continue;
      }
      if (style.unlit) for (let ring = inner; ring + 3 <= inner + reach; ring += 4) sector(ring, ring + 3, unlitColour);
      if (v > 0.002 || style.unlit) {
        if (style.led) for (let ring = inner; ring + 3 <= outer; ring += 4) sector(ring, ring + 3, colour);
        else if (style.outline) sector(inner, Math.max(inner + 1, outer), colour, true);
        else sector(inner, Math.max(inner + 0.5, outer), colour);
      }
      if (p > 0.02) {
        ctx.strokeStyle = palette.peak;
        ctx.lineWidth = 1.5;
        ctx.beginPath();
        ctx.arc(cx, cy, inner + reach * (style.inverted ? 1 - p : p), a0, a1);
        ctx.stroke();
      }
      continue;
    }

    const x = i * slot + (slot - barWidth) / 2;
    const columns = style.mirrorX ? [W / 2 + x, W / 2 - x - barWidth] : [x];
    for (const bx of columns) {
      if (style.mirrorY) {
        const h = style.lumi ? span : span * v;
        rect(ctx, style, bx, base - h / 2, barWidth, h, style.lumi ? lumiColour : colour);
        if (p > 0.02 && !style.lumi) {
          ctx.fillStyle = palette.peak;
          ctx.fillRect(bx, base - (span * p) / 2 - 1, barWidth, 1.5);
        }
        continue;
      }
      if (r) {
        const h = (style.lumi ? span : span * v) * r;
        const mirrorColour = colour === gradient ? withAlpha(palette.accent, 0.2) : withAlpha(style.lumi ? lumiColour : (colour as string), 0.2);
        rect(ctx, style, bx, base, barWidth, h, mirrorColour);
      }
      if (style.lumi) rect(ctx, style, bx, base - span, barWidth, span, lumiColour);
      else if (style.unlit || style.led) {
        if (style.unlit) rect(ctx, style, bx, base - span, barWidth, span, unlitColour);
        if (v > 0.002 || style.unlit) {
          // 3 px segments every 4 px, at least one, up to the level.
          const segments = Math.max(1, Math.floor((span * v + 1) / 4));
          for (let n = 0; n < segments; n++) rect(ctx, style, bx, base - n * 4 - 3, barWidth, 3, colour);
        }
      } else if (v > 0.002) rect(ctx, style, bx, base - span * v, barWidth, span * v, colour);
      if (p > 0.02 && !style.lumi) {
        ctx.fillStyle = palette.peak;
        ctx.fillRect(bx, base - span * p - 1, barWidth, 1.5);
        if (r) {
          ctx.fillStyle = withAlpha(palette.peak, 0.22);
          ctx.fillRect(bx, base + 1 + span * p * r, barWidth, 1.5);
        }
      }
    }
  }
}
