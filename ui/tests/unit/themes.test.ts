// @vitest-environment jsdom
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { fontFiles } from '../../build-tools/fontFaces';
import { applyTheme, builtinThemes, chooseTheme, findTheme, previewTheme, toggleBrightDark, type ThemeRecord } from '../../src/shell/theme';
import { contrast, over, parseColour, type Rgba } from '../../src/themes/colour';
import { pictureThemes, themePicture } from '../../src/themes/pictures';
import { seededRandom, svgBackground } from '../../src/themes/pictures/kit';
import { themeFonts } from '../../src/themes/themeFonts';

const order =
  'holvane holvane-light* tcblack harbor daylight* nord dracula solarized classic terminal matrix linux cartoon* highvis western* ' +
  'aquamarine mars chocolate tropical* rainy france* pizza* rockies iceland* swamps nude* sugar* halloween christmas easter* lightning ' +
  'metallic underwater aliens bloody channel lightblue* sunny* purplerain rainforest 8bit moon america pattaya burgers sushi amiga* msx ' +
  'colecovision zx-spectrum catlife* doglife* mario* cs chess win10* win11* winvista win7* win95* macos-tahoe* macos-sequoia* ' +
  'macos-sonoma* macos-ventura* macos-monterey* macos-big-sur* macos-catalina macos-mojave macos-sierra* osx-el-capitan* ' +
  'osx-yosemite* osx-mavericks* osx-lion* osx-leopard* osx-tiger* ubuntu-resolute* ubuntu-noble ubuntu-jammy* ubuntu-focal* ' +
  'ubuntu-bionic* ubuntu-xenial* ubuntu-trusty ubuntu-precise* ubuntu-natty* ubuntu-lucid ubuntu-karmic ubuntu-hardy ' +
  'ubuntu-gutsy* ubuntu-dapper*';

const every26 = ['bg', 'bg-alt', 'panel', 'panel-alt', 'fg', 'fg-dim', 'accent', 'accent-fg', 'cursor', 'cursor-fg', 'cursor-off',
  'marked', 'dir', 'border', 'header', 'status', 'dialog', 'danger', 'ok', 'shadow', 'icon-dir', 'icon-arc', 'icon-img',
  'icon-code', 'icon-media', 'icon-file'];

