// @ts-check
// The solitaire table's rules on top of the board functions: dealing a deck,
// drawing, mulligans, turns and the areas the battlefield is shown in. Pure:
// every function returns new values.
import { emptyBoard, moveCard, shuffle, untapAll } from "../../../lib/boardState.js";
import { MAX_TABLE_COPIES, entryCopies } from "../copies.js";

/** @typedef {import("../../../lib/boardState.js").Board} Board */
/** @typedef {import("../../../lib/boardState.js").BoardCard} BoardCard */

export const OPENING_HAND = 7;

const COMMANDER_STYLE = ["commander", "brawl", "paupercommander", "oathbreaker"];

/** @param {string | null | undefined} format */
export function isCommanderStyle(format) {
  return COMMANDER_STYLE.includes(String(format ?? "").toLowerCase());
}

/** @param {string | null | undefined} format */
export function startingLife(format) {
  return isCommanderStyle(format) ? 40 : 20;
}

/**
 * Card uids "c0", "c1", … for the life of one table; never reused.
 * @returns {() => string}
 */
export function uidSource() {
  let next = 0;
  return () => `c${next++}`;
}

/**
 * A fresh game from the deck's entries: one board card per copy, commanders in
 * the command zone, the mainboard shuffled into the library with the opening
 * hand drawn from its top. Every other category stays off the table. At most
 * MAX_TABLE_COPIES copies in all are dealt, in entry order.
 * @param {{ category: string, quantity: number, card: any }[]} entries
 * @param {() => string} nextUid
 * @param {() => number} [random]
 * @returns {Board}
 */
export function dealDeck(entries, nextUid, random) {
  /** @type {BoardCard[]} */
  const command = [];
  /** @type {BoardCard[]} */
  const library = [];
  for (const entry of entries ?? []) {
    const into = entry.category === "commander" ? command : entry.category === "mainboard" ? library : null;
    if (!into) continue;
    const copies = Math.min(entryCopies(entry.quantity), MAX_TABLE_COPIES - command.length - library.length);
    for (let i = 0; i < copies; i++) {
      into.push({
        uid: nextUid(),
        id: entry.card.scryfall_id,
        name: entry.card.name,
        card: entry.card,
        tapped: false,
        faceDown: false,
        counters: 0,
      });
    }
  }
  const shuffled = shuffle(library, random);
  return { ...emptyBoard(), hand: shuffled.slice(0, OPENING_HAND), library: shuffled.slice(OPENING_HAND), command };
}

/**
 * The top `count` library cards to the end of the hand.
 * @param {Board} board
 * @param {number} [count]
 * @returns {{ board: Board, drawn: number }}
 */
export function drawCards(board, count = 1) {
  const drawn = board.library.slice(0, count);
  if (drawn.length === 0) return { board, drawn: 0 };
  return { board: { ...board, library: board.library.slice(drawn.length), hand: [...board.hand, ...drawn] }, drawn: drawn.length };
}

/**
 * Untap, then draw one.
 * @param {Board} board
 */
export function nextTurn(board) {
  return drawCards(untapAll(board), 1);
}

/**
 * Library and hand shuffled together; a new opening hand from the top.
 * @param {Board} board
 * @param {() => number} [random]
 * @returns {Board}
 */
export function mulligan(board, random) {
  const all = shuffle([...board.library, ...board.hand], random);
  return { ...board, hand: all.slice(0, OPENING_HAND), library: all.slice(OPENING_HAND) };
}

/**
 * @param {Board} board
 * @param {() => number} [random]
 * @returns {Board}
 */
export function shuffleLibrary(board, random) {
  return { ...board, library: shuffle(board.library, random) };
}

/**
 * The top library card to the graveyard; unchanged on an empty library.
 * @param {Board} board
 */
export function millTop(board) {
  const top = board.library[0];
  return top ? moveCard(board, top.uid, "library", "graveyard") : board;
}

/**
 * @param {string} typeLine
 * @param {string} word
 */
function hasWord(typeLine, word) {
  return new RegExp(`\\b${word}\\b`, "i").test(typeLine);
}

/**
 * Where a battlefield card is shown: "lands", "permanents" (non-creature
 * artifacts and enchantments) or "battlefield" (everything else).
 * @param {BoardCard} card
 * @returns {"lands" | "permanents" | "battlefield"}
 */
export function battlefieldArea(card) {
  const type = card.card?.type_line ?? "";
  if (hasWord(type, "land")) return "lands";
  if (!hasWord(type, "creature") && (hasWord(type, "artifact") || hasWord(type, "enchantment"))) return "permanents";
  return "battlefield";
}

/**
 * The life field's text as a whole number in base 10, or null when it is none.
 * @param {string} text
 */
export function parseLife(text) {
  const trimmed = String(text).trim();
  return /^[+-]?\d+$/.test(trimmed) ? Number.parseInt(trimmed, 10) : null;
}

/**
 * The library cards whose names contain the search, in library order.
 * @param {BoardCard[]} library
 * @param {string} search
 */
export function searchLibrary(library, search) {
  const needle = search.trim().toLowerCase();
  return needle === "" ? library : library.filter((c) => c.name.toLowerCase().includes(needle));
}
