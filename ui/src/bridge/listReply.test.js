import { describe, it, expect } from "vitest";
import { leadingEntries } from "./listReply.js";

// Entries whose texts hold every character that could be taken for the end of one.
const entries = [
  { id: 1, card: { name: "Fire // Ice", type_line: "Instant, Sorcery", tags: ["a]", "{b}"] } },
  { id: 2, card: { name: 'Say "Hi" \\ then , go', image: null } },
  { id: 3, card: { name: "Æther Vial", nested: [[1, [2]], { x: "}" }] } },
  { id: 4, card: { name: "Plain" } },
];
// The program's form: no white space, everything beyond ASCII escaped.
const wire = (value) => JSON.stringify({ ok: true, value }).replace(/[\u007f-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);

/** Pushes `text` in pieces of `size` characters; the entries given and after how many pieces. */
function read(text, count, size) {
  const reader = leadingEntries(count);
  const given = [];
  for (let at = 0, piece = 1; at < text.length; at += size, piece++) {
    const got = reader.push(text.slice(at, at + size));
    if (got) given.push({ got, piece });
  }
  return given;
}

describe("leading entries of a list reply", () => {
  it("gives the first entries once, wherever the pieces are cut", () => {
    const text = wire(entries);
    for (const size of [1, 2, 3, 7, 64, text.length]) {
      for (const count of [1, 2, 3]) {
        const given = read(text, count, size);
        expect(given.map((g) => g.got), `count ${count}, pieces of ${size}`).toEqual([entries.slice(0, count)]);
      }
    }
  });

  it("gives them as soon as their text is in, before the rest", () => {
    const text = wire(entries);
    const end = text.indexOf(',{"id":3');
    const [first] = read(text, 2, end + 1);
    expect(first).toEqual({ got: entries.slice(0, 2), piece: 1 });
  });

  const none = [
    ["a list of no more entries than asked for", wire(entries.slice(0, 2)), 2],
    ["an empty list", wire([]), 1],
    ["a failure", JSON.stringify({ ok: false, value: "database is locked" }), 1],
    ["a value that is no list", JSON.stringify({ ok: true, value: { a: [1, 2, 3] } }), 1],
    ["another layout", JSON.stringify({ value: entries, ok: true }), 1],
    ["white space", ' {"ok":true,"value":[1,2,3]}', 1],
  ];
  it.each(none)("gives none for %s", (_, text, count) => {
    expect(read(text, count, 1)).toEqual([]);
    expect(read(text, count, text.length)).toEqual([]);
  });
});
