/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import { fontFaces } from './build-tools/fontFaces';
import { translationCheck } from './build-tools/translationCheck';
import { translationTables } from './src/i18n/tables';

const nodeModules = fileURLToPath(new URL('./node_modules', import.meta.url));
const sources = fileURLToPath(new URL('./src', import.meta.url));

export default defineConfig({
  base: '/',
  plugins: [fontFaces(nodeModules), translationCheck(sources, translationTables)],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The shell's security policy allows no inline script.
    modulePreload: { polyfill: false },
    target: 'es2022',
  },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    setupFiles: ['tests/unit/yieldBetweenTests.ts'],
    environment: 'node',
  },
});
