// The ten translated tables; English is the key of every entry and has no table of its own.
// A text the page passes to translate needs an entry in each table, with the same placeholders:
// the page's build fails and names every text a table lacks or no longer needs.
import type { TranslatedLanguage } from '../languages';
import { de } from './de';
import { es } from './es';
import { fr } from './fr';
import { it } from './it';
import { ja } from './ja';
import { nl } from './nl';
import { pl } from './pl';
import { pt } from './pt';
import { ru } from './ru';
import { zh } from './zh';

export const translationTables: Readonly<Record<TranslatedLanguage, Readonly<Record<string, string>>>> = {
  fr, es, de, it, pt, nl, pl, ru, ja, zh,
};
