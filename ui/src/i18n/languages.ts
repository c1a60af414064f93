// The eleven languages of the menu, in menu order, with the drawing of each flag.
export const languageCodes = ['en', 'fr', 'es', 'de', 'it', 'pt', 'nl', 'pl', 'ru', 'ja', 'zh'] as const;
export type LanguageCode = (typeof languageCodes)[number];
export type TranslatedLanguage = Exclude<LanguageCode, 'en'>;

export type FlagDrawing =
  | { kind: 'union' }
  | { kind: 'vertical'; colours: string[] }
  | { kind: 'horizontal'; colours: string[]; weights?: number[] }
  | { kind: 'rhombus'; field: string; rhombus: string; points: string; disc: string; radius: number }
  | { kind: 'disc'; field: string; disc: string; radius: number }
  | { kind: 'stars'; field: string; star: string; stars: [x: number, y: number, radius: number][] };

export interface LanguageRecord {
  code: LanguageCode;
  englishName: string;
  nativeName: string;
  flag: FlagDrawing;
}

export const languages: readonly LanguageRecord[] = [
  { code: 'en', englishName: 'English', nativeName: 'English', flag: { kind: 'union' } },
  { code: 'fr', englishName: 'French', nativeName: 'Fran\u00e7ais', flag: { kind: 'vertical', colours: ['#0055A4', '#FFFFFF', '#EF4135'] } },
  {
    code: 'es', englishName: 'Spanish', nativeName: 'Espa\u00f1ol',
    flag: { kind: 'horizontal', colours: ['#AA151B', '#F1BF00', '#AA151B'], weights: [1, 2, 1] },
  },
  { code: 'de', englishName: 'German', nativeName: 'Deutsch', flag: { kind: 'horizontal', colours: ['#000000', '#DD0000', '#FFCE00'] } },
  { code: 'it', englishName: 'Italian', nativeName: 'Italiano', flag: { kind: 'vertical', colours: ['#009246', '#FFFFFF', '#CE2B37'] } },
  {
    code: 'pt', englishName: 'Portuguese', nativeName: 'Portugu\u00eas',
    flag: { kind: 'rhombus', field: '#009C3B', rhombus: '#FFDF00', points: '2.4,10 15,2 27.6,10 15,18', disc: '#002776', radius: 4.4 },
  },
  { code: 'nl', englishName: 'Dutch', nativeName: 'Nederlands', flag: { kind: 'horizontal', colours: ['#AE1C28', '#FFFFFF', '#21468B'] } },
  { code: 'pl', englishName: 'Polish', nativeName: 'Polski', flag: { kind: 'horizontal', colours: ['#FFFFFF', '#DC143C'] } },
  { code: 'ru', englishName: 'Russian', nativeName: '\u0420\u0443\u0441\u0441\u043a\u0438\u0439', flag: { kind: 'horizontal', colours: ['#FFFFFF', '#0039A6', '#D52B1E'] } },
  { code: 'ja', englishName: 'Japanese', nativeName: '\u65e5\u672c\u8a9e', flag: { kind: 'disc', field: '#FFFFFF', disc: '#BC002D', radius: 6 } },
  {
    code: 'zh', englishName: 'Chinese', nativeName: '\u4e2d\u6587',
    flag: { kind: 'stars', field: '#DE2910', star: '#FFDE00', stars: [[6, 6, 3.6], [11.5, 2.6, 1.1], [13.4, 5, 1.1], [13.4, 8.2, 1.1], [11.5, 10.4, 1.1]] },
  },
];

export function isLanguageCode(code: unknown): code is LanguageCode {
  return typeof code === 'string' && (languageCodes as readonly string[]).includes(code);
}
