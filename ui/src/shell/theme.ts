// Themes: custom properties on the root element that every rule of the style sheet reads.
import { readSetting, writeSetting } from '../store/settings';

export interface ThemeRecord {
  id: string;
  name: string;
  dark: boolean;
  vars: Record<string, string>;
  css?: string;
}

const baseThemeVars: Record<string, string> = {
  'font-ui':
    "'Inter', system-ui, -apple-system, 'Segoe UI', 'Noto Sans', 'Microsoft YaHei', 'PingFang SC', 'Yu Gothic UI', 'Meiryo', 'Hiragino Sans', 'Malgun Gothic', 'Apple SD Gothic Neo', 'Noto Sans CJK SC', 'Nirmala UI', 'Noto Sans Devanagari', 'Noto Sans Bengali', 'Segoe UI Arabic', 'Noto Sans Arabic', sans-serif",
  'font-mono': "'JetBrains Mono', ui-monospace, 'Cascadia Code', Menlo, monospace",
  'font-size': '14px',
  'row-h': '27px',
  radius: '10px',
  'radius-sm': '6px',
  gap: '10px',
};

const holvaneLayers = (glow: string, from: string, to: string) =>
  `radial-gradient(1200px 600px at 50% -10%, ${glow}, transparent 60%), linear-gradient(180deg, ${from} 0%, ${to} 100%)`;

export const builtinThemes: ThemeRecord[] = [
  {
    id: 'holvane',
    name: 'Holvane Blue (default)',
    dark: true,
    vars: {
      ...baseThemeVars,
      bg: '#04091C', 'app-bg': holvaneLayers('rgba(95,196,255,.16)', '#102658', '#04091C'),
      panel: '#08142F', 'panel-alt': '#0C1C42', fg: '#EAF4FF', 'fg-dim': '#8FA9CC', accent: '#1E9BFF',
      'accent-soft': '#5FC4FF', 'accent-fg': '#FFFFFF', cursor: 'rgba(30,155,255,.30)', 'cursor-off': 'rgba(95,196,255,.10)',
      marked: '#FFD166', border: 'rgba(95,196,255,.18)', danger: '#FF6B7A', ok: '#3DDC97', track: '#122244',
      glow: 'rgba(30,155,255,.55)', radius: '14px', 'radius-sm': '9px',
    },
  },
  {
    id: 'holvane-light',
    name: 'Holvane Bright',
    dark: false,
    vars: {
      ...baseThemeVars,
      bg: '#EEF5FF', 'app-bg': holvaneLayers('rgba(95,196,255,.35)', '#DCEBFF', '#F6FAFF'),
      panel: '#FFFFFF', 'panel-alt': '#F2F7FF', fg: '#081733', 'fg-dim': '#3F5A80', accent: '#1E9BFF',
      'accent-soft': '#1584E6', 'accent-fg': '#FFFFFF', cursor: 'rgba(30,155,255,.20)', 'cursor-off': 'rgba(30,155,255,.08)',
      marked: '#C2410C', border: 'rgba(30,120,220,.22)', danger: '#E0344B', ok: '#12A870', track: '#D6E6FA',
      glow: 'rgba(30,155,255,.35)', radius: '14px', 'radius-sm': '9px',
    },
  },
];

export function findTheme(id: unknown): ThemeRecord {
  return builtinThemes.find((t) => t.id === id) ?? builtinThemes[0];
}

export function applyTheme(theme: ThemeRecord): void {
  const root = document.documentElement;
  for (let i = root.style.length - 1; i >= 0; i--) {
    const name = root.style[i];
    if (name.startsWith('--')) root.style.removeProperty(name);
  }
  for (const [key, value] of Object.entries(theme.vars)) root.style.setProperty(`--${key}`, value);
  root.style.colorScheme = theme.dark ? 'dark' : 'light';
  root.dataset.theme = theme.dark ? 'dark' : 'light';
  root.dataset.skin = theme.id;
  document.getElementById('skin-extra')?.remove();
  if (theme.css) {
    const style = document.createElement('style');
    style.id = 'skin-extra';
    style.textContent = theme.css;
    document.head.append(style);
  }
}

export function chooseTheme(id: unknown): void {
  const theme = findTheme(id);
  applyTheme(theme);
  writeSetting('skin', theme.id);
}

export function currentThemeId(): unknown {
  return readSetting<unknown>('skin', 'holvane');
}

// Bright / Dark: from any dark theme to the default's bright twin, from any bright one to the default.
export function toggleBrightDark(current: ThemeRecord): void {
  chooseTheme(current.dark ? 'holvane-light' : 'holvane');
}
