// The page's scripts and the Firefox bridge of its tests, as web/check
// lints them. The page's scripts are classic scripts in strict mode (a page
// opened as a file may not load modules), each wrapped in a function: the
// page's and the plot's name one global each. The worker's code is an ES
// module, which web/CMakeLists.txt bundles into zabsWorkerMain.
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
    // Bundled with the package's module into zabsWorkerMain.
    files: ['zabs-worker.js'],
    languageOptions: { sourceType: 'module', globals: globals.worker },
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
