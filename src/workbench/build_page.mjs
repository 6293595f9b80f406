// Builds the self-contained workbench page: the markup with its style, its
// script (the map view shared with landloom-view's page, the configuration
// model, the address state and the page logic, in one module), and as data
// blocks the engine's source, the worker's source, the sample configuration
// and the presets.  The page's security policy allows its one style and its
// one script by their hashes, wasm compilation, and workers made from the
// page's own blobs; it allows no network.
//
//   node build_page.mjs OUT.html --engine landloom-engine.js --viewer-page DIR
//        --sample landloom.ini --presets DIR [--dir SRC_DIR]
// DIR of --viewer-page holds landloom-view's page files (map_view.js, map_view.css, tile_facts.js).
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const args = process.argv.slice(2);
const out = args[0];
const option = (name) => {
  const i = args.indexOf(name);
  if (i < 0 || i + 1 >= args.length) throw new Error(`build_page.mjs: ${name} is needed`);
  return args[i + 1];
};
const here = args.includes("--dir") ? option("--dir") : dirname(fileURLToPath(import.meta.url));
const read = (path) => readFileSync(path, "utf8");

// The page's modules in dependency order; their imports of each other are
// dropped, as the modules share one scope once joined.
const LOCAL_IMPORT = /^import\s[^;]*from\s+"\.\/[^"]+";\s*$/gm;
const LOCAL_EXPORT = /^export\s+(?=(const|let|function|async|class)\b)/gm;
function joinModules(paths) {
  return paths.map((p) => `// --- ${basename(p)}\n` + read(p).replace(LOCAL_IMPORT, "").replace(LOCAL_EXPORT, "")).join("\n");
}

// Data for a JSON block: "<" written as \u003c so that no text can end the block.
const jsonBlock = (id, value) =>
  `<script type="application/json" id="${id}">${JSON.stringify(value).replace(/</g, "\\u003c")}</script>`;
const sha256 = (text) => "sha256-" + createHash("sha256").update(text, "utf8").digest("base64");

const viewerPage = option("--viewer-page");
const script = joinModules([join(viewerPage, "map_view.js"), join(viewerPage, "tile_facts.js"), join(here, "ini_text.js"), join(here, "url_state.js"),
                            join(here, "workbench.js")]);
const style = read(join(viewerPage, "map_view.css")) + "\n" + read(join(here, "workbench.css"));

// The engine's source for a classic worker (module workers cannot start from
// a blob of a page opened from file://), with its functions made reachable.
const engineModule = read(option("--engine"));
if (/^\s*(import\b|export\s*\{)|import\.meta/m.test(engineModule)) throw new Error("build_page.mjs: the engine must declare its exports inline");
const engine =
  engineModule.replace(LOCAL_EXPORT, "") +
  "\nglobalThis.landloomEngineModule = { init, generate, keys, check, score, pageData, mapTypes, rank, hint };\n";
const presetsDir = option("--presets");
const presets = {};
for (const name of readdirSync(presetsDir).sort()) {
  if (name.endsWith(".ini")) presets[name.replace(/\.ini$/, "")] = read(join(presetsDir, name));
}
const data = [
  jsonBlock("sample-ini", read(option("--sample"))),
  jsonBlock("presets", presets),
  jsonBlock("engine-source", engine),
  jsonBlock("worker-source", read(join(here, "worker.js"))),
].join("\n");

const policy = [
  "default-src 'none'",
  `script-src '${sha256(script)}' 'wasm-unsafe-eval'`,
  "worker-src blob:",
  `style-src '${sha256(style)}'`,
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

const template = read(join(here, "workbench.html"));
// Placeholders are replaced by a function, so "$" in the texts stays as it is.
const page = template
  .replace("@POLICY@", () => policy)
  .replace("@STYLE@", () => style)
  .replace("@DATA@", () => data)
  .replace("@SCRIPT@", () => script);
if (/<\/script/i.test(script) || /<\/style/i.test(style)) throw new Error("build_page.mjs: a closing tag inside the page's script or style");
writeFileSync(out, page);
