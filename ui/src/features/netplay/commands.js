// @ts-check
// Wrappers of the remote-play commands.
import { defineCommands } from "../../bridge/define.js";

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[], string>} the built-in relay address */
  netplayDefaultRelay: { name: "netplay_default_relay", args: [] },
};

export const { netplayDefaultRelay } = defineCommands(COMMANDS);
