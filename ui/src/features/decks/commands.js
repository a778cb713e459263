// @ts-check
// Wrappers of the deck and play-log commands: decks and their cards, labels,
// copies, codes, text lists, versions, covers, comparison, buildability, the
// optimisers, the tuning suggestions and combos, the import from a deck-site
// link, the high-impact card names, and the log of played games.
import { defineCommands } from "../../bridge/define.js";

/** @typedef {import("../catalog/commands.js").Card} Card */

/**
 * @typedef {object} Deck
 * @property {number} id
 * @property {string} name
 * @property {string} format
 * @property {string | null} description
 * @property {string | null} color_identity   JSON array text of colour letters
 * @property {string} game
 * @property {string | null} cover_image      absolute path of the copied cover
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
 * @typedef {object} DeckLegality
 * @property {string} format
 * @property {boolean} is_legal
 * @property {string[]} messages
 * @property {string[]} over_limit
 * @property {string[]} off_color
 */

/** @typedef {{ bracket: number, label: string, score: number, signals: string[] }} PowerEstimate */
/** @typedef {{ w: number, u: number, b: number, r: number, g: number, c: number }} ColorCounts */

/**
 * @typedef {object} DeckStats
 * @property {number} total_cards
 * @property {number} mainboard_cards
 * @property {number} land_count
 * @property {number} creature_count
 * @property {number} noncreature_count
 * @property {number} average_mana_value
 * @property {number[]} mana_curve
 * @property {ColorCounts} color_distribution
 * @property {Record<string, number>} ink_distribution
 * @property {string[]} color_identity
 * @property {number} estimated_value_usd
 * @property {DeckLegality} legality
 * @property {PowerEstimate} power
 */

/** @typedef {{ deck: Deck, entries: DeckCardEntry[], stats: DeckStats }} DeckDetail */
/** @typedef {{ name: string, format: string, description?: string | null }} NewDeck */
/** @typedef {{ deck_id: number, scryfall_id: string, category: string, quantity: number }} UpdateDeckCard */
/** @typedef {{ scryfall_id: string, category: string, quantity: number }} DeckCardInput */
/** @typedef {{ deck_id: number, imported: number, unmatched: string[] }} DeckImportResult */
/** @typedef {{ id: number, name: string, card_count: number, created_at: string }} DeckVersion */
/** @typedef {{ name: string, qty_a: number, qty_b: number }} ComparisonRow */
/**
 * @typedef {object} DeckComparison
 * @property {string} deck_a
 * @property {string} deck_b
 * @property {ComparisonRow[]} shared
 * @property {ComparisonRow[]} only_a
 * @property {ComparisonRow[]} only_b
 * @property {number} value_a
 * @property {number} value_b
 * @property {number} shared_value
 */
/** @typedef {{ name: string, needed: number, owned: number, missing: number, unit_usd: number, cost: number }} BuildabilityRow */
/**
 * @typedef {object} BuildabilityReport
 * @property {number} total_cards
 * @property {number} owned_cards
 * @property {number} buildable_pct
 * @property {number} missing_count
 * @property {number} missing_cost_usd
 * @property {BuildabilityRow[]} missing
 */
