// The golden cases as tools/golden.sh runs them: a case line is
// "<name> <map type> <map size> <seed> [key=value ...]", its configuration the
// map type's section of the sample at that size (tools/config-for.sh) with
// the keys given replacing the section's own lines.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";

export function readCases(path) {
  return readFileSync(path, "utf8").split("\n").filter((l) => l.trim() && !l.startsWith("#")).map((line) => {
    const [name, type, size, seed, ...keys] = line.trim().split(/\s+/);
    return { name, type, size: Number(size), seed: Number(seed), keys };
  });
}

export function caseConfig(sourceDir, c) {
  let text = execFileSync(join(sourceDir, "tools/config-for.sh"), [join(sourceDir, "landloom.ini"), c.type, String(c.size)],
    { encoding: "utf8" });
  if (c.keys.length) {
    const names = c.keys.map((kv) => kv.slice(0, kv.indexOf("=")));
    const dropped = new RegExp(`^(${names.join("|")})[ \\t]*=`);
    text = text.split("\n").filter((l) => !dropped.test(l)).join("\n");
    for (const kv of c.keys) text += `${kv.slice(0, kv.indexOf("="))} = ${kv.slice(kv.indexOf("=") + 1)}\n`;
  }
  return text;
}

// The run log without the time stamps of its time-stamped lines.
export function maskStamps(log) {
  return log.replace(/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: /gm, "");
}
