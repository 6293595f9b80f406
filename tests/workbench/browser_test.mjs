// The workbench page in a real browser: the system's chromium, headless,
// driven through puppeteer-core (which downloads no browser).
//   node browser_test.mjs PAGE.html LANDLOOM LANDLOOM_PICK OUT_DIR REFERENCE.png [--update]
// Checks that the page opens from file:// with no console error and no
// request; that for every map type at two sizes, set through the controls,
// the saved map is byte for byte what landloom makes from the saved
// landloom.ini and seed; that a value out of range is refused at its control
// and a broken file shows the reader's message; that a configuration without
// a map shows its reason and a hint; that the fairest of seeds 1-200 is
// landloom-pick's; that a reload of the page address shows the same map; and
// that the map view matches a stored picture.
// --update writes the reference picture from this run instead of comparing.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromiumLaunchOptions } from "../viewer/browser/chromium.mjs";
import { comparePictures } from "../viewer/browser/pictures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
// puppeteer-core is installed once, beside landloom-view's page test.
const require = createRequire(join(here, "../viewer/browser/package.json"));
const puppeteer = require("puppeteer-core");

const [pagePath, landloom, pick, outDir, referencePath] = process.argv.slice(2, 7).map((p) => resolve(p));
const update = process.argv.includes("--update");
const VIEWPORT = { width: 1280, height: 800, deviceScaleFactor: 1 };
const CHANNEL_TOLERANCE = 40;
const PIXEL_SHARE = 0.01;
const TYPES = ["Navigation_required", "Hard_fight", "Micronesia", "Mountains", "Desert", "Arctic",
               "The_big_river", "Great_Plains", "Volcano_Islands", "Fjords"];
const SIZES = ["35", "100"];

const failures = [];
const check = (ok, message) => {
  if (!ok) failures.push(message);
};

const profile = mkdtempSync(join(tmpdir(), "landloom-chromium-"));
const downloads = join(outDir, "downloads");
rmSync(downloads, { recursive: true, force: true });
mkdirSync(downloads, { recursive: true });

// Runs native landloom as the page's command line says, in a folder of its own.
function nativeRun(ini, seed) {
  const dir = mkdtempSync(join(outDir, "native-"));
  writeFileSync(join(dir, "landloom.ini"), ini);
  const r = spawnSync(landloom, ["-g", "-a", "-i", "landloom.ini", `-${seed}`], { cwd: dir });
  const files = {};
  for (const name of readdirSync(dir)) files[name] = readFileSync(join(dir, name));
  rmSync(dir, { recursive: true, force: true });
  return { status: r.status, files };
}