/** @typedef {{ swapped: number, value_before: number, value_after: number }} PrintingSwapResult */
/** @typedef {{ changed: boolean, total: number, counts: [string, number][] }} BasicLandPlan */
/** @typedef {{ name: string, format: string, list: string }} ImportedDeckList */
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
  /** @type {Command<[deck: NewDeck], Deck>} */
  createDeck: { name: "create_deck", args: ["deck"] },
  /** @type {Command<[deckId: number, name?: string | null, format?: string | null, description?: string | null], null>} */
  updateDeck: { name: "update_deck", args: ["deckId", "name", "format", "description"], optional: ["name", "format", "description"] },
  /** @type {Command<[deckId: number], null>} */
  deleteDeck: { name: "delete_deck", args: ["deckId"] },
  /** @type {Command<[deckId: number], DeckDetail>} */
  getDeck: { name: "get_deck", args: ["deckId"] },
  /** @type {Command<[entry: UpdateDeckCard], null>} */
  setDeckCard: { name: "set_deck_card", args: ["entry"] },
  /** @type {Command<[deckId: number, scryfallId: string, category: string, delta: number], number>} */
  incrementDeckCard: { name: "increment_deck_card", args: ["deckId", "scryfallId", "category", "delta"] },
  /** @type {Command<[deckId: number, scryfallId: string, fromCategory: string, toCategory: string], null>} */
  moveDeckCard: { name: "move_deck_card", args: ["deckId", "scryfallId", "fromCategory", "toCategory"] },
  /** @type {Command<[deckId: number, cards: DeckCardInput[]], null>} */
  replaceDeckCards: { name: "replace_deck_cards", args: ["deckId", "cards"] },
  /** @type {Command<[deckId: number, category: string, fromScryfallId: string, toScryfallId: string], null>} */
  setDeckCardPrinting: { name: "set_deck_card_printing", args: ["deckId", "category", "fromScryfallId", "toScryfallId"] },
  /** @type {Command<[deckId: number, scryfallId: string, category: string, customCategory?: string | null], null>} */
  setDeckCardCategory: {
    name: "set_deck_card_category",
    args: ["deckId", "scryfallId", "category", "customCategory"],
    optional: ["customCategory"],
  },
  /** @type {Command<[deckId: number], string[]>} */
  listDeckCategories: { name: "list_deck_categories", args: ["deckId"] },
  /** @type {Command<[deckId: number, scryfallId: string, category: string, tags: string[]], null>} */
  setDeckCardTags: { name: "set_deck_card_tags", args: ["deckId", "scryfallId", "category", "tags"] },
  /** @type {Command<[deckId: number], string[]>} */
  listDeckTags: { name: "list_deck_tags", args: ["deckId"] },
  /** @type {Command<[deckId: number], Deck>} */
  duplicateDeck: { name: "duplicate_deck", args: ["deckId"] },
  /** @type {Command<[deckId: number], string>} */
  exportDeckCode: { name: "export_deck_code", args: ["deckId"] },
  /** @type {Command<[code: string], DeckImportResult>} */
  importDeckCode: { name: "import_deck_code", args: ["code"] },
  /** @type {Command<[deckId: number, path: string, format?: "text" | "arena" | null], null>} */
  exportDeck: { name: "export_deck", args: ["deckId", "path", "format"], optional: ["format"] },
  /** @type {Command<[name: string, format: string, text: string], DeckImportResult>} */
  importDeck: { name: "import_deck", args: ["name", "format", "text"] },
  /** @type {Command<[deckId: number, name: string], number>} */
  saveDeckVersion: { name: "save_deck_version", args: ["deckId", "name"] },
  /** @type {Command<[deckId: number], DeckVersion[]>} */
  listDeckVersions: { name: "list_deck_versions", args: ["deckId"] },
  /** @type {Command<[versionId: number], null>} */
  restoreDeckVersion: { name: "restore_deck_version", args: ["versionId"] },
  /** @type {Command<[versionId: number], null>} */
  deleteDeckVersion: { name: "delete_deck_version", args: ["versionId"] },
  /** @type {Command<[deckId: number, sourcePath: string], string>} */
  setDeckCover: { name: "set_deck_cover", args: ["deckId", "sourcePath"] },
  /** @type {Command<[deckId: number], null>} */
  clearDeckCover: { name: "clear_deck_cover", args: ["deckId"] },
  /** @type {Command<[aId: number, bId: number], DeckComparison>} */
  compareDecks: { name: "compare_decks", args: ["aId", "bId"] },
  /** @type {Command<[deckId: number], BuildabilityReport>} */
  deckBuildability: { name: "deck_buildability", args: ["deckId"] },
  /** @type {Command<[deckId: number, criterion: string, limitToCollection?: boolean | null, requirePriced?: boolean | null], PrintingSwapResult>} */
  optimizeDeckPrintings: {
    name: "optimize_deck_printings",
    args: ["deckId", "criterion", "limitToCollection", "requirePriced"],
    optional: ["limitToCollection", "requirePriced"],
  },
  /** @type {Command<[deckId: number], BasicLandPlan>} */
  optimizeDeckBasics: { name: "optimize_deck_basics", args: ["deckId"] },
  /** @type {Command<[deckId: number, limit?: number | null], DeckSuggestions>} */
  deckSuggestions: { name: "deck_suggestions", args: ["deckId", "limit"], optional: ["limit"] },
  /** @type {Command<[deckId: number], ComboReport>} */
  findDeckCombos: { name: "find_deck_combos", args: ["deckId"] },
  /** @type {Command<[url: string], ImportedDeckList>} */
  fetchDeckFromUrl: { name: "fetch_deck_from_url", args: ["url"] },
  /** @type {Command<[], string[]>} */
  gameChangerNames: { name: "game_changer_names", args: [] },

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
  listDecks, createDeck, updateDeck, deleteDeck, getDeck, setDeckCard, incrementDeckCard, moveDeckCard,
  replaceDeckCards, setDeckCardPrinting, setDeckCardCategory, listDeckCategories, setDeckCardTags, listDeckTags,
  duplicateDeck, exportDeckCode, importDeckCode, exportDeck, importDeck, saveDeckVersion, listDeckVersions,
  restoreDeckVersion, deleteDeckVersion, setDeckCover, clearDeckCover, compareDecks, deckBuildability,
  optimizeDeckPrintings, optimizeDeckBasics, deckSuggestions, findDeckCombos, fetchDeckFromUrl, gameChangerNames,
  logGame, deleteGame, listGames, playStats,
} = defineCommands(COMMANDS);
