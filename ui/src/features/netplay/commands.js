// @ts-check
// Wrappers of the remote-play commands.
import { defineCommands } from "../../bridge/define.js";

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */
/** @typedef {import("../../lib/boardState.js").PublicBoard} PublicBoard */

/** @typedef {{ from: string, text: string, system: boolean }} NetLogEntry */

/**
 * The session as the core reports it (netplay_status and "netplay://status").
 * @typedef {object} NetplayStatus
 * @property {"host" | "guest" | null} role
 * @property {"idle" | "listening" | "connecting" | "connected" | "disconnected"} status
 * @property {string | null} room_code
 * @property {string | null} address
 * @property {string} player
 * @property {string | null} peer_name
 * @property {string | null} peer_deck_name
 * @property {string | null} local_deck_name
 * @property {"lan" | "relay" | null} transport
 * @property {NetLogEntry[]} log
 * @property {PublicBoard | null} peer_board
 */

/** @typedef {{ room_code: string, address: string }} HostInfo */
/** @typedef {{ oracle_id: string, scryfall_id: string }} PrintingVariant */

export const COMMANDS = {
  /** @type {Command<[], string>} the built-in relay address */
  netplayDefaultRelay: { name: "netplay_default_relay", args: [] },
  /** @type {Command<[], NetplayStatus>} */
  netplayStatus: { name: "netplay_status", args: [] },
  /** @type {Command<[player: string, deckId?: number | null], HostInfo>} a table on this network */
  netplayHost: { name: "netplay_host", args: ["player", "deckId"], optional: ["deckId"] },
  /** @type {Command<[code: string, player: string, deckId?: number | null], null>} */
  netplayJoin: { name: "netplay_join", args: ["code", "player", "deckId"], optional: ["deckId"] },
  /** @type {Command<[player: string, deckId?: number | null], HostInfo>} a room on the relay */
  netplayHostRelay: { name: "netplay_host_relay", args: ["player", "deckId"], optional: ["deckId"] },
  /** @type {Command<[code: string, player: string, deckId?: number | null], null>} */
  netplayJoinRelay: { name: "netplay_join_relay", args: ["code", "player", "deckId"], optional: ["deckId"] },
  /** @type {Command<[text: string], null>} */
  netplayChat: { name: "netplay_chat", args: ["text"] },
  /** @type {Command<[board: PublicBoard], null>} */
  netplaySendBoard: { name: "netplay_send_board", args: ["board"] },
  /** @type {Command<[payload: string], null>} an opaque text for the peer's page ("netplay://signal") */
  netplaySignal: { name: "netplay_signal", args: ["payload"] },
  /** @type {Command<[], null>} */
  netplayDisconnect: { name: "netplay_disconnect", args: [] },
  /** @type {Command<[text: string, limit?: number | null], any[]>} scanned names, the chosen deck's printings first */
  netplayScanMatch: { name: "netplay_scan_match", args: ["text", "limit"], optional: ["limit"] },
  /** @type {Command<[deckId: number, perCard?: number | null], PrintingVariant[]>} */
  deckPrintingVariants: { name: "deck_printing_variants", args: ["deckId", "perCard"], optional: ["perCard"] },
};

export const {
  netplayDefaultRelay, netplayStatus, netplayHost, netplayJoin, netplayHostRelay, netplayJoinRelay, netplayChat,
  netplaySendBoard, netplaySignal, netplayDisconnect, netplayScanMatch, deckPrintingVariants,
} = defineCommands(COMMANDS);
