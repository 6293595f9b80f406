// The workbench's model of a configuration file: the text itself, read the way
// landloom's reader reads it, and rewritten one value at a time so that every
// comment, blank line and section the user wrote stays where it was.
//
// A file is split into lines; a section is the lines after a line that starts
// with '[' up to the next such line, and only the first section of a name
// counts (as in the reader).  Within a section an assignment line starts with
// the key in the first column; the sample also lists every key a map type
// reads as a commented line ("#lake_dist = 1000   # least distance ...; 0 to
// 10000"), which is where a key's default and meaning are read from.
//
// Worked example: setting lake_dist to 300 in [Mountains] of the sample turns
//   #lake_dist = 1000                  # least distance between lakes; 0 to 10000
// into
//   lake_dist = 300                    # least distance between lakes; 0 to 10000
// (the value column and the comment keep their place); a key the section does
// not list is added as a line of its own at the section's end.
//
// Nothing here checks a file: landloom's own reader (through the engine) does
// that.  These routines only find and replace lines.

/** The longest line the reader holds before its line feed. */
export const MAX_LINE = 397;

/** Largest number a key's text may hold: the reader keeps 32 bits. */
export const U32_MAX = 4294967295;

/** Splits a text into lines; line feeds end lines, carriage returns are dropped as the reader drops them. */
export function splitLines(text) {
  return text.split("\n");
}

/**
 * The sections of the lines: [{name, header, first, end}] with `header` the
 * index of the header line, `first` the first line of its content and `end`
 * one past its last line.  A repeated name is listed once, at its first place.
 */
export function findSections(lines) {
  const sections = [];
  const seen = new Set();
  let current = null;
  for (let i = 0; i < lines.length; ++i) {
    const line = lines[i].replace(/\r/g, "");
    if (!line.startsWith("[")) continue;
    if (current) current.end = i;
    current = null;
    const close = line.indexOf("]");
    if (close < 0) continue;
    const name = line.slice(1, close);
    if (seen.has(name)) continue;
    seen.add(name);
    current = { name, header: i, first: i + 1, end: lines.length };
    sections.push(current);
  }
  return sections;
}

