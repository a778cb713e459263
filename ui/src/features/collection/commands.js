// @ts-check
// Wrappers of the collection commands the other pages use: the owned copies
// per card, adding one copy, and the imports of a dropped file or list.
import { defineCommands } from "../../bridge/define.js";

/** @typedef {{ total_rows: number, imported: number, unmatched: string[], skipped_zero_quantity: number }} CsvImportResult */
/** @typedef {{ imported: number, unmatched: string[] }} ListImportResult */

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[], Record<string, number>>} oracle id -> owned copies */
  ownedOracleQuantities: { name: "owned_oracle_quantities", args: [] },
  /** @type {Command<[scryfallId: string, quantity?: number | null], null>} */
  collectCard: { name: "collect_card", args: ["scryfallId", "quantity"], optional: ["quantity"] },
  /** @type {Command<[content: string], CsvImportResult>} */
  importCollectionCsvText: { name: "import_collection_csv_text", args: ["content"] },
  /** @type {Command<[text: string], ListImportResult>} */
  importCollectionList: { name: "import_collection_list", args: ["text"] },
};

export const { ownedOracleQuantities, collectCard, importCollectionCsvText, importCollectionList } =
  defineCommands(COMMANDS);
