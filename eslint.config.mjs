// The linter of the pages' web files.  Their scripts are classic scripts
// (each page inlines them in order), so a page module's API is a global that
// the file marks with an "exported" comment and its users with "global".
import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["build*/**", "node_modules/**", "**/node_modules/**"] },
  {
    files: ["src/**/page/*.js"],
    ...js.configs.recommended,
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "script",
      globals: { ...globals.browser },
    },
    rules: {
      ...js.configs.recommended.rules,
      "no-implicit-globals": "error",
      "no-var": "error",
      "prefer-const": "error",
      eqeqeq: "error",
      strict: ["error", "global"],
      "no-shadow": "error",
      "no-use-before-define": ["error", { functions: false }],
    },
  },
  {
    // The engine's module (the template of landloom-engine.js), its build
    // step, its tests and its benchmark.
    files: ["src/engine/*.js", "src/engine/*.mjs", "tests/engine/*.mjs", "bench/wasm/*.mjs"],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: "module", globals: { ...globals.node, ...globals.browser } },
    rules: {
      ...js.configs.recommended.rules,
      "no-var": "error",
      "prefer-const": "error",
      eqeqeq: "error",
      "no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    // The workbench's page modules: joined into one module by build_page.mjs,
    // imported as they are by their node tests.
    files: ["src/workbench/*.js"],
    ignores: ["src/workbench/worker.js"],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: "module", globals: { ...globals.browser } },
    rules: {
      ...js.configs.recommended.rules,
      "no-var": "error",
      "prefer-const": "error",
      eqeqeq: "error",
      "no-shadow": "error",
    },
  },
  {
    // The workbench's worker: a classic worker script after the engine's source.
    files: ["src/workbench/worker.js"],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: "script", globals: { ...globals.worker } },
    rules: { ...js.configs.recommended.rules, "no-var": "error", "prefer-const": "error", eqeqeq: "error" },
  },
  {
    files: ["src/workbench/*.mjs", "tests/workbench/*.mjs", "bench/workbench/*.mjs"],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: "module", globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ["tests/viewer/browser/*.mjs"],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: "module", globals: { ...globals.node, ...globals.browser } },
  },
];
