// The page's scripts and the Firefox bridge of its tests, as web/check
// lints them. The page's scripts are classic scripts (a page opened as a
// file may not load modules): each names one global of its own.
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    files: ['zabs-page.js', 'zabs-plot.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  {
    files: ['zabs-page.js'],
    languageOptions: { globals: { zabsWorkerMain: 'readonly', ZabsPlot: 'readonly' } },
  },
  {
    // Run inside zabsWorkerMain, after the module's script.
    files: ['zabs-worker.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.worker, createZabsModule: 'readonly' },
    },
  },
  {
    files: ['tests/*.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.node },
  },
  {
    // Run in the page by puppeteer, which passes them as source text.
    files: ['tests/firefox_bridge.mjs'],
    languageOptions: { globals: globals.browser },
  },
];