describe('the built-in themes', () => {
  it('are the 89 themes in order, each dark or bright, with the keys every record sets', () => {
    expect(builtinThemes.map((t) => t.id + (t.dark ? '' : '*')).join(' ')).toBe(order);
    for (const t of builtinThemes) for (const key of [...every26, 'font-ui', 'font-mono', 'font-size', 'gap', 'radius']) expect(t.vars[key], `${t.id} ${key}`).toBeTruthy();
    const count = (test: (t: ThemeRecord) => boolean) => builtinThemes.filter(test).length;
    expect(count((t) => 'accent-soft' in t.vars && 'glow' in t.vars && 'track' in t.vars)).toBe(82);
    expect(count((t) => 'app-bg' in t.vars)).toBe(80);
    expect(count((t) => 'panel-bg' in t.vars)).toBe(79);
    expect(count((t) => 'dialog-bg' in t.vars)).toBe(72);
    expect(count((t) => Boolean(t.css))).toBe(47);
    expect(builtinThemes.slice(0, 2).map((t) => t.vars.bg)).toEqual(['#04091C', '#EEF5FF']);
  });

  // Body text is checked where it sits: on the page, on sections (a translucent one over black and over
  // white, whatever picture lies behind it) and on fields; primary buttons as bold interface text.
  it('give every text colour a contrast of at least 4.5 : 1 against its background', () => {
    const problems: string[] = [];
    for (const t of builtinThemes) {
      const v = t.vars;
      const colour = (key: string) => parseColour(v[key])!;
      const bg = over(v.bg, '#000000');
      const panels = [over(v.panel, v.bg), over(v.panel, '#000000'), over(v.panel, '#FFFFFF')];
      const alt = over(v['panel-alt'], v.bg);
      const accent = colour('accent');
      const mixPrimary = (under: Rgba) => ({
        r: 0.64 * accent.r + 0.16 * under.r, g: 0.64 * accent.g + 0.16 * under.g, b: 0.64 * accent.b + 0.16 * under.b, a: 1,
      });
      const pairs: [string, string, Rgba, number][] = [
        ['fg', 'bg', bg, 4.5], ['fg', 'panel-alt', alt, 4.5], ['fg-dim', 'bg', bg, 4.5], ['fg-dim', 'panel-alt', alt, 4.5],
        ...panels.flatMap((p): [string, string, Rgba, number][] => [['fg', 'panel', p, 4.5], ['fg-dim', 'panel', p, 4.5]]),
        ['accent-fg', 'primary button', mixPrimary(panels[0]), 3],
      ];
      for (const [text, under, background, least] of pairs) {
        const ratio = contrast(colour(text), background);
        if (ratio < least) problems.push(`${t.id}: ${text} on ${under} ${ratio.toFixed(2)}`);
      }
    }
    expect(problems).toEqual([]);
  });

  it('name only embedded typefaces first in their font stacks', () => {
    const nodeModules = resolve(process.cwd(), 'node_modules');
    const embedded = new Set(fontFiles(nodeModules).map((f) => f.family));
    expect(Object.keys(themeFonts)).toHaveLength(52);
    for (const [id, entry] of Object.entries(themeFonts)) {
      for (const family of [entry.ui?.[0], entry.brand?.family].filter(Boolean)) expect(embedded.has(family!), `${id}: ${family}`).toBe(true);
      expect(findTheme(id).vars['font-ui'].startsWith(`'${entry.ui![0]}'`), id).toBe(true);
    }
    expect(findTheme('halloween').css).toContain(".brand { font-family: 'Creepster', var(--font-ui); font-size: 19px;");
    expect(findTheme('msx').vars['font-ui']).toBe("'VT323', 'JetBrains Mono', ui-monospace, monospace");
  });

  it('put a generated picture over a gradient in the page background of sixteen themes', () => {
    expect([...pictureThemes].sort()).toEqual(['america', 'amiga', 'burgers', 'catlife', 'chess', 'colecovision', 'cs',
      'doglife', 'lightning', 'mario', 'moon', 'msx', 'pattaya', 'rockies', 'sushi', 'zx-spectrum']);
    for (const id of pictureThemes) {
      const picture = themePicture(id)!;
      expect(themePicture(id), 'drawn once and kept').toBe(picture);
      expect(picture.startsWith('url("data:image/svg+xml,'), id).toBe(true);
      const svgText = decodeURIComponent(picture.slice('url("data:image/svg+xml,'.length, -2));
      const parsed = new DOMParser().parseFromString(svgText, 'image/svg+xml');
      expect(parsed.querySelector('parsererror'), id).toBeNull();
      expect(parsed.documentElement.getAttribute('viewBox')).toBe('0 0 1200 800');
      expect(findTheme(id).vars['app-bg']).toMatch(new RegExp(`^url\\(.*\\) center / cover no-repeat, linear-gradient\\(180deg, #`));
    }
  }, 60000); // parses sixteen large drawings
});

describe('the seeded generator and the pictures', () => {
  it('treats seed 0 as seed 1 and repeats itself for a seed', () => {
    const draw = (seed: number) => Array.from({ length: 5 }, seededRandom(seed));
    expect(draw(0)).toEqual(draw(1));
    expect(draw(7)).toEqual(draw(7));
    expect(draw(1)[0]).toBeCloseTo((1664525 + 1013904223) / 2 ** 32, 12);
    expect(svgBackground('<g/>', 10, 20)).toBe(`url("data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20" viewBox="0 0 10 20"><g/></svg>')}")`);
  });
});

