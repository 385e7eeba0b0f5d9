// The JavaScript checks of scripts/lint.sh (run from the repository root with
// --config tools/lint/eslint.config.js): ESLint's recommended rules, which find real faults
// (names never defined, unused ones, unreachable code, duplicate keys), with the globals
// each kind of file has. Formatting is Prettier's (prettierrc.json beside this file).
import js from '@eslint/js';
import globals from 'globals';

export default [
    js.configs.recommended,
    {
        rules: {
            // A catch that leaves its error alone means to: the fault is handled as a whole.
            'no-unused-vars': ['error', { caughtErrors: 'none' }],
        },
    },
    {
        // The page's scripts: run just before the program Emscripten generates (page.js,
        // or inside it: --pre-js), so they share its scope and see what it defines, and
        // what the script generated from kit/datafile.h defines before them.
        files: ['platform/web/**/*.js'],
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: 'script',
            globals: {
                ...globals.browser,
                // Emscripten's runtime
                Module: 'writable',
                FS: 'readonly',
                HEAPU8: 'readonly',
                addRunDependency: 'readonly',
                removeRunDependency: 'readonly',
                UTF8ToString: 'readonly',
                runtimeInitialized: 'readonly',
                // the generated script of the data files' names
                dataFileNames: 'readonly',
                unsavedCopyName: 'readonly',
                // what index.html starts as soon as it is read: the program's code compiling,
                // the browser's storage opening
                compiledProgram: 'readonly',
                pageStorage: 'readonly',
                // the namespace of the page's parts, which web_host/shared.js declares
                webPage: 'readonly',
            },
        },
        rules: {
            // A name at the top of a page script is what the other scripts and the program
            // use: it is there to be used elsewhere.
            'no-unused-vars': ['error', { vars: 'local', caughtErrors: 'none' }],
        },
    },
    {
        // The script floor of the page's first frame: a plain script of a page of its own.
        files: ['bench/web/script-floor/*.js'],
        languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: globals.browser },
    },
    {
        // The script that declares the namespace, and the program's settings.
        files: ['platform/web/web_host/shared.js'],
        languageOptions: { globals: { webPage: 'off', Module: 'off' } },
    },
    {
        // The page's tests and the benchmark of its first frame: modules run by Node, whose
        // functions handed to the browser (page.evaluate) run in the page.
        files: ['**/*.mjs'],
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: 'module',
            // webHost: the page's own, which the tests reach in the page.
            globals: { ...globals.node, ...globals.browser, webHost: 'readonly' },
        },
    },
];
