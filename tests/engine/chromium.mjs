// A page with the engine, opened from file:// in the system's chromium
// (headless, driven by puppeteer-core from tests/viewer/browser, which
// downloads no browser).  Browsers load no module script file from file://,
// so the page holds the engine inlined in its own module script, as a page
// that ships it does, under a content security policy that allows that
// script alone; a Web Worker gets it from a blob.
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromiumLaunchOptions } from "../viewer/browser/chromium.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../viewer/browser/package.json"));

export async function puppeteer() {
  return (await import(pathToFileURL(require.resolve("puppeteer-core")).href)).default;
}

// The page: the engine and a line that hands its functions to the tests, in
// one module script; the worker's script is the same engine and a message
// handler that runs one generation.
function pageText(engineText) {
  const expose = "\nwindow.landloomEngine = { generate, check, score, pageData, keys, mapTypes, rank, hint, init };\n";
  // A classic worker script: the engine without its export keywords (module
  // workers from a blob are refused to pages opened from file://).
  const worker = `${engineText.replace(/^export /gm, "")}\nself.onmessage = async (e) => {
  const r = await generate(e.data);
  self.postMessage({ ...r, files: Object.fromEntries(Object.entries(r.files).map(([k, v]) => [k, Array.from(v)])) });
};\n`;
  const script = `
${engineText.replace(/<\/script/gi, "<\\/script")}
${expose}
window.workerSource = JSON.parse(document.getElementById("worker-source").textContent);
window.engineReady = true;
`;
  // The policy a page that ships the engine needs: its own script by hash,
  // WebAssembly compilation, a worker from a blob, and nothing else.
  const hash = createHash("sha256").update(script).digest("base64");
  const policy = `default-src 'none'; script-src 'sha256-${hash}' 'wasm-unsafe-eval'; worker-src blob:`;
  return `<!doctype html>
<html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${policy}">
<title>landloom engine</title></head><body>
<script type="application/json" id="worker-source">${JSON.stringify(worker).replace(/</g, "\\u003c")}</script>
<script type="module">${script}</script></body></html>`;
}

// Opens the page; `body(page)` runs the tests.  Fails on any request beyond
// the page itself and on any page error.
export async function withEnginePage(enginePath, body) {
  const dir = mkdtempSync(join(tmpdir(), "landloom-engine-chromium-"));
  const profile = join(dir, "profile");
  const pagePath = join(dir, "engine.html");
  writeFileSync(pagePath, pageText(readFileSync(enginePath, "utf8")));
  const browser = await (await puppeteer()).launch(chromiumLaunchOptions(profile));
  const problems = [];
  try {
    const page = await browser.newPage();
    const url = pathToFileURL(pagePath).href;
    page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
    page.on("console", (m) => { if (m.type() === "error") problems.push(`console error: ${m.text()}`); });
    page.on("request", (r) => { if (r.url() !== url && !r.url().startsWith("blob:")) problems.push(`request for ${r.url()}`); });
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => window.engineReady === true);
    return { result: await body(page), problems };
  } finally {
    await browser.close();
    rmSync(dir, { recursive: true, force: true });
  }
}
