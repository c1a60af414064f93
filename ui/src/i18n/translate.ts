// Every visible text passes through translate; the English text is the key.
import { readSetting } from '../store/settings';

export type TranslationTable = Record<string, string>;

export const languageCodes = ['en', 'fr', 'es', 'de', 'it', 'pt', 'nl', 'pl', 'ru', 'ja', 'zh'] as const;
export type LanguageCode = (typeof languageCodes)[number];

// The ten translated tables arrive later; until then every language reads English.
const tables: Partial<Record<LanguageCode, TranslationTable>> = {};

function isLanguageCode(code: unknown): code is LanguageCode {
  return typeof code === 'string' && (languageCodes as readonly string[]).includes(code);
}

export function chooseLanguage(stored: unknown, preferred: readonly string[]): LanguageCode {
  if (isLanguageCode(stored)) return stored;
  for (const tag of preferred) {
    const code = String(tag).toLowerCase().slice(0, 2);
    if (isLanguageCode(code)) return code;
  }
  return 'en';
}

function preferredLanguages(): string[] {
  try {
    if (navigator.languages && navigator.languages.length) return [...navigator.languages];
    return navigator.language ? [navigator.language] : [];
  } catch {
    return [];
  }
}

export const currentLanguage: LanguageCode = chooseLanguage(readSetting('lang', ''), preferredLanguages());

export function fillPlaceholders(text: string, values?: Record<string, string | number>): string {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, word: string) =>
    Object.prototype.hasOwnProperty.call(values, word) ? String(values[word]) : whole,
  );
}

export function translate(text: string, values?: Record<string, string | number>): string {
  const entry = currentLanguage === 'en' ? undefined : tables[currentLanguage]?.[text];
  return fillPlaceholders(entry ? entry : text, values);
}
