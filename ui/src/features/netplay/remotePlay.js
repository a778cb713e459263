// @ts-check
// The remote table's rules apart from the screen: formats, status labels, the
// remembered choices, dice, what a peer's card may show, the camera's
// two-frame confirmation, the picture index's card list and the table
// camera's signals and servers. Pure, apart from the local-storage helpers.
import { counted } from "../../lib/format.js";
import { isKnownPrintingId } from "../../lib/cardIds.js";
import { readStored, writeStored } from "../../lib/storage.js";

export const FORMATS = [
  { id: "commander", label: "Commander (40)", life: 40 },
  { id: "brawl", label: "Brawl (30)", life: 30 },
  { id: "standard", label: "Standard (20)", life: 20 },
];

/** @param {string} format */
export function startingLifeFor(format) {
  return FORMATS.find((f) => f.id === format)?.life ?? 40;
}

const STATUS = {
  idle: { tone: "default", label: "Not connected" },
  listening: { tone: "warn", label: "Waiting for a player…" },
  connecting: { tone: "warn", label: "Connecting…" },
  connected: { tone: "good", label: "Connected" },
  disconnected: { tone: "bad", label: "Disconnected" },
};

/** @param {string | null | undefined} status */
export const statusView = (status) => STATUS[status ?? "idle"] ?? STATUS.idle;

/** @param {string | null | undefined} status */
export const isActive = (status) => status === "listening" || status === "connecting" || status === "connected";

// ---- remembered choices ----

export const PREF_KEYS = { player: "tm_player_name", deck: "tm_netplay_deck", mode: "tm_netplay_mode", format: "tm_play_format" };

/** The choices of the last visit, each checked; anything unknown gives the default. */
export function readPrefs() {
  const deck = Number(readStored(PREF_KEYS.deck));
  const mode = readStored(PREF_KEYS.mode);
  const format = readStored(PREF_KEYS.format);
  return {
    player: readStored(PREF_KEYS.player) ?? "Player",
    deckId: Number.isInteger(deck) && deck > 0 ? deck : null,
    mode: mode === "lan" || mode === "internet" ? mode : "internet",
    format: FORMATS.some((f) => f.id === format) ? format : "commander",
  };
}

/** @param {keyof typeof PREF_KEYS} key @param {string | number | null} value */
export function writePref(key, value) {
  writeStored(PREF_KEYS[key], value == null ? "" : String(value));
}

/**
 * The deck choice once the list is known: a deck not in it (another game's) is dropped.
 * @param {number | null} deckId
 * @param {{ id: number }[]} decks
 */
export const keptDeck = (deckId, decks) => (deckId != null && decks.some((d) => d.id === deckId) ? deckId : null);

// ---- dice ----

/** @param {number} sides @param {() => number} [random] */
export function rollDie(sides, random = Math.random) {
  return `rolled a d${sides}: ${1 + Math.floor(random() * sides)}`;
}

/** @param {() => number} [random] */
export function flipCoin(random = Math.random) {
  return `flipped ${random() < 0.5 ? "heads" : "tails"}`;
}

// ---- the other player's cards ----

/**
 * What one card of the peer's public board shows. The peer chooses every
 * value: only an id of the catalogue's own shape may reach the picture
 * lookup; anything else shows the name on a placeholder.
 * @param {any} card
 */
export function peerCard(card) {
  const faceDown = card?.face_down === true;
  const name = faceDown ? "Face-down card" : typeof card?.name === "string" ? card.name : "";
  const id = !faceDown && isKnownPrintingId(card?.id) ? card.id : "";
  const tapped = card?.tapped === true;
  const counters = Number.isInteger(card?.counters) ? card.counters : 0;
  return { id, name, faceDown, tapped, counters, title: tapped ? `${name} (tapped)` : name };
}


// ---- camera auto-add ----

export const CONFIRM_FRAMES = 2;
export const NO_PENDING = { name: "", count: 0 };

/**
 * One scan result through the confirmation: a card is added once its name
 * was the first match of two frames in a row, and never twice in a row.
 * @param {{ name: string, count: number }} pending
 * @param {string} lastAdded
 * @param {{ matches?: any[], tapped?: boolean }} result
 * @returns {{ pending: { name: string, count: number }, add: { card: any, tapped: boolean } | null }}
 */
export function confirmScan(pending, lastAdded, result) {
  const candidate = result?.matches?.[0];
  if (!candidate || candidate.name === lastAdded) return { pending: NO_PENDING, add: null };
  const next = candidate.name === pending.name ? { name: pending.name, count: pending.count + 1 } : { name: candidate.name, count: 1 };
  if (next.count >= CONFIRM_FRAMES) return { pending: NO_PENDING, add: { card: candidate, tapped: Boolean(result.tapped) } };
  return { pending: next, add: null };
}

