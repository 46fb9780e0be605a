// The page's script is ES modules for the browser, joined into one classic
// script at build time (EmbedAssets.cmake); this file itself runs in node.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {ignores: ['node_modules/']},
  js.configs.recommended,
  {
    languageOptions: {sourceType: 'module', globals: globals.browser},
    linterOptions: {reportUnusedDisableDirectives: 'error'},
    rules: {
      eqeqeq: 'error',
      'no-shadow': 'error',
      'no-var': 'error',
      'prefer-const': 'error',
      'no-use-before-define': ['error', {functions: false, classes: false, variables: false}],
    },
  },
  {files: ['eslint.config.js'], languageOptions: {globals: globals.node}},
];
