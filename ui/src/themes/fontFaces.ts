// The font faces of the embedded typefaces that a theme names. The style sheet declares none: the
// rules for all 42 families cost every start a parse and a style pass that only one or two of them use.
import { fontFaces, unicodeRanges } from 'virtual:font-faces';

const families = Object.keys(fontFaces);

// The embedded families a font stack or a theme's extra rules name.
export function embeddedFamiliesIn(text: string): string[] {
  return families.filter((family) => text.includes(family));
}

export function fontFaceRules(named: readonly string[]): string {
  const rules: string[] = [];
  for (const family of named) {
    for (const [file, weight, style, subset] of fontFaces[family] ?? []) {
      const format = weight.includes(' ') ? 'woff2-variations' : 'woff2';
      rules.push(`@font-face{font-family:'${family}';font-style:${style};font-display:swap;font-weight:${weight};` +
        `src:url(/fonts/${file}) format('${format}');unicode-range:${unicodeRanges[subset]}}`);
    }
  }
  return rules.join('\n');
}
