import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { tableProblems } from '../../build-tools/translationCheck';
import { collectTranslationKeys } from '../../build-tools/translationKeys';
import { translationTables } from '../../src/i18n/tables';
import { fillPlaceholders, loadLanguage, translateIn, translateWith } from '../../src/i18n/translate';

const srcDir = fileURLToPath(new URL('../../src', import.meta.url));
const collected = collectTranslationKeys(srcDir);

describe('translation tables', () => {
  it('hold every English text of the code, none that the code lost, and keep every placeholder', async () => {
    const { keys } = await collected;
    expect(keys.size).toBeGreaterThan(100);
    expect(Object.keys(translationTables)).toHaveLength(10);
    expect(tableProblems(keys, translationTables)).toEqual([]);
  }, 60000); // parses every source file

  it('finds texts written at the call, in both branches of a choice, and behind translatable', async () => {
    const { keys } = await collected;
    for (const key of ['Undo', 'Open this section', 'Close this section', 'Just (5-limit)', 'Mutated: {n} parameters nudged'])
      expect(keys.has(key), key).toBe(true);
  }, 60000);

  it('name a missing text, an empty one, a changed placeholder and a text the code dropped', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tamberline-keys-'));
    try {
      writeFileSync(join(dir, 'view.ts'), "translate('Saved {name}', { name });\ntranslate(on ? 'On' : 'Off');\n");
      const { keys } = await collectTranslationKeys(dir);
      const problems = tableProblems(keys, {
        fr: { 'Saved {name}': 'Enregistré {nom}', On: 'Marche', Off: '', Gone: 'Parti' },
        de: { 'Saved {name}': '{name} gespeichert', On: 'An', Off: 'Aus' },
      });
      expect(problems).toEqual([
        'fr: "Enregistré {nom}" changes the placeholders of "Saved {name}"',
        'fr: no translation of "Off" (view.ts)',
        'fr: "Gone" is no longer in the code',
      ]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }, 60000);
});

describe('translate', () => {
  it('fills named placeholders and leaves those without a value, in a language once its table is loaded', async () => {
    expect(fillPlaceholders('Saved {name}', { name: 'Pad 1' })).toBe('Saved Pad 1');
    expect(fillPlaceholders('{a} and {c}', { a: 1 })).toBe('1 and {c}');
    expect(translateIn('fr', 'Rendered {path}', { path: 'x.wav' })).toBe('Rendered x.wav');
    await loadLanguage('fr');
    const french = translateIn('fr', 'Rendered {path}', { path: 'x.wav' });
    expect(french).toContain('x.wav');
    expect(french).not.toBe('Rendered x.wav');
  });

  it('falls back to English for a text a table lacks or leaves empty', async () => {
    await Promise.all([loadLanguage('de'), loadLanguage('ja')]);
    expect(translateIn('de', 'A text nobody translated {n}', { n: 3 })).toBe('A text nobody translated 3');
    expect(translateIn('ja', 'constructor')).toBe('constructor');
    expect(translateWith({ 'Saved {name}': '' }, 'Saved {name}', { name: 'Pad 1' })).toBe('Saved Pad 1');
  });
});
