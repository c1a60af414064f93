import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { collectTranslationKeys, placeholders } from '../../build-tools/translationKeys';
import { languageCodes } from '../../src/i18n/languages';
import { translationTables } from '../../src/i18n/tables';
import { fillPlaceholders, translateIn } from '../../src/i18n/translate';

const srcDir = fileURLToPath(new URL('../../src', import.meta.url));
const collected = collectTranslationKeys(srcDir);

describe('translation tables', () => {
  it('hold every English text of the code, none that the code lost, and keep every placeholder', async () => {
    const { keys } = await collected;
    expect(keys.size).toBeGreaterThan(100);
    const problems: string[] = [];
    for (const code of languageCodes) {
      if (code === 'en') continue;
      const table = translationTables[code];
      for (const [key, files] of keys) {
        const value = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
        if (!value) problems.push(`${code}: no translation of ${JSON.stringify(key)} (${[...files].join(', ')})`);
        else if (placeholders(value).join() !== placeholders(key).join())
          problems.push(`${code}: ${JSON.stringify(value)} changes the placeholders of ${JSON.stringify(key)}`);
      }
      for (const key of Object.keys(table)) if (!keys.has(key)) problems.push(`${code}: ${JSON.stringify(key)} is no longer in the code`);
    }
    expect(problems).toEqual([]);
  });

  it('finds texts written at the call, in both branches of a choice, and behind translatable', async () => {
    const { keys } = await collected;
    for (const key of ['Undo', 'Open this section', 'Close this section', 'Just (5-limit)', 'Mutated: {n} parameters nudged'])
      expect(keys.has(key), key).toBe(true);
  });
});

describe('translate', () => {
  it('fills named placeholders and leaves those without a value', () => {
    expect(fillPlaceholders('Saved {name}', { name: 'Pad 1' })).toBe('Saved Pad 1');
    expect(fillPlaceholders('{a} and {c}', { a: 1 })).toBe('1 and {c}');
    const french = translateIn('fr', 'Rendered {path}', { path: 'x.wav' });
    expect(french).toContain('x.wav');
    expect(french).not.toBe('Rendered x.wav');
  });

  it('falls back to English for a text a table lacks', () => {
    expect(translateIn('de', 'A text nobody translated {n}', { n: 3 })).toBe('A text nobody translated 3');
    expect(translateIn('ja', 'constructor')).toBe('constructor');
  });
});
