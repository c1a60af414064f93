// Applying a theme: its variables become custom properties on the root element, which every rule
// of the style sheet reads, and its extra rules go into one style element of their own.
import { builtinThemes } from '../themes/builtinThemes';
import { embeddedFamiliesIn, fontFaceRules } from '../themes/fontFaces';
import { presentFamilies } from '../themes/presentFamilies';
import type { ThemeRecord } from '../themes/themeRecord';
import { readSetting, writeSetting } from '../store/settings';

export type { ThemeRecord } from '../themes/themeRecord';
export { builtinThemes } from '../themes/builtinThemes';

const isThemeRecord = (value: unknown): value is ThemeRecord => {
  const t = value as ThemeRecord;
  return typeof t === 'object' && t !== null && typeof t.id === 'string' && typeof t.name === 'string'
    && typeof t.dark === 'boolean' && typeof t.vars === 'object' && t.vars !== null
    && (t.css === undefined || typeof t.css === 'string');
};

// Read once at load; the page never writes them. A custom record brings its own variables only.
export function readCustomSkins(): ThemeRecord[] {
  const stored = readSetting<unknown>('customSkins', []);
  return Array.isArray(stored) ? stored.filter(isThemeRecord) : [];
}

const customSkins = readCustomSkins();

export function findTheme(id: unknown, custom: readonly ThemeRecord[] = customSkins): ThemeRecord {
  return builtinThemes.find((t) => t.id === id) ?? custom.find((t) => t.id === id) ?? builtinThemes[0];
}

export function currentThemeId(): unknown {
  return readSetting<unknown>('skin', 'holvane');
}

export function currentTheme(): ThemeRecord {
  return findTheme(currentThemeId());
}

// The font faces of the embedded families the theme names, in a style element of their own that
// changes only when the families do; a family is fetched only once some text is drawn in it.
function declareThemeFonts(theme: ThemeRecord): void {
  const named = embeddedFamiliesIn([theme.vars['font-ui'], theme.vars['font-mono'], theme.css].join('\n'));
  let style = document.getElementById('skin-fonts');
  if (!named.length) {
    style?.remove();
    return;
  }
  const key = named.join('|');
  if (style?.dataset.families === key) return;
  if (!style) {
    style = document.createElement('style');
    style.id = 'skin-fonts';
    document.head.append(style);
  }
  style.dataset.families = key;
  style.textContent = fontFaceRules(named);
}

const fontStacks = new Set(['font-ui', 'font-mono']);

export function applyTheme(theme: ThemeRecord): void {
  declareThemeFonts(theme);
  const root = document.documentElement;
  for (let i = root.style.length - 1; i >= 0; i--) {
    const name = root.style[i];
    if (name.startsWith('--')) root.style.removeProperty(name);
  }
  for (const [key, value] of Object.entries(theme.vars)) {
    const text = String(value);
    root.style.setProperty(`--${key}`, fontStacks.has(key) ? presentFamilies(text, embeddedFamiliesIn(text)) : text);
  }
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

export function previewTheme(id: unknown): void {
  applyTheme(findTheme(id));
}

export function storeTheme(id: unknown): void {
  writeSetting('skin', findTheme(id).id);
}

// Bright / Dark: from any dark theme to the default's bright twin, from any bright one to the default.
export function toggleBrightDark(current: ThemeRecord): void {
  chooseTheme(current.dark ? 'holvane-light' : 'holvane');
}
