// ESLint's rules for the project's JavaScript: the page's script (web/site/page) and
// service worker (web/site), the libraries emscripten takes into the program
// (app/*_web.js) and any script of the tools and tests. tools/eslint/run lints every tracked .js file.
"use strict";
const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
    js.configs.recommended,
    {
        languageOptions: {ecmaVersion: 2022, sourceType: "script", globals: globals.browser},
        linterOptions: {reportUnusedDisableDirectives: "error"},
        rules: {
            "eqeqeq": "error",
            "no-var": "error",
            "prefer-const": "error",
            "no-shadow": "error",
            "no-implicit-globals": "error",
            "no-unused-vars": ["error", {caughtErrors: "none"}],
            "strict": ["error", "global"],
            // Small named parts: no function (an IIFE included) longer than this, its
            // comments and blank lines counted.
            "max-lines-per-function": ["error", {max: 60, IIFEs: true}],
        },
    },
    {
        files: ["tools/eslint/*.js"],
        languageOptions: {sourceType: "commonjs", globals: globals.node},
    },
    {
        // The page's script in its parts, which scripts/build-web bundles into page.js
        // (and, with ONE_FILE true, into the page in one file).
        files: ["web/site/page/*.js"],
        languageOptions: {sourceType: "module", globals: {ONE_FILE: "readonly"}},
    },
    {
        files: ["web/site/sw.js"],
        languageOptions: {globals: globals.serviceworker},
    },
    {
        // Read by emscripten's compiler, which calls mergeInto; the functions run
        // inside the program's JavaScript, beside emscripten's runtime.
        files: ["app/*_web.js"],
        languageOptions: {
            globals: {
                LibraryManager: "readonly", mergeInto: "readonly", Module: "readonly",
                GL: "readonly", ABORT: "readonly", callUserCallback: "readonly",
                _webRemakeGlResources: "readonly", _glutPostRedisplay: "readonly",
                GLUT: "readonly", safeSetTimeout: "readonly", getWasmTableEntry: "readonly",
                runtimeKeepalivePush: "readonly", runtimeKeepalivePop: "readonly",
                _webListenForKeys: "readonly", WebMusic: "readonly", webRestoreGlState: "readonly",
                ExitStatus: "readonly", _emscripten_force_exit: "readonly",
            },
        },
        rules: {"strict": "off"},
    },
];
