// @ts-check
// Wrappers of the decks and play-log commands: deck records and editing,
// tuning, sharing, versions, and the log of played games.
import { defineCommands } from "../../bridge/define.js";

/** @typedef {import("../catalog/commands.js").Card} Card */

/**
 * @typedef {object} Deck
 * @property {number} id
 * @property {string} name
 * @property {string} format
 * @property {string | null} description
 * @property {string | null} color_identity  JSON array text
 * @property {string} game
 * @property {string | null} cover_image
 * @property {string} created_at
 * @property {string} updated_at
 */

/**
 * @typedef {object} DeckCardEntry
 * @property {number} id
 * @property {string} category
 * @property {number} quantity
 * @property {string | null} custom_category
 * @property {string[]} tags
 * @property {Card} card
 */

/**
 * The parts of the deck statistics the tuning and sharing tools read.
 * @typedef {object} DeckStats
 * @property {number} total_cards
 * @property {number} average_mana_value
 * @property {number} estimated_value_usd  in the price currency
 * @property {string[]} color_identity
 */

/** @typedef {{ deck: Deck, entries: DeckCardEntry[], stats: DeckStats }} DeckDetail */
/** @typedef {{ role: string, cards: Card[] }} SuggestionGroup */
/** @typedef {{ color_identity: string[], groups: SuggestionGroup[] }} DeckSuggestions */
/**
 * @typedef {object} Combo
 * @property {string} id
 * @property {string[]} cards
 * @property {string[]} produces
 * @property {string} description
 * @property {string} mana_needed
 * @property {string[]} missing
 */
/** @typedef {{ included: Combo[], almost: Combo[] }} ComboReport */
/** @typedef {{ swapped: number, value_before: number, value_after: number }} PrintingSwapResult */
/** @typedef {{ changed: boolean, total: number, counts: [string, number][] }} BasicLandPlan */
/** @typedef {{ id: number, name: string, card_count: number, created_at: string }} DeckVersion */
/** @typedef {{ deck_id: number, scryfall_id: string, category: string, quantity: number }} DeckCardUpdate */

/**
 * @typedef {object} NewGame
 * @property {number} deck_id
 * @property {string} result
 * @property {number | null} pod_size
 * @property {string | null} opponents
 * @property {string | null} notes
 */
/**
 * @typedef {object} GameRecord
 * @property {number} id
 * @property {number} deck_id
 * @property {string} deck_name
 * @property {string} result
 * @property {string | null} opponents
 * @property {number} pod_size
 * @property {string | null} notes
 * @property {string} played_at
 */
/**
 * @typedef {object} DeckPlayRecord
 * @property {number} deck_id
 * @property {string} deck_name
 * @property {string} format
 * @property {number} games
 * @property {number} wins
 * @property {number} losses
 * @property {number} draws
 * @property {number} win_rate
 */
/**
 * @typedef {object} PlayStats
 * @property {number} total_games
 * @property {number} total_wins
 * @property {number} total_losses
 * @property {number} total_draws
 * @property {number} overall_win_rate
 * @property {DeckPlayRecord[]} records
 * @property {GameRecord[]} recent
 */

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[], Deck[]>} the active game's decks, last updated first */
  listDecks: { name: "list_decks", args: [] },
  /** @type {Command<[deckId: number], DeckDetail>} */
  getDeck: { name: "get_deck", args: ["deckId"] },
  /** @type {Command<[deckId: number, name?: string | null, format?: string | null, description?: string | null], Deck>} */
  updateDeck: { name: "update_deck", args: ["deckId", "name", "format", "description"], optional: ["name", "format", "description"] },
  /** @type {Command<[entry: DeckCardUpdate], null>} */
  setDeckCard: { name: "set_deck_card", args: ["entry"] },
  /** @type {Command<[deckId: number, scryfallId: string, category: string, delta: number], number>} */
  incrementDeckCard: { name: "increment_deck_card", args: ["deckId", "scryfallId", "category", "delta"] },

  /** @type {Command<[deckId: number, limit?: number | null], DeckSuggestions>} */
  deckSuggestions: { name: "deck_suggestions", args: ["deckId", "limit"], optional: ["limit"] },
  /** @type {Command<[deckId: number], ComboReport>} */
  findDeckCombos: { name: "find_deck_combos", args: ["deckId"] },
  /** @type {Command<[deckId: number, criterion: string, limitToCollection: boolean, requirePriced: boolean], PrintingSwapResult>} */
  optimizeDeckPrintings: { name: "optimize_deck_printings", args: ["deckId", "criterion", "limitToCollection", "requirePriced"] },
  /** @type {Command<[deckId: number], BasicLandPlan>} */
  optimizeDeckBasics: { name: "optimize_deck_basics", args: ["deckId"] },

  /** @type {Command<[deckId: number], DeckVersion[]>} newest first */
  listDeckVersions: { name: "list_deck_versions", args: ["deckId"] },
  /** @type {Command<[deckId: number, name: string], DeckVersion>} */
  saveDeckVersion: { name: "save_deck_version", args: ["deckId", "name"] },
  /** @type {Command<[versionId: number], null>} */
  restoreDeckVersion: { name: "restore_deck_version", args: ["versionId"] },
  /** @type {Command<[versionId: number], null>} */
  deleteDeckVersion: { name: "delete_deck_version", args: ["versionId"] },

  // Served with the deck text files; until then the call fails with the
  // core's "not found" text, shown as an error toast.
  /** @type {Command<[deckId: number, path: string, format?: "text" | "arena" | null], null>} */
  exportDeck: { name: "export_deck", args: ["deckId", "path", "format"], optional: ["format"], pending: true },
  /** @type {Command<[deckId: number], string>} the "TMDECK1:" code */
  exportDeckCode: { name: "export_deck_code", args: ["deckId"] },

  /** @type {Command<[game: NewGame], number>} the new game's id */
  logGame: { name: "log_game", args: ["game"] },
  /** @type {Command<[id: number], null>} */
  deleteGame: { name: "delete_game", args: ["id"] },
  /** @type {Command<[deckId?: number | null, limit?: number | null], GameRecord[]>} */
  listGames: { name: "list_games", args: ["deckId", "limit"], optional: ["deckId", "limit"] },
  /** @type {Command<[], PlayStats>} */
  playStats: { name: "play_stats", args: [] },
};

export const {
  listDecks, getDeck, updateDeck, setDeckCard, incrementDeckCard, deckSuggestions, findDeckCombos, optimizeDeckPrintings, optimizeDeckBasics,
  listDeckVersions, saveDeckVersion, restoreDeckVersion, deleteDeckVersion, exportDeck, exportDeckCode, logGame, deleteGame,
  listGames, playStats,
} = defineCommands(COMMANDS);