const ASSIGNMENT = /^(#?)([^\s=#]+)([ \t]*=[ \t]*)("[^"\n]*"|[^\s#]*)(.*)$/;

/**
 * Reads one line of a section: {key, value, active, comment} for an
 * assignment ("key = value # comment") or a commented one ("#key = value");
 * null for anything else.  A quoted value is returned without its quotes.
 */
export function parseLine(rawLine) {
  const line = rawLine.replace(/\r/g, "");
  const m = ASSIGNMENT.exec(line);
  if (!m) return null;
  const active = m[1] === "";
  let value = m[4];
  const quoted = value.startsWith('"');
  if (quoted) value = value.slice(1, -1);
  const rest = m[5];
  const hash = rest.indexOf("#");
  const comment = hash >= 0 ? rest.slice(hash + 1).trim() : "";
  return { key: m[2], value, quoted, active, comment };
}

/**
 * The comment of a sample line split into its parts:
 *   "least distance between lakes; 0 to 10000 (built-in default 1000)"
 * gives {meaning: "least distance between lakes", range: "0 to 10000", note: "built-in default 1000"}.
 */
export function splitComment(comment) {
  let text = comment.trim();
  let note = "";
  const remark = /\(([^()]*)\)\s*$/.exec(text);
  if (remark) {
    note = remark[1].trim();
    text = text.slice(0, remark.index).trim();
  }
  const semicolon = text.lastIndexOf(";");
  const meaning = (semicolon >= 0 ? text.slice(0, semicolon) : text).trim();
  const range = semicolon >= 0 ? text.slice(semicolon + 1).trim() : "";
  return { meaning, range, note };
}

/** The lines of section `name` (by reference into `lines`), or null. */
export function sectionOf(lines, name) {
  return findSections(lines).find((s) => s.name === name) || null;
}

/**
 * Every key line of a section, in file order:
 * [{key, value, quoted, active, comment, line}].
 */
export function sectionKeys(lines, name) {
  const section = sectionOf(lines, name);
  if (!section) return [];
  const keys = [];
  for (let i = section.first; i < section.end; ++i) {
    const parsed = parseLine(lines[i]);
    if (parsed) keys.push({ ...parsed, line: i });
  }
  return keys;
}

/** The map type the [map_type] section selects (its first active map_type line), or "". */
export function selectedMapType(lines) {
  const active = sectionKeys(lines, "map_type").find((k) => k.active && k.key === "map_type");
  return active ? active.value : "";
}

/** The active value of `key` in section `name`, or undefined. */
export function activeValue(lines, name, key) {
  const line = sectionKeys(lines, name).find((k) => k.active && k.key === key);
  return line ? line.value : undefined;
}

// Rewrites one line so that it sets `key` to `text`, keeping the column of the
// comment where the line has room for it.
function rewriteLine(rawLine, key, text) {
  const parsed = parseLine(rawLine);
  const m = ASSIGNMENT.exec(rawLine.replace(/\r/g, ""));
  if (!parsed || !m) return `${key} = ${text}`;
  const rest = m[5];
  const hash = rest.indexOf("#");
  const oldHead = m[1] + m[2] + m[3] + m[4];
  const newHead = key + m[3] + text;
  if (hash < 0) return newHead;
  const commentColumn = oldHead.length + hash;
  const pad = Math.max(1, commentColumn - newHead.length);
  return newHead + " ".repeat(pad) + rest.slice(hash);
}

/** The text a key's value is written as: strings in double quotes, numbers as they are. */
export function valueText(value, quoted) {
  return quoted ? `"${value}"` : String(value);
}

/**
 * Returns new lines with `key` set to `text` (already in file form) in
 * section `name`: the active line is rewritten, else the first commented line
 * of the key is enabled, else a line is added at the end of the section
 * (before its trailing blank lines).  A missing section is added at the end.
 */
export function setKey(lines, name, key, text) {
  const out = lines.slice();
  const section = sectionOf(out, name);
  if (!section) {
    if (out.length && out[out.length - 1] !== "") out.push("");
    out.push(`[${name}]`, `${key} = ${text}`, "");
    return out;
  }
  const keys = sectionKeys(out, name).filter((k) => k.key === key);
  const target = keys.find((k) => k.active) || keys[0];
  if (target) {
    out[target.line] = rewriteLine(out[target.line], key, text);
    return out;
  }
  let at = section.end;
  while (at > section.first && out[at - 1].trim() === "") --at;
  out.splice(at, 0, `${key} = ${text}`);
  return out;
}

/**
 * Returns new lines where [map_type] selects `type`: other active map_type
 * lines are commented out, the type's commented line is enabled (or its line
 * added).
 */
export function selectMapType(lines, type) {
  let out = lines.slice();
  const keys = sectionKeys(out, "map_type").filter((k) => k.key === "map_type");
  let enabled = false;
  for (const k of keys) {
    if (k.value === type && !enabled) {
      out[k.line] = rewriteLine(out[k.line], "map_type", type);
      enabled = true;
    } else if (k.active) {
      out[k.line] = "#" + out[k.line];
    }
  }
  if (!enabled) out = setKey(out, "map_type", "map_type", type);
  return out;
}

/** Joins lines back into a text. */
export function joinLines(lines) {
  return lines.join("\n");
}

/**
 * The configuration a run reads: `base` (the sample, a preset or a loaded
 * file) with `type` selected and every key of `changes` ({key: value}) set in
 * the type's section.  `quotedKeys` names the keys whose values are text.
 */
export function effectiveText(base, type, changes, quotedKeys) {
  let lines = selectMapType(splitLines(base), type);
  for (const [key, value] of Object.entries(changes)) {
    lines = setKey(lines, type, key, valueText(value, quotedKeys.has(key)));
  }
  return joinLines(lines);
}

/**
 * Checks a number typed at a key's control by the reader's rule: digits only
 * (the reader takes the leading digits and needs at least one), within the
 * key's range.  Returns "" when accepted, else the reason in the reader's words.
 */
export function numberProblem(text, key, min, max) {
  const t = String(text).trim();
  if (t === "" || !/^[0-9]+$/.test(t)) return `Expected numerical value, found: ${t === "" ? "nothing" : t}`;
  if (t.length > 10 || Number(t) > U32_MAX) return `"${key}" must be between ${min} and ${max} (landloom keeps 32 bits of a number)`;
  const n = Number(t);
  if (n < min || n > max) return `"${key}" must be between ${min} and ${max}`;
  return "";
}

/** Checks a text value (the map file name): it must fit between double quotes on one line. */
export function textProblem(text, key) {
  if (text === "") return `${key}: no string found (a name is needed)`;
  if (/["\n\r]/.test(text)) return `${key}: a name may not hold a double quote or a line break`;
  if (key.length + text.length + 5 > MAX_LINE) return `${key}: line longer than ${MAX_LINE} characters`;
  return "";
}
