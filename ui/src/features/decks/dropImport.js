// What a drop onto the window is: a deck-site link, a deck list, or a file.

const ARCHIDEKT = /^https?:\/\/([a-z0-9-]+\.)*archidekt\.com\/decks\/\d+/i;
const MOXFIELD = /^https?:\/\/([a-z0-9-]+\.)*moxfield\.com\/decks\/[A-Za-z0-9_-]+/i;

// A web address of an Archidekt or Moxfield deck, on one line: text with a
// line break anywhere, even only after the address, is a list.
export function isDeckLink(text) {
  if (typeof text !== "string" || /[\r\n]/.test(text)) return false;
  const t = text.trim();
  return ARCHIDEKT.test(t) || MOXFIELD.test(t);
}

export const isCsvName = (name) => /\.csv$/i.test(String(name ?? ""));

// The suggested deck name of a dropped file: its name without the last extension.
export function deckNameOfFile(name) {
  const base = String(name ?? "").replace(/\.[^./\\]*$/, "");
  return base.trim() === "" ? "Imported deck" : base;
}

export const nonBlankLines = (text) => String(text ?? "").split("\n").filter((l) => l.trim() !== "").length;
