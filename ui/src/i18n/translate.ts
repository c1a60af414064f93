// Every visible text passes through translate; the English text is the key. The language is chosen
// once when the page loads: a change is stored and applied by loading the page again.
import { readSetting, writeSetting } from '../store/settings';
import { isLanguageCode, languages, type LanguageCode, type LanguageRecord, type TranslatedLanguage } from './languages';

export type TranslationTable = Readonly<Record<string, string>>;
export { languageCodes, type LanguageCode } from './languages';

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

// Each table is a file of its own and only the page's language is loaded: the ten together are most
// of the page's script, which every start would otherwise parse before the window shows anything.
const tableLoaders: Record<TranslatedLanguage, () => Promise<TranslationTable>> = {
  fr: () => import('./tables/fr').then((m) => m.fr),
  es: () => import('./tables/es').then((m) => m.es),
  de: () => import('./tables/de').then((m) => m.de),
  it: () => import('./tables/it').then((m) => m.it),
  pt: () => import('./tables/pt').then((m) => m.pt),
  nl: () => import('./tables/nl').then((m) => m.nl),
  pl: () => import('./tables/pl').then((m) => m.pl),
  ru: () => import('./tables/ru').then((m) => m.ru),
  ja: () => import('./tables/ja').then((m) => m.ja),
  zh: () => import('./tables/zh').then((m) => m.zh),
};
const loadedTables = new Map<LanguageCode, TranslationTable>();

// Texts of a language whose table is not loaded show in English.
export async function loadLanguage(code: LanguageCode = currentLanguage): Promise<void> {
  if (code === 'en' || loadedTables.has(code)) return;
  loadedTables.set(code, await tableLoaders[code]());
}

export function languageRecord(code: string = currentLanguage): LanguageRecord {
  return languages.find((l) => l.code === code) ?? languages[0];
}

export function setLanguage(code: LanguageCode): void {
  if (code === currentLanguage) return;
  writeSetting('lang', code);
  location.reload();
}

export function fillPlaceholders(text: string, values?: Record<string, string | number>): string {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, word: string) =>
    Object.prototype.hasOwnProperty.call(values, word) ? String(values[word]) : whole,
  );
}

// A text without an entry, or with an empty one, shows in English.
export function translateWith(table: TranslationTable | null, text: string, values?: Record<string, string | number>): string {
  const entry = table && Object.prototype.hasOwnProperty.call(table, text) ? table[text] : '';
  return fillPlaceholders(entry || text, values);
}

export function translateIn(code: LanguageCode, text: string, values?: Record<string, string | number>): string {
  return translateWith(loadedTables.get(code) ?? null, text, values);
}

export function translate(text: string, values?: Record<string, string | number>): string {
  return translateIn(currentLanguage, text, values);
}

// Marks an English text that reaches translate later through a variable, so the key collector finds it.
export function translatable<T extends string>(text: T): T {
  return text;
}

const pluralRules = new Intl.PluralRules(currentLanguage);

// Whether a count takes the singular form in the page's language (1 in English, 0 and 1 in French, 21 in Russian).
export function isSingular(n: number): boolean {
  return pluralRules.select(n) === 'one';
}
