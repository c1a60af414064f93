// Collects every English text the page passes to translate (or marks with translatable) from the
// source files, so that each translation table can be checked against the code.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { parseAst, transformWithEsbuild } from 'vite';

export interface CollectedKeys {
  // Each key with the files that use it.
  keys: Map<string, Set<string>>;
  // Calls whose text is not written at the call: it must come from a translatable() text.
  indirect: string[];
}

const markers = new Set(['translate', 'translatable']);

interface Node {
  type: string;
  [field: string]: unknown;
}

const isNode = (value: unknown): value is Node =>
  typeof value === 'object' && value !== null && typeof (value as Node).type === 'string';

// The texts an argument evaluates to where they are written out: a literal, or a choice between
// literals; any other part of the argument is reported as indirect.
function literalTexts(node: Node, indirect: (part: Node) => void): string[] {
  if (node.type === 'Literal' && typeof node.value === 'string') return [node.value];
  if (node.type === 'TemplateLiteral' && (node.expressions as Node[]).length === 0) {
    return [String(((node.quasis as Node[])[0].value as { cooked: string }).cooked)];
  }
  if (node.type === 'ConditionalExpression') {
    return [...literalTexts(node.consequent as Node, indirect), ...literalTexts(node.alternate as Node, indirect)];
  }
  indirect(node);
  return [];
}

function walk(node: unknown, visit: (node: Node) => void): void {
  if (Array.isArray(node)) return node.forEach((child) => walk(child, visit));
  if (!isNode(node)) return;
  visit(node);
  for (const [field, value] of Object.entries(node)) if (field !== 'type') walk(value, visit);
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === 'tables' ? [] : sourceFiles(path);
    return /\.ts$/.test(name) && !name.endsWith('.d.ts') ? [path] : [];
  });
}

export async function collectTranslationKeys(srcDir: string): Promise<CollectedKeys> {
  const keys = new Map<string, Set<string>>();
  const indirect: string[] = [];
  for (const file of sourceFiles(srcDir).sort()) {
    const where = relative(srcDir, file);
    const { code } = await transformWithEsbuild(readFileSync(file, 'utf8'), file, { loader: 'ts' });
    walk(parseAst(code), (node) => {
      if (node.type !== 'CallExpression') return;
      const callee = node.callee as Node;
      if (callee.type !== 'Identifier' || !markers.has(String(callee.name))) return;
      const first = (node.arguments as Node[])[0];
      // The definitions of the two functions themselves take a parameter, not a text.
      if (!first) return;
      const texts = literalTexts(first, (part) => indirect.push(`${where}: ${String(callee.name)}(${part.type})`));
      for (const text of texts) {
        if (!keys.has(text)) keys.set(text, new Set());
        keys.get(text)!.add(where);
      }
    });
  }
  return { keys, indirect };
}

export function placeholders(text: string): string[] {
  return [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
}
