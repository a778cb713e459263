// @ts-check
// Wrappers of the card catalogue: search, card detail, sets and rarities,
// scanned-name matching, the picture cache, and a printing's price history
// (served by the collection room; the card detail is its main reader).
import { defineCommands } from "../../bridge/define.js";

/**
 * A printing with its card's fields. `power`, `toughness`, `loyalty`, `game`
 * and `attributes` are filled only by `get_card`.
 * @typedef {object} Card
 * @property {string} scryfall_id
 * @property {string} oracle_id
 * @property {string} name
 * @property {string | null} mana_cost
 * @property {number | null} cmc
 * @property {string | null} type_line
 * @property {string | null} oracle_text
 * @property {string | null} colors          JSON array text
 * @property {string | null} color_identity  JSON array text
 * @property {string | null} keywords        JSON array text
 * @property {string | null} legalities      JSON object text, format -> legality
 * @property {string | null} rarity
 * @property {string | null} set_code
 * @property {string | null} set_name
 * @property {string | null} collector_number
 * @property {string | null} image_small
 * @property {string | null} image_normal
 * @property {string | null} finishes        JSON array text
 * @property {number | null} usd             in the current price currency
 * @property {number | null} usd_foil
 * @property {number | null} eur
 * @property {string | null} power
 * @property {string | null} toughness
 * @property {string | null} loyalty
 * @property {string | null} game
 * @property {string | null} attributes      JSON object text
 */

/**
 * The one argument of `search_cards`; a key left out is no filter.
 * @typedef {object} CardSearchQuery
 * @property {string} [text]
 * @property {string[]} [colors]
 * @property {string} [rarity]
 * @property {string} [set_code]
 * @property {string} [format]
 * @property {number} [cmc_min]
 * @property {number} [cmc_max]
 * @property {string} [sort]
 * @property {number} [limit]
 * @property {number} [offset]
 */

/** @typedef {{ cards: Card[], total: number }} CardSearchPage */
/** @typedef {{ code: string, name: string, set_type: string | null, released_at: string | null, card_count: number | null }} CardSet */
/** @typedef {{ name: string, component: string, type_line: string | null, scryfall_id: string | null, image_small: string | null }} RelatedCard */
/** @typedef {{ published_at: string | null, comment: string }} Ruling */
/** @typedef {{ captured_at: string, usd: number | null, usd_foil: number | null }} PricePoint */

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[query: CardSearchQuery], CardSearchPage>} */
  searchCards: { name: "search_cards", args: ["query"] },
  /** @type {Command<[scryfallId: string], Card>} */
  getCard: { name: "get_card", args: ["scryfallId"] },
  /** @type {Command<[oracleId: string], Card[]>} */
  getPrintings: { name: "get_printings", args: ["oracleId"] },
  /** @type {Command<[oracleId: string], RelatedCard[]>} */
  relatedCards: { name: "related_cards", args: ["oracleId"] },
  /** @type {Command<[scryfallId: string], Ruling[]>} */
  cardRulings: { name: "card_rulings", args: ["scryfallId"] },
  /** @type {Command<[setCode: string, number: string], Card | null>} */
  findBySetNumber: { name: "find_by_set_number", args: ["setCode", "number"] },
  /** @type {Command<[], CardSet[]>} */
  listSets: { name: "list_sets", args: [] },
  /** @type {Command<[], string[]>} */
  listRarities: { name: "list_rarities", args: [] },
  /** @type {Command<[], Card>} */
  randomCard: { name: "random_card", args: [] },
  /** @type {Command<[text: string, limit?: number | null], Card[]>} */
  scanMatch: { name: "scan_match", args: ["text", "limit"], optional: ["limit"] },
  /** @type {Command<[scryfallId: string, size: "small" | "normal"], string>} the cached file's path */
  cacheImage: { name: "cache_image", args: ["scryfallId", "size"] },
  /** @type {Command<[scryfallId: string], PricePoint[]>} oldest first, US dollars */
  priceHistoryFor: { name: "price_history_for", args: ["scryfallId"] },
};

export const {
  searchCards, getCard, getPrintings, relatedCards, cardRulings, findBySetNumber, listSets, listRarities, randomCard,
  scanMatch, cacheImage, priceHistoryFor,
} = defineCommands(COMMANDS);
