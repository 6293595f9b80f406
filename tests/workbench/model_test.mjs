// The workbench's configuration model and page address, without a browser:
// rewriting one value keeps every other byte of a file, the selected map type
// is read as the reader reads it, the controls refuse what the reader would,
// and an address gives only values the controls accept.
//   node --test tests/workbench/model_test.mjs
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import {
  effectiveText,
  numberProblem,
  parseLine,
  sectionKeys,
  selectedMapType,
  setKey,
  splitComment,
  splitLines,
  textProblem,
} from "../../src/workbench/ini_text.js";
import { hashToState, stateToHash } from "../../src/workbench/url_state.js";

const sample = readFileSync(new URL("../../landloom.ini", import.meta.url), "utf8");
const quoted = new Set(["mapfile"]);

test("a changed key rewrites only its own line, keeping the comment column", () => {
  const text = effectiveText(sample, "Mountains", { lake_percentage: "5" }, quoted);
  const before = splitLines(sample);
  const after = splitLines(text);
  assert.equal(after.length, before.length);
  const changed = after.map((l, i) => [l, before[i]]).filter(([a, b]) => a !== b);
  // [map_type] switches from the sample's type to Mountains, and one key line changes.
  assert.equal(changed.length, 3);
  const at = after.indexOf("lake_percentage = 5                 # share of lake tiles, percent; 0 to 100");
  assert.ok(at > after.indexOf("[Mountains]") && at < after.indexOf("[Desert]"));
  assert.equal(before[at], "#lake_percentage = 10               # share of lake tiles, percent; 0 to 100");
  assert.equal(selectedMapType(after), "Mountains");
  assert.deepEqual(sectionKeys(after, "Desert"), sectionKeys(before, "Desert"));
});

test("the reader's sections: first of a name wins, a header without ']' ends a section", () => {
  const lines = splitLines("[map_type]\nmap_type = Desert\n[Desert]\nmap_size = 35\n[Desert]\nmap_size = 50\n");
  assert.equal(selectedMapType(lines), "Desert");
  assert.deepEqual(sectionKeys(lines, "Desert").map((k) => k.value), ["35"]);
  const broken = splitLines("[Desert]\nmap_size = 35\n[oops\nlake_dist = 1\n");
  assert.deepEqual(sectionKeys(broken, "Desert").map((k) => k.key), ["map_size"]);
});

test("keys are set where they stand, enabled from their commented line, or added", () => {
  const lines = splitLines("[Desert]\n# note\n#lake_dist = 1000    # gap\nmap_size = 35\n\n[Arctic]\n");
  assert.equal(setKey(lines, "Desert", "map_size", "70")[3], "map_size = 70");
  assert.equal(setKey(lines, "Desert", "lake_dist", "5")[2], "lake_dist = 5        # gap");
  const added = setKey(lines, "Desert", "glacier_percentage", "3");
  assert.equal(added[4], "glacier_percentage = 3");
  assert.equal(added[6], "[Arctic]");
  assert.deepEqual(setKey(["[map_type]", "map_type = Desert"], "Fjords", "map_size", "35").slice(-3), [
    "[Fjords]",
    "map_size = 35",
    "",
  ]);
});

test("lines are read as the reader reads them", () => {
  const cases = [
    ['mapfile = "my map.tavu map"   # name', { key: "mapfile", value: "my map.tavu map", active: true, comment: "name" }],
    ["#lake_dist = 1000 # least distance; 0 to 10000", { key: "lake_dist", value: "1000", active: false }],
    ["map_size=35#x", { key: "map_size", value: "35", active: true }],
    ["# a comment", null],
    ["", null],
  ];
  for (const [line, want] of cases) {
    const got = parseLine(line);
    if (want === null) assert.equal(got, null, line);
    else for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, `${line}: ${k}`);
  }
  assert.deepEqual(splitComment("least distance between lakes; 0 to 10000 (built-in default 1000)"), {
    meaning: "least distance between lakes",
    range: "0 to 10000",
    note: "built-in default 1000",
  });
  assert.deepEqual(splitComment("least distance around big islands; 100 to 10000 (required here; at least 2 * water_width + 200)"), {
    meaning: "least distance around big islands",
    range: "100 to 10000",
    note: "required here; at least 2 * water_width + 200",
  });
});

test("a control refuses what the reader refuses", () => {
  const cases = [
    ["35", ""],
    ["", "Expected numerical value"],
    ["-5", "Expected numerical value"],
    ["12abc", "Expected numerical value"],
    ["0x10", "Expected numerical value"],
    ["10001", '"lake_dist" must be between 0 and 10000'],
    ["4294967396", '"lake_dist" must be between 0 and 10000'],
  ];
  for (const [text, want] of cases) {
    const got = numberProblem(text, "lake_dist", 0, 10000);
    if (want === "") assert.equal(got, "", text);
    else assert.ok(got.startsWith(want), `${text}: ${got}`);
  }
  assert.equal(textProblem("my map.tavu map", "mapfile"), "");
  assert.notEqual(textProblem('a"b', "mapfile"), "");
  assert.notEqual(textProblem("", "mapfile"), "");
  assert.notEqual(textProblem("x".repeat(400), "mapfile"), "");
});

test("an address gives back its state and only what the controls accept", () => {
  const types = ["Mountains", "Desert"];
  const accepts = (type, key, value) => (key === "lake_dist" && /^[0-9]+$/.test(value) ? "" : `no ${key}`);
  const state = { type: "Mountains", size: 230, seed: 1234, changes: { lake_dist: "300" } };
  assert.deepEqual(hashToState(stateToHash(state), types, accepts), {
    state: { type: "Mountains", size: 230, seed: 1234, changes: { lake_dist: "300" } },
    dropped: [],
  });
  const hostile = "#type=<img src=x>&size=99&seed=70000&lake_dist=1;alert(1)&onload=1";
  const { state: got, dropped } = hashToState(hostile, types, accepts);
  assert.deepEqual(got, { changes: {} });
  assert.equal(dropped.length, 5);
  assert.deepEqual(hashToState("#" + "a".repeat(30000), types, accepts).state, { changes: {} });
});
