// The embedded typefaces each theme uses, merged into its record once at load.
import { baseFontUi } from './themeRecord';

interface BrandFont {
  family: string;
  declarations?: string;
}

export interface ThemeFont {
  ui?: string[];
  mono?: string[];
  monospaced?: boolean; // the interface itself is set in the monospace families
  size?: string;
  css?: string;
  brand?: BrandFont;
}

const m = (family: string, size: string): ThemeFont => ({ ui: [family], mono: [family], monospaced: true, size });

export const themeFonts: Readonly<Record<string, ThemeFont>> = {
  harbor: { ui: ['IBM Plex Sans Variable'] },
  daylight: { ui: ['Source Sans 3 Variable'], size: '14.5px' },
  nord: { ui: ['Nunito Sans Variable'] },
  dracula: { ui: ['Fira Sans'] },
  solarized: { ui: ['Source Sans 3 Variable'], size: '14.5px' },
  classic: m('IBM Plex Mono', '13px'),
  terminal: m('Share Tech Mono', '14px'),
  matrix: m('Share Tech Mono', '14px'),
  linux: m('Ubuntu Mono', '15.5px'),
  cartoon: { ui: ['Comic Neue', 'Comic Sans MS'], size: '15.5px' },
  highvis: { ui: ['Atkinson Hyperlegible', 'Verdana'] },
  western: { ui: ['Roboto Slab Variable', 'Rockwell'], mono: ['Courier Prime', 'Courier New'] },
  aquamarine: { ui: ['Nunito Variable'] },
  mars: { ui: ['Exo 2 Variable'] },
  chocolate: { ui: ['Alegreya Sans'], size: '15px' },
  tropical: { ui: ['Poppins'], size: '14px' },
  rainy: { ui: ['Work Sans Variable'] },
  france: { ui: ['Montserrat Variable'], size: '13.5px' },
  pizza: { ui: ['Fredoka Variable'] },
  rockies: { ui: ['Cabin Variable'] },
  iceland: { ui: ['Manrope Variable'] },
  swamps: { ui: ['Barlow'], size: '14.5px' },
  nude: { ui: ['DM Sans Variable'] },
  sugar: { ui: ['Baloo 2 Variable'], size: '15px' },
  halloween: { ui: ['Rubik Variable'], brand: { family: 'Creepster', declarations: 'font-size: 19px; letter-spacing: .04em;' } },
  christmas: { ui: ['Merriweather Sans Variable'], size: '13.5px', brand: { family: 'Mountains of Christmas', declarations: 'font-size: 20px; font-weight: 700;' } },
  easter: { ui: ['Quicksand Variable'], css: 'body { font-weight: 500; }' },
  lightning: { ui: ['Titillium Web'], size: '14.5px', brand: { family: 'Orbitron Variable', declarations: 'font-weight: 700; letter-spacing: .1em;' } },
  metallic: { ui: ['Saira Variable'] },
  underwater: { ui: ['Lexend Variable'], size: '13.5px' },
  aliens: {
    ui: ['Space Grotesk Variable'],
    brand: { family: 'Orbitron Variable', declarations: 'font-weight: 700;' },
    css: ".modal-title { font-family: 'Orbitron Variable', var(--font-ui); }",
  },
  bloody: { ui: ['Libre Franklin Variable'], size: '13.5px', brand: { family: 'Nosifer', declarations: 'font-size: 15px; letter-spacing: .04em;' } },
  channel: {
    ui: ['Jost Variable'], size: '14.5px',
    brand: { family: 'Playfair Display Variable', declarations: 'font-weight: 600;' },
    css: ".modal-title { font-family: 'Playfair Display Variable', var(--font-ui); }",
  },
  lightblue: { ui: ['Figtree Variable'] },
  sunny: { ui: ['Nunito Variable'] },
  purplerain: { ui: ['Outfit Variable'] },
  rainforest: { ui: ['Signika Variable'] },
  moon: { ui: ['DM Sans Variable'], size: '14.5px' },
  america: { ui: ['Libre Franklin Variable'], size: '14px' },
  pattaya: { ui: ['Outfit Variable'], size: '14.5px' },
  burgers: { ui: ['Baloo 2 Variable'], size: '14.5px' },
  sushi: { ui: ['Jost Variable'], size: '14.5px' },
  amiga: { ui: ['IBM Plex Sans Variable'], size: '13.5px' },
  msx: { ui: ['VT323'], monospaced: true, size: '18px' },
  colecovision: m('Share Tech Mono', '14px'),
  'zx-spectrum': m('Share Tech Mono', '14px'),
  catlife: { ui: ['Nunito Variable'], size: '14.5px' },
  doglife: { ui: ['Nunito Variable'], size: '14.5px' },
  mario: { ui: ['Baloo 2 Variable'], size: '15px', brand: { family: 'Press Start 2P', declarations: 'font-size: 11px;' } },
  cs: { ui: ['Barlow'], size: '14px' },
  chess: { ui: ['DM Sans Variable'], size: '14.5px' },
  '8bit': {
    ...m('VT323', '19px'),
    css: ".brand, .modal-title, .btn { font-family: 'Press Start 2P', var(--font-ui); font-size: 10px; line-height: 1.6; }",
  },
};

const quoted = (families: string[]) => families.map((f) => `'${f}'`).join(', ');
const monoTail = "'JetBrains Mono', ui-monospace, monospace";

// The variables and extra rules a font entry adds to its theme.
export function fontVars(entry: ThemeFont): { vars: Record<string, string>; css: string } {
  const vars: Record<string, string> = {};
  if (entry.ui) vars['font-ui'] = entry.monospaced ? `${quoted(entry.ui)}, ${monoTail}` : `${quoted(entry.ui)}, ${baseFontUi}`;
  if (entry.mono) vars['font-mono'] = `${quoted(entry.mono)}, ${monoTail}`;
  if (entry.size) vars['font-size'] = entry.size;
  const rules: string[] = [];
  if (entry.brand) rules.push(`.brand { font-family: '${entry.brand.family}', var(--font-ui); ${entry.brand.declarations ?? ''} }`);
  if (entry.css) rules.push(entry.css);
  return { vars, css: rules.join('\n') };
}
