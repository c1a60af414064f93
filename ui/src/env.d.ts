/// <reference types="vite/client" />

declare module 'virtual:font-faces' {
  // Each embedded family's files as [file name, weight, style, subset], and the subsets' character ranges.
  export const fontFaces: Readonly<Record<string, readonly (readonly [string, string, string, string])[]>>;
  export const unicodeRanges: Readonly<Record<string, string>>;
}