/** @param {{ name: string, count: number }} pending */
export const confirmingText = (pending) =>
  `Confirming: ${pending.name} (${pending.count}/${CONFIRM_FRAMES}) — hold the card steady…`;

/**
 * The line about the last frame read.
 * @param {{ text: string, confidence: number, matches: any[], diag?: any }} last
 */
export function lastReadText(last) {
  const text = last.text ? `“${last.text}”` : "—";
  if (!last.text && last.diag?.skipped) {
    const why = last.diag.skipped === "contrast" ? "frame too flat to hold a card (dark room, or nothing in the guide)" : "frame too blurry or empty to read";
    return `Last read: — ${why}`;
  }
  const conf = last.text ? ` · ${Math.round(last.confidence)}% conf ` : " ";
  const n = last.matches?.length ?? 0;
  const none = last.text && n === 0 ? " — text read but no card matched (is this game's database synced?)" : "";
  return `Last read: ${text}${conf}· ${counted(n, "match", "matches")}${none}`;
}

// ---- picture index ----

/**
 * The deck's cards once each: entries without a printing id and repeated printings left out.
 * @param {{ card: any }[]} entries
 */
export function deckPictureCards(entries) {
  const seen = new Set();
  const cards = [];
  for (const e of entries ?? []) {
    const id = e?.card?.scryfall_id;
    if (!id || seen.has(id)) continue;
    seen.add(id);
    cards.push(e.card);
  }
  return cards;
}

/**
 * Each card's printings to fingerprint: its variants grouped by oracle id in
 * the order received, or only its own printing.
 * @param {any[]} cards
 * @param {{ oracle_id: string, scryfall_id: string }[]} variants
 * @returns {string[][]}
 */
export function printingsPerCard(cards, variants) {
  /** @type {Map<string, string[]>} */
  const groups = new Map();
  for (const v of variants ?? []) {
    const list = groups.get(v.oracle_id) ?? [];
    list.push(v.scryfall_id);
    groups.set(v.oracle_id, list);
  }
  return cards.map((c) => groups.get(c.oracle_id) ?? [c.scryfall_id]);
}

// ---- table camera ----

export const SIGNAL_KINDS = ["offer", "answer", "ice", "renegotiate"];

/**
 * A signal from the peer, or null when it is to be dropped: empty, not JSON,
 * not an object of a known kind, or missing what its kind carries.
 * @param {unknown} payload
 */
export function parseSignal(payload) {
  if (typeof payload !== "string" || payload.trim() === "") return null;
  let value;
  try {
    value = JSON.parse(payload);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object" || Array.isArray(value) || !SIGNAL_KINDS.includes(value.kind)) return null;
  if (value.kind === "offer" || value.kind === "answer") {
    const sdp = value.sdp;
    if (!sdp || typeof sdp !== "object" || sdp.type !== value.kind || typeof sdp.sdp !== "string") return null;
  }
  if (value.kind === "ice" && (!value.candidate || typeof value.candidate !== "object")) return null;
  return value;
}

/** @param {"offer" | "answer"} kind @param {{ type: string, sdp?: string }} description */
export const descriptionSignal = (kind, description) =>
  JSON.stringify({ kind, sdp: { type: description.type, sdp: description.sdp } });

export const STUN_SERVER = "stun:stun.l.google.com:19302";

/**
 * The STUN server (the public one unless the setting `stun_url` names
 * another), then the user's TURN server when its address is set. The
 * credential goes only into the peer connection's configuration.
 * @param {{ stun_url?: string | null, turn_url?: string | null, turn_username?: string | null, turn_credential?: string | null }} settings
 */
export function iceServers(settings) {
  /** @type {{ urls: string, username?: string, credential?: string }[]} */
  const servers = [{ urls: (settings.stun_url ?? "").trim() || STUN_SERVER }];
  const url = (settings.turn_url ?? "").trim();
  if (url) {
    /** @type {{ urls: string, username?: string, credential?: string }} */
    const turn = { urls: url };
    if (settings.turn_username) turn.username = settings.turn_username;
    if (settings.turn_credential) turn.credential = settings.turn_credential;
    servers.push(turn);
  }
  return servers;
}

/** @param {string} size the capture size text, "1920×1080" */
export function captureView(size) {
  return size.startsWith("1920")
    ? { tone: "text-green-400", title: "Capturing at full resolution — best chance of reading a card on the table" }
    : { tone: "text-amber-400", title: "Below 1080p. A card lying on the table may not have enough pixels for its name to be read." };
}

/** The camera requests in the order tried, each bound to the chosen device when there is one. */
export function videoRequests(deviceId) {
  const device = deviceId ? { deviceId: { exact: deviceId } } : {};
  return [
    { ...device, width: { exact: 1920 }, height: { exact: 1080 } },
    { ...device, width: { ideal: 1920 }, height: { ideal: 1080 } },
    { ...device, width: { exact: 1280 }, height: { exact: 720 } },
    deviceId ? device : true,
  ];
}
