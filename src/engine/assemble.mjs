// Builds landloom-engine.js from the compiled module: its glue code, its wasm
// bytes (inlined as base64, so that the file needs nothing beside it) and the
// key and map-type tables.  The tables are asked of the module itself (the
// generator's key table and landloom-pick's map types) and joined with what
// the sample configuration says of each key, so nothing is written twice.
//
//   node assemble.mjs <glue.js> <module.wasm> <landloom.ini> <template.js> <out.js>
// Beside <out.js> it writes a package.json that marks the folder's .js files
// as ES modules for node.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

const [gluePath, wasmPath, iniPath, templatePath, outPath] = process.argv.slice(2);
const glue = readFileSync(gluePath, "utf8");
const wasm = readFileSync(wasmPath);
const ini = readFileSync(iniPath, "utf8");

// The sample's lines "key = value   # meaning; range (note)", commented out
// or not, by section.
function sampleKeys(text) {
  const found = new Map();
  let section = null;
  for (const line of text.split("\n")) {
    const header = /^\[([^\]]+)\]/.exec(line);
    if (header) { section = header[1]; continue; }
    const m = /^(#?)\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*("[^"]*"|[^\s#]*)\s*(?:#\s*(.*))?$/.exec(line);
    if (!m || !section || section === "map_type") continue;
    const [, hash, key, value, comment = ""] = m;
    const semi = comment.indexOf(";");
    const meaning = (semi < 0 ? comment.replace(/:.*$/, "") : comment.slice(0, semi)).trim();
    const note = /\(([^)]*)\)\s*$/.exec(comment);
    if (!found.has(key)) found.set(key, { meaning, sections: {} });
    found.get(key).sections[section] = {
      value: value.replace(/^"|"$/g, ""),
      active: hash === "",
      note: note ? note[1] : "",
    };
  }
  return found;
}

const createModule = new Function(`${glue}\nreturn createLandloomModule;`)();
const m = await createModule({
  noInitialRun: true,
  instantiateWasm(imports, receive) {
    WebAssembly.instantiate(wasm, imports).then((made) => receive(made.instance, made.module));
    return {};
  },
});
const ask = (name) => JSON.parse(m.UTF8ToString(m[`_${name}`]()));
const table = ask("engine_key_table");
const mapTypes = ask("engine_map_types");

const sample = sampleKeys(ini);
const keys = table.map((k) => {
  const s = sample.get(k.name);
  if (!s) throw new Error(`${iniPath} does not list the key ${k.name}`);
  return { ...k, group: Object.keys(s.sections)[0], meaning: s.meaning, sections: s.sections };
});
for (const name of sample.keys())
  if (!table.some((k) => k.name === name)) throw new Error(`${iniPath} lists ${name}, which is no key`);

const template = readFileSync(templatePath, "utf8");
const parts = {
  "/*@GLUE@*/": glue,
  '"@WASM_BASE64@"': JSON.stringify(Buffer.from(wasm).toString("base64")),
  "/*@KEY_TABLE@*/ []": JSON.stringify(keys, null, 1),
  "/*@MAP_TYPE_TABLE@*/ []": JSON.stringify(mapTypes, null, 1),
};
let out = template;
for (const [mark, text] of Object.entries(parts)) {
  if (!out.includes(mark)) throw new Error(`${templatePath} has no ${mark}`);
  out = out.replace(mark, () => text);  // a function: "$" in the text stays as it is
}
writeFileSync(outPath, out);
// node reads a .js file as an ES module where the nearest package.json says
// so; the engine's folder gets one of its own.
writeFileSync(join(dirname(outPath), "package.json"), '{ "type": "module" }\n');