let expectViolation = false;
const browser = await puppeteer.launch(chromiumLaunchOptions(profile, { defaultViewport: VIEWPORT }));
try {
  const open = async (url) => {
    const page = await browser.newPage();
    page.on("console", (m) => {
      if (m.type() !== "error") return;
      if (expectViolation && /Content Security Policy/.test(m.text())) return;
      failures.push(`console error: ${m.text()}`);
    });
    page.on("dialog", (d) => {
      failures.push(`a dialog opened: ${d.message()}`);
      d.dismiss();
    });
    page.on("pageerror", (e) => failures.push(`page error: ${e.message}`));
    page.on("request", (r) => {
      const u = r.url();
      if (!u.startsWith(pathToFileURL(pagePath).href) && !u.startsWith("blob:") && !u.startsWith("data:"))
        failures.push(`request for ${u}`);
    });
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.goto(url, { waitUntil: "load" });
    await settle(page);
    return page;
  };
  const settle = (page) =>
    page.waitForFunction(() => document.body.dataset.state === "done", { timeout: 60000, polling: 20 });
  const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
  // Saves through a button and returns the bytes of the downloaded file.
  const save = async (page, button, name) => {
    const path = join(downloads, name);
    rmSync(path, { force: true });
    await page.click(button);
    for (let i = 0; i < 200 && !(existsSync(path) && !existsSync(path + ".crdownload")); ++i)
      await new Promise((done) => setTimeout(done, 25));
    check(existsSync(path), `${button} saved no ${name}`);
    await new Promise((done) => setTimeout(done, 50));
    return existsSync(path) ? readFileSync(path) : Buffer.alloc(0);
  };
  const choose = async (page, name, value) => {
    await page.select(`select[name=${name}]`, value);
    await settle(page);
  };
  const type = async (page, name, value) => {
    const input = await page.$(`input[name=${name}]`);
    await input.click({ clickCount: 3 });
    await input.type(value);
    await settle(page);
  };

  const page = await open(pathToFileURL(pagePath).href);
  check((await page.evaluate(() => typeof window.landloomEngine.generate)) === "function",
        "window.landloomEngine.generate is missing");

  // Every map type at two sizes, set through the controls: the saved map is
  // what landloom makes from the saved configuration and seed.
  for (const mapType of TYPES) {
    await choose(page, "map_type", mapType);
    for (const size of SIZES) {
      await choose(page, "map_size", size);
      await type(page, "seed", "7");
      const ini = (await save(page, "#save-ini", "landloom.ini")).toString();
      const native = nativeRun(ini, 7);
      const shown = await text(page, "#caption");
      check(shown.includes(`${mapType} \u00b7 map size ${size} \u00b7 seed 7`), `caption "${shown}"`);
      if (native.status === 0) {
        const map = await save(page, "#save-map", "landloom.tavu map");
        check(map.equals(native.files["landloom.tavu map"]), `${mapType} size ${size}: the saved map differs from landloom's`);
      } else {
        const message = await text(page, "#outcome-message");
        check(message.includes(`status ${native.status}`), `${mapType} size ${size}: outcome "${message}", landloom ended ${native.status}`);
      }
    }
  }

  // A value out of range is refused at its control, and the run keeps the last good value.
  await choose(page, "map_type", "Mountains");
  await choose(page, "map_size", "35");
  await type(page, "lake_dist", "20000");
  const refused = await page.$eval("input[name=lake_dist]", (e) => ({
    invalid: e.getAttribute("aria-invalid"),
    why: document.getElementById(e.getAttribute("aria-describedby")).textContent,
  }));
  check(refused.invalid === "true" && refused.why.includes('"lake_dist" must be between 0 and 10000'),
        `lake_dist 20000: ${JSON.stringify(refused)}`);
  check(!(await save(page, "#save-ini", "landloom.ini")).toString().includes("lake_dist = 20000"),
        "a refused value reached the configuration");
  await type(page, "lake_dist", "300");

  // A broken file shows the reader's message, and the form keeps what it held.
  const broken = join(outDir, "broken.ini");
  writeFileSync(broken, "[map_type]\nmap_type = Desert\n\n[Desert]\nmap_sise = 35\n");
  const before = await page.$eval("select[name=map_type]", (e) => e.value);
  const input = await page.$("#load-file");
  await input.uploadFile(broken);
  await page.waitForFunction(() => document.getElementById("outcome-message").textContent.includes("not loaded"));
  const loadMessage = await text(page, "#outcome-message");
  check(loadMessage.includes('broken.ini, line 5') && loadMessage.includes('Identifier "map_sise" unknown'),
        `broken file: "${loadMessage}"`);
  check((await page.$eval("select[name=map_type]", (e) => e.value)) === before, "a broken file changed the form");

  // A run without a map: its reason, a hint, and a way on; a configuration
  // landloom stops before its first draw: the keys marked, and no way on.
  await choose(page, "map_type", "Mountains");
  await choose(page, "map_size", "35");
  await type(page, "seed", "1");
  const failed = await text(page, "#outcome-message");
  check(/No map for seed 1 \(status 19\): add_starting_positions: could place only \d+ starting positions/.test(failed),
        `aborting run: "${failed}"`);
  check((await text(page, "#outcome-hint")).startsWith("Hint: "), "no hint for an aborting run");
  check(!(await page.$eval("#try-next", (e) => e.hidden)), "no way to try the next seeds");
  await choose(page, "map_type", "Hard_fight");
  await type(page, "big_island_dist", "1500");
  await page.waitForFunction(() => !document.getElementById("cross-problems").hidden);
  const marked = await page.$eval("input[name=big_island_dist]", (e) => document.getElementById(e.getAttribute("aria-describedby")).textContent);
  check(marked.includes("big_island_dist at least 2200"), `big_island_dist 1500 is not marked: "${marked}"`);
  check(await page.$eval("#try-next", (e) => e.hidden), "a way to try the next seeds where every seed fails");
  await type(page, "big_island_dist", "2200");

  // The fairest of seeds 1-200 is landloom-pick's.
  await choose(page, "map_type", "Desert");
  await choose(page, "map_size", "35");
  const searchIni = (await save(page, "#save-ini", "landloom.ini")).toString();
  await page.click("#search-start");
  await page.waitForFunction(() => !document.getElementById("search-start").disabled &&
                                   document.getElementById("search-note").textContent.includes("seeds in"),
                             { timeout: 120000 });
  const best = await page.$$eval("#search-best tbody tr", (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  const pickDir = mkdtempSync(join(outDir, "pick-"));
  writeFileSync(join(pickDir, "landloom.ini"), searchIni);
  const picked = JSON.parse(execFileSync(pick, ["-i", "landloom.ini", "--seeds", "1-200", "--keep", "5", "--json"],
                                         { cwd: pickDir, stdio: ["ignore", "pipe", "ignore"] }).toString());
  rmSync(pickDir, { recursive: true, force: true });
  const pickBest = picked.kept.map((k) => [String(k.seed), String(k.fairness)]);
  check(JSON.stringify(best.map((r) => r.slice(0, 2))) === JSON.stringify(pickBest),
        `fairest of 1-200: page ${JSON.stringify(best)}, landloom-pick ${JSON.stringify(pickBest)}`);

  // Cancel stops a long search at once: its note says how far it came.
  await page.evaluate(() => {
    document.querySelector("#search-from").value = "0";
    document.querySelector("#search-to").value = "65535";
  });
  await page.click("#search-start");
  await page.waitForFunction(() => document.getElementById("search-progress").value > 0, { timeout: 60000 });
  const cancelledAt = Date.now();
  await page.click("#search-cancel");
  await page.waitForFunction(() => document.getElementById("search-note").textContent.includes("seeds in"),
                             { timeout: 60000 });
  const cancelNote = await text(page, "#search-note");
  check(/^cancelled: \d+ seeds/.test(cancelNote) && !cancelNote.includes("65536 seeds") && Date.now() - cancelledAt < 5000,
        `a cancelled search: "${cancelNote}" after ${Date.now() - cancelledAt} ms`);
  await page.evaluate(() => {
    document.querySelector("#search-from").value = "1";
    document.querySelector("#search-to").value = "200";
  });

  // A reload of the page address shows the same map, under the changed name.
  await type(page, "seed", best.length ? best[0][0] : "1");
  await type(page, "mapfile", "my map.tavu map");
  const address = page.url();
  check(address.includes("mapfile=my+map.tavu+map"), `the address ${address} lacks the changed key`);
  const first = await save(page, "#save-map", "my map.tavu map");
  const again = await open(address);
  check((await text(again, "#caption")) === (await text(page, "#caption")), "the reloaded address shows another caption");
  const second = await save(again, "#save-map", "my map.tavu map");
  check(first.length > 0 && first.equals(second), "the reloaded address shows another map");

  // The policy runs no script but the page's own: not one put into the page,
  // nor markup from a crafted address.
  const policy = await again.$eval("meta[http-equiv=Content-Security-Policy]", (m) => m.content);
  check(!policy.includes("unsafe-inline") && /script-src 'sha256-/.test(policy), `policy "${policy}"`);
  expectViolation = true;
  const injected = await again.evaluate(() => new Promise((done) => {
    const script = document.createElement("script");
    script.textContent = "window.injectedRan = true";
    document.head.append(script);
    setTimeout(() => done(window.injectedRan === true), 50);
  }));
  expectViolation = false;
  check(!injected, "a script put into the page ran");
  const hostile = await open(pathToFileURL(pagePath).href +
    "#type=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E&seed=1&mapfile=%22%3E%3Cscript%3Ealert(2)%3C%2Fscript%3E&x%3Cb%3E=1");
  const note = await text(hostile, "#source-note");
  check(note.includes("Not taken from the address") && (await hostile.$$("img")).length === 0 &&
        (await hostile.$$("b")).length === 0, `a crafted address: "${note}"`);
  check((await hostile.$eval("input[name=mapfile]", (e) => e.value)) === "landloom.tavu map",
        "a crafted address set a map file name with a double quote");
  await hostile.close();

  // The map view as it looks, against a stored picture.
  await choose(again, "map_type", "Desert");
  await choose(again, "map_size", "35");
  await type(again, "seed", "3");
  await new Promise((done) => setTimeout(done, 200));
  const picture = await (await again.$("#map-box")).screenshot({ type: "png" });
  writeFileSync(join(outDir, "workbench-actual.png"), picture);
  writeFileSync(join(outDir, "workbench-page.png"), await again.screenshot({ type: "png" }));
  if (update) {
    writeFileSync(referencePath, picture);
    console.log(`reference picture written: ${referencePath}`);
  } else {
    const reference = readFileSync(referencePath);
    const result = await comparePictures(browser, picture, reference, CHANNEL_TOLERANCE);
    if (result.size) check(false, `the map view is ${result.size} pixels of the reference`);
    else check(result.differing <= PIXEL_SHARE * result.total,
               `the map view differs from ${referencePath} in ${result.differing} of ${result.total} pixels`);
  }
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
if (failures.length) {
  for (const f of failures) console.error(`FAIL: ${f}`);
  process.exit(1);
}
console.log("workbench browser test: all checks passed");
