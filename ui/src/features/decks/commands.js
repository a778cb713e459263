// @ts-check
// Wrappers of the decks room that other pages use: the deck list and adding a
// card to a deck.
import { defineCommands } from "../../bridge/define.js";

/**
 * @typedef {object} Deck
 * @property {number} id
 * @property {string} name
 * @property {string} format
 * @property {string | null} description
 * @property {string | null} color_identity
 * @property {string} game
 * @property {string | null} cover_image
 * @property {string} created_at
 * @property {string} updated_at
 */

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[], Deck[]>} the active game's decks, last updated first */
  listDecks: { name: "list_decks", args: [] },
  /** @type {Command<[deckId: number, scryfallId: string, category: string, delta: number], number>} */
  incrementDeckCard: { name: "increment_deck_card", args: ["deckId", "scryfallId", "category", "delta"] },
};

export const { listDecks, incrementDeckCard } = defineCommands(COMMANDS);
