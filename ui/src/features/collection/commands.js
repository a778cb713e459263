// @ts-check
// Wrappers of the collection's commands.
import { defineCommands } from "../../bridge/define.js";

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[], Record<string, number>>} oracle id -> copies owned */
  ownedOracleQuantities: { name: "owned_oracle_quantities", args: [] },
};

export const { ownedOracleQuantities } = defineCommands(COMMANDS);
