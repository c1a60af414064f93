// The theme record, the base variables every built-in theme starts from, and the palette that
// fills a record's colour keys from a designer's dozen colours.
import { alpha, mix } from './colour';

export interface ThemeRecord {
  id: string;
  name: string;
  dark: boolean;
  vars: Record<string, string>;
  css?: string;
}

export const baseFontUi =
  "'Inter', system-ui, -apple-system, 'Segoe UI', 'Noto Sans', 'Microsoft YaHei', 'PingFang SC', 'Yu Gothic UI', 'Meiryo', 'Hiragino Sans', 'Malgun Gothic', 'Apple SD Gothic Neo', 'Noto Sans CJK SC', 'Nirmala UI', 'Noto Sans Devanagari', 'Noto Sans Bengali', 'Segoe UI Arabic', 'Noto Sans Arabic', sans-serif";

export const baseThemeVars: Readonly<Record<string, string>> = {
  'font-ui': baseFontUi,
  'font-mono': "'JetBrains Mono', ui-monospace, 'Cascadia Code', Menlo, monospace",
  'font-size': '14px',
  'row-h': '27px',
  radius: '10px',
  'radius-sm': '6px',
  gap: '10px',
};

// The base interface stack from system-ui on, after a system's own typefaces.
export const systemFontUi = (first: string) => `${first}, ${baseFontUi.slice(baseFontUi.indexOf('system-ui'))}`;

export interface Palette {
  bg: string;
  panel: string;
  alt: string;
  fg: string;
  dim: string;
  accent: string;
  accentFg: string;
  marked: string;
  danger: string;
  ok: string;
  soft?: string;
  border?: string;
  track?: string;
}

// plain: the record sets no soft accent, hover, track or glow of its own (the style sheet's fallbacks apply).
export function paletteVars(p: Palette, dark: boolean, plain = false): Record<string, string> {
  const soft = p.soft ?? mix(p.accent, p.fg, dark ? 0.35 : 0.2);
  const vars: Record<string, string> = {
    bg: p.bg,
    'bg-alt': mix(p.bg, p.alt, 0.5),
    panel: p.panel,
    'panel-alt': p.alt,
    fg: p.fg,
    'fg-dim': p.dim,
    accent: p.accent,
    'accent-fg': p.accentFg,
    cursor: alpha(p.accent, dark ? 0.3 : 0.2),
    'cursor-fg': p.fg,
    'cursor-off': alpha(soft, dark ? 0.1 : 0.08),
    marked: p.marked,
    dir: soft,
    border: p.border ?? alpha(soft, dark ? 0.2 : 0.24),
    header: p.alt,
    status: p.alt,
    dialog: p.alt,
    danger: p.danger,
    ok: p.ok,
    shadow: dark ? 'rgba(0,0,0,.55)' : 'rgba(20,28,48,.18)',
    'icon-dir': p.marked,
    'icon-arc': p.danger,
    'icon-img': p.ok,
    'icon-code': p.accent,
    'icon-media': soft,
    'icon-file': p.dim,
  };
  if (!plain) {
    vars['accent-soft'] = soft;
    vars['accent-hover'] = mix(p.accent, dark ? '#FFFFFF' : '#000000', 0.15);
    vars.track = p.track ?? mix(p.alt.startsWith('#') ? p.alt : p.bg, p.accent, dark ? 0.14 : 0.16);
    vars.glow = alpha(p.accent, dark ? 0.55 : 0.35);
    vars['glow-soft'] = alpha(p.accent, dark ? 0.22 : 0.14);
  }
  return vars;
}

// A soft light from above over a vertical gradient: the page background of most themes.
export const glowBackground = (glow: string, top: string, bottom: string) =>
  `radial-gradient(1200px 600px at 50% -10%, ${glow}, transparent 60%), linear-gradient(180deg, ${top} 0%, ${bottom} 100%)`;
