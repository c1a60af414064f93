// Emits the embedded typefaces as /fonts/<family>-<subset>-<weight>-<style>.woff2 and gives the page
// their font faces as the module "virtual:font-faces", from which a theme declares only the families
// it names: the style sheet itself carries none, so a start parses no rules for the other 40 families.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

const LATIN =
  'U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD';
const LATIN_EXT =
  'U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF';
export const unicodeRanges: Readonly<Record<string, string>> = { latin: LATIN, 'latin-ext': LATIN_EXT };

interface Family {
  id: string;
  family: string;
  weights?: number[]; // static cuts; absent for a variable font
  italic?: boolean;
  uprightOnly?: number[]; // static weights cut without an italic
  latinOnly?: boolean;
}

const range = (from: number, to: number) => {
  const out: number[] = [];
  for (let w = from; w <= to; w += 100) out.push(w);
  return out;
};

const families: Family[] = [
  { id: 'alegreya-sans', family: 'Alegreya Sans', weights: [100, 300, 400, 500, 700, 800, 900], italic: true },
  { id: 'atkinson-hyperlegible', family: 'Atkinson Hyperlegible', weights: [400, 700], italic: true },
  { id: 'barlow', family: 'Barlow', weights: range(100, 900), italic: true },
  { id: 'comic-neue', family: 'Comic Neue', weights: [300, 400, 700], italic: true, latinOnly: true },
  { id: 'fira-sans', family: 'Fira Sans', weights: range(100, 900), italic: true },
  { id: 'poppins', family: 'Poppins', weights: range(100, 900), italic: true },
  { id: 'titillium-web', family: 'Titillium Web', weights: [200, 300, 400, 600, 700, 900], italic: true, uprightOnly: [900] },
  ...[
    ['baloo-2', 'Baloo 2'], ['cabin', 'Cabin'], ['dm-sans', 'DM Sans'], ['exo-2', 'Exo 2'],
    ['figtree', 'Figtree'], ['fredoka', 'Fredoka'], ['ibm-plex-sans', 'IBM Plex Sans'], ['jost', 'Jost'],
    ['lexend', 'Lexend'], ['libre-franklin', 'Libre Franklin'], ['manrope', 'Manrope'],
    ['merriweather-sans', 'Merriweather Sans'], ['montserrat', 'Montserrat'], ['nunito', 'Nunito'],
    ['nunito-sans', 'Nunito Sans'], ['outfit', 'Outfit'], ['quicksand', 'Quicksand'], ['rubik', 'Rubik'],
    ['saira', 'Saira'], ['signika', 'Signika'], ['source-sans-3', 'Source Sans 3'],
    ['space-grotesk', 'Space Grotesk'], ['work-sans', 'Work Sans'],
    ['playfair-display', 'Playfair Display'], ['roboto-slab', 'Roboto Slab'],
  ].map(([id, family]) => ({ id, family })),
  { id: 'ibm-plex-mono', family: 'IBM Plex Mono', weights: range(100, 700), italic: true },
  { id: 'share-tech-mono', family: 'Share Tech Mono', weights: [400], latinOnly: true },
  { id: 'ubuntu-mono', family: 'Ubuntu Mono', weights: [400, 700], italic: true },
  { id: 'vt323', family: 'VT323', weights: [400] },
  { id: 'creepster', family: 'Creepster', weights: [400], latinOnly: true },
  { id: 'mountains-of-christmas', family: 'Mountains of Christmas', weights: [400, 700], latinOnly: true },
  { id: 'nosifer', family: 'Nosifer', weights: [400] },
  { id: 'orbitron', family: 'Orbitron', latinOnly: true },
  { id: 'press-start-2p', family: 'Press Start 2P', weights: [400] },
  { id: 'rye', family: 'Rye', weights: [400] },
];

// One file of a family: what its font-face rule declares.
export interface FontFile {
  name: string;
  path: string;
  family: string;
  subset: string;
  weight: string;
  style: string;
}

function variableWeights(dir: string): string {
  const meta = JSON.parse(readFileSync(join(dir, 'metadata.json'), 'utf8'));
  const w = meta.variable?.wght;
  return w ? `${w.min} ${w.max}` : '100 900';
}

export function fontFiles(nodeModules: string): FontFile[] {
  const out: FontFile[] = [];
  for (const f of families) {
    const variable = !f.weights;
    const dir = join(nodeModules, variable ? '@fontsource-variable' : '@fontsource', f.id);
    const subsets = f.latinOnly ? ['latin'] : ['latin', 'latin-ext'];
    const cuts: [string, string][] = variable
      ? [['wght', variableWeights(dir)]]
      : f.weights!.map((w) => [String(w), String(w)]);
    const styles = f.italic ? ['normal', 'italic'] : ['normal'];
    const family = variable ? `${f.family} Variable` : f.family;
    for (const subset of subsets)
      for (const [cut, weight] of cuts)
        for (const style of styles) {
          if (style === 'italic' && f.uprightOnly?.includes(Number(cut))) continue;
          const name = `${f.id}-${subset}-${cut}-${style}.woff2`;
          const path = join(dir, 'files', name);
          if (!existsSync(path)) throw new Error(`font file missing: ${path}`);
          out.push({ name, path, family, subset, weight, style });
        }
  }
  return out;
}

// The page's table: each family's files as [name, weight, style, subset], and the subsets' ranges.
export function fontFaceModule(files: readonly FontFile[]): string {
  const byFamily: Record<string, [string, string, string, string][]> = {};
  for (const f of files) (byFamily[f.family] ??= []).push([f.name, f.weight, f.style, f.subset]);
  return `export const unicodeRanges = ${JSON.stringify(unicodeRanges)};\nexport const fontFaces = ${JSON.stringify(byFamily)};\n`;
}

const licenseNote = `Fonts included with Tamberline

The typefaces in this folder are the published families ${families.map((f) => f.family).join(', ')}.
Each is distributed under the SIL Open Font License 1.1 (https://openfontlicense.org),
except Roboto Slab and Mountains of Christmas, which are under the Apache License 2.0
(https://www.apache.org/licenses/LICENSE-2.0).
`;

const moduleId = 'virtual:font-faces';

export function fontFaces(nodeModules: string): Plugin {
  let files: FontFile[] | null = null;
  const listed = () => (files ??= fontFiles(nodeModules));
  return {
    name: 'tamberline-font-faces',
    resolveId: (id) => (id === moduleId ? `\0${moduleId}` : null),
    load: (id) => (id === `\0${moduleId}` ? fontFaceModule(listed()) : null),
    generateBundle() {
      for (const f of listed()) this.emitFile({ type: 'asset', fileName: `fonts/${f.name}`, source: readFileSync(f.path) });
      this.emitFile({ type: 'asset', fileName: 'fonts/LICENSE-fonts.txt', source: licenseNote });
    },
  };
}
