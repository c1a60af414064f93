// Fails the page's build when a translation table lacks a text of the code, keeps one the code no
// longer has, or changes the placeholders of a text.
import type { Plugin } from 'vite';
import { collectTranslationKeys, placeholders } from './translationKeys';

export type TranslationTables = Readonly<Record<string, Readonly<Record<string, string>>>>;

export function tableProblems(keys: ReadonlyMap<string, ReadonlySet<string>>, tables: TranslationTables): string[] {
  const problems: string[] = [];
  for (const [code, table] of Object.entries(tables)) {
    for (const [key, files] of keys) {
      const value = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
      if (!value) problems.push(`${code}: no translation of ${JSON.stringify(key)} (${[...files].join(', ')})`);
      else if (placeholders(value).join() !== placeholders(key).join())
        problems.push(`${code}: ${JSON.stringify(value)} changes the placeholders of ${JSON.stringify(key)}`);
    }
    for (const key of Object.keys(table)) if (!keys.has(key)) problems.push(`${code}: ${JSON.stringify(key)} is no longer in the code`);
  }
  return problems;
}

export function translationCheck(srcDir: string, tables: TranslationTables): Plugin {
  return {
    name: 'tamberline-translation-check',
    apply: 'build',
    async buildStart() {
      const { keys } = await collectTranslationKeys(srcDir);
      const problems = tableProblems(keys, tables);
      if (problems.length) this.error(`the translation tables do not match the texts of the code:\n${problems.join('\n')}`);
    },
  };
}
