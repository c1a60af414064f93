import { describe, expect, it } from 'vitest';
import { chooseLanguage } from '../../src/i18n/translate';

describe('chooseLanguage', () => {
  it('takes the stored language, else the first preferred one it knows, else English', () => {
    expect(chooseLanguage('', ['pt-BR', 'en-US'])).toBe('pt');
    expect(chooseLanguage('', ['sv-SE'])).toBe('en');
    expect(chooseLanguage('sv', ['de-DE'])).toBe('de');
    expect(chooseLanguage('fr', ['de-DE'])).toBe('fr');
    expect(chooseLanguage(null, ['ZH-Hans-CN'])).toBe('zh');
  });
});