describe('applying a theme', () => {
  afterEach(() => localStorage.clear());
  const root = () => document.documentElement;

  it('leaves no variable, picture or extra rule of the previous theme behind', () => {
    root().style.setProperty('--stale', 'x');
    applyTheme(findTheme('mario'));
    expect(root().style.getPropertyValue('--app-bg')).toContain('data:image/svg+xml');
    expect(document.getElementById('skin-extra')?.textContent).toContain('.brand');
    expect(root().dataset).toMatchObject({ skin: 'mario', theme: 'light' });
    applyTheme(findTheme('harbor'));
    expect(root().style.getPropertyValue('--stale')).toBe('');
    expect(root().style.getPropertyValue('--app-bg')).toBe('');
    expect(document.getElementById('skin-extra')).toBeNull();
    expect(root().style.colorScheme).toBe('dark');
    expect(root().style.getPropertyValue('--panel')).toBe('#132531');
  });

  it('stores the first built-in id for an unknown one; Bright / Dark follows the dark flag', () => {
    chooseTheme('no-such-theme');
    expect(localStorage.getItem('tamberline.skin')).toBe('"holvane"');
    previewTheme('win95');
    expect(localStorage.getItem('tamberline.skin')).toBe('"holvane"');
    toggleBrightDark(findTheme('dracula'));
    expect(root().dataset.skin).toBe('holvane-light');
    toggleBrightDark(findTheme('win95'));
    expect(localStorage.getItem('tamberline.skin')).toBe('"holvane"');
  });

  it('declares the font faces of the embedded families the theme names, and no others', () => {
    const embedded = fontFiles(resolve(process.cwd(), 'node_modules'));
    const files = new Set(embedded.map((f) => f.name));
    const families = new Set(embedded.map((f) => f.family));
    const declared = () => {
      const text = document.getElementById('skin-fonts')?.textContent ?? '';
      const rules = text.split('\n').filter(Boolean);
      for (const rule of rules) expect(files.has(/url\(\/fonts\/([^)]+)\)/.exec(rule)![1]), rule).toBe(true);
      return new Set(rules.map((rule) => /font-family:'([^']+)'/.exec(rule)![1]));
    };
    // Each theme's own typefaces, its product name's and those its extra rules use.
    for (const [id, entry] of Object.entries(themeFonts)) {
      applyTheme(findTheme(id));
      const wanted = [...(entry.ui ?? []), ...(entry.mono ?? []), entry.brand?.family ?? ''];
      for (const family of wanted.filter((f) => families.has(f)))
        expect(declared().has(family), `${id}: ${family}`).toBe(true);
    }
    applyTheme(findTheme('western'));
    expect([...declared()].sort()).toEqual(['Roboto Slab Variable', 'Rye']);
    applyTheme(findTheme('halloween'));
    expect([...declared()].sort()).toEqual(['Creepster', 'Rubik Variable']);
    expect(document.getElementById('skin-fonts')!.textContent!.split('\n')).toHaveLength(3); // Rubik in two subsets, Creepster in latin
    applyTheme(findTheme('holvane'));
    expect(document.getElementById('skin-fonts')).toBeNull();
    // A stored custom record may name an embedded family too.
    applyTheme({ id: 'mine', name: 'Mine', dark: true, vars: { 'font-ui': "'Poppins', sans-serif" } });
    expect([...declared()]).toEqual(['Poppins']);
  });

  it('never finds a custom record under a built-in id and applies a new one with its own variables only', () => {
    const custom: ThemeRecord[] = [
      { id: 'nord', name: 'Fake Nord', dark: false, vars: { bg: '#FFF' } },
      { id: 'mine', name: 'Mine', dark: false, vars: { bg: '#123456', fg: '#FEDCBA' } },
    ];
    expect(findTheme('nord', custom).name).toBe('Nord');
    const mine = findTheme('mine', custom);
    applyTheme(mine);
    expect(root().style.getPropertyValue('--bg')).toBe('#123456');
    expect(root().style.getPropertyValue('--font-ui')).toBe('');
  });
});
