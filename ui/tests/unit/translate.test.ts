import { describe, expect, it } from 'vitest';
import { chooseLanguage, translate } from '../../src/i18n/translate';

describe('translate', () => {
  it('fills named placeholders and leaves unknown ones', () => {
    expect(translate('Saved {name}', { name: 'Pad 1' })).toBe('Saved Pad 1');
    expect(translate('{a} and {c}', { a: 1 })).toBe('1 and {c}');
  });

  it('chooses the stored language, else the first preferred one it knows, else English', () => {
    expect(chooseLanguage('', ['pt-BR', 'en-US'])).toBe('pt');
    expect(chooseLanguage('', ['sv-SE'])).toBe('en');
    expect(chooseLanguage('sv', ['de-DE'])).toBe('de');
    expect(chooseLanguage('fr', ['de-DE'])).toBe('fr');
  });
});
