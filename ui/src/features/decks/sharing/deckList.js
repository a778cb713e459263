// @ts-check
// Deck lists for leaving the program: the clipboard list, the proxy sheet's
// copies and the default names of exported files.
import { MAX_TABLE_COPIES, entryCopies } from "../copies.js";

// The clipboard list's category order; a category outside it comes first.
const LIST_ORDER = ["commander", "companion", "mainboard", "extra", "sideboard", "maybeboard", "token"];

/** @typedef {{ category: string, quantity: number, card: { name: string, image_small?: string | null, image_normal?: string | null, scryfall_id?: string } }} ListEntry */

/** @param {string} category */
const rank = (category) => LIST_ORDER.indexOf(category);

/**
 * The deck as text that deck-building sites read: a "// CATEGORY" line before
 * each category, then "{quantity} {name}" lines in the entries' own order.
 * The mainboard goes without its header when it comes first; after another
 * category it keeps it, or a reader would file it under that category.
 * @param {ListEntry[]} entries
 */
export function deckListText(entries) {
  const categories = [...new Set((entries ?? []).map((e) => e.category))];
  categories.sort((a, b) => rank(a) - rank(b));
  const lines = [];
  for (const category of categories) {
    if (category !== "mainboard" || lines.length > 0) lines.push(`// ${category.toUpperCase()}`);
    for (const e of entries) if (e.category === category) lines.push(`${e.quantity} ${e.card.name}`);
  }
  return lines.join("\n").trim();
}

const onSheet = (/** @type {ListEntry} */ e) => e.category === "mainboard" || e.category === "commander";

/**
 * One sheet card per copy of every main-deck entry, in entry order, at most MAX_TABLE_COPIES in all.
 * @param {ListEntry[]} entries
 */
export function proxyCopies(entries) {
  const out = [];
  for (const e of entries ?? []) {
    if (!onSheet(e)) continue;
    const copies = Math.min(entryCopies(e.quantity), MAX_TABLE_COPIES - out.length);
    for (let i = 0; i < copies; i++) {
      out.push({ key: `${e.card.scryfall_id ?? e.card.name}-${e.category}-${i}`, name: e.card.name, card: e.card, image: e.card.image_normal || e.card.image_small || null });
    }
  }
  return out;
}

/**
 * The copies the main deck asks for on the sheet, before the sheet's bound.
 * @param {ListEntry[]} entries
 */
export const proxyCopiesWanted = (entries) => (entries ?? []).reduce((sum, e) => sum + (onSheet(e) ? entryCopies(e.quantity) : 0), 0);

/** @param {string} deckName @param {"text" | "arena"} format */
export const exportFileName = (deckName, format) => (format === "arena" ? `${deckName}-arena.txt` : `${deckName}.txt`);
