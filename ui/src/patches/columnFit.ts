// The patch list's column widths, widened to their longest text where the list has room for it.

export interface ColumnNeed {
  // The width the column has without fitting (its default), and the width its longest text needs.
  base: number;
  need: number;
}

// Each column gets what it needs when everything fits in `room`. Otherwise the room is shared out fairly:
// a column that lacks little gets all of it, and the rest is split evenly among those that lack more.
// The first column is the flexible one: only its share counts, the grid hands it whatever is left.
export function fitColumns(columns: readonly ColumnNeed[], room: number): number[] {
  const lack = columns.map((c) => Math.max(0, c.need - c.base));
  let spare = Math.max(0, room - columns.reduce((sum, c) => sum + c.base, 0));
  const given = lack.map(() => 0);
  const order = lack.map((_, i) => i).sort((a, b) => lack[a] - lack[b]);
  order.forEach((i, k) => {
    given[i] = Math.min(lack[i], spare / (order.length - k));
    spare -= given[i];
  });
  return columns.map((c, i) => Math.floor(c.base + given[i]));
}

const canvas = typeof document === 'undefined' ? null : document.createElement('canvas');

// Width follows length closely, so of many texts only the longest are measured.
const candidates = 64;

// The font an element's text is drawn in, as a canvas takes it.
export function fontOf(styled: Element): string {
  const style = getComputedStyle(styled);
  return `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
}

// The widest of the texts in a font. A width kept from a stand-in typeface would cut the text once the
// real one has loaded: a caller keeping widths keeps them only for the same list in the same font.
export function widestText(texts: Iterable<string>, font: string): number {
  const context = canvas?.getContext('2d');
  if (!context) return 0;
  let unique = [...new Set(texts)];
  if (unique.length > candidates) unique = unique.sort((a, b) => b.length - a.length).slice(0, candidates);
  let widest = 0;
  context.font = font;
  for (const text of unique) widest = Math.max(widest, context.measureText(text).width);
  return Math.ceil(widest);
}
