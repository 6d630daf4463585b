// The package's scripts and its tests, as js/check lints them, with the
// linter and its rules of web/'s npm packages (`npm ci` in web/).
import { createRequire } from 'node:module';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const js = require('@eslint/js');
const globals = require('globals');

export default [
  js.configs.recommended,
  {
    rules: { 'no-var': 'error', 'prefer-const': 'error', eqeqeq: 'error' },
  },
  {
    // Run in browsers, workers and Node alike: only what they share.
    files: ['src/*.js'],
    languageOptions: {
      sourceType: 'module',
      globals: {
        ...globals['shared-node-browser'],
        Blob: 'readonly', TransformStream: 'readonly', TextEncoder: 'readonly', TextDecoder: 'readonly',
      },
    },
  },
  {
    files: ['eslint.config.mjs', 'src/node.js', 'tests/*.mjs', 'examples/*.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.node },
  },
  {
    // Its functions that run in the page are handed to the browsers.
    files: ['tests/browsers.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
