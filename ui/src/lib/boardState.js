// @ts-check
// The board of one player: six ordered zones of cards. Every function is pure:
// it returns a new board and leaves its input as it was. The solitaire
// playtest table and the remote table share it.

/**
 * @typedef {object} BoardCard
 * @property {string} uid        unique within its board
 * @property {string} id         printing id
 * @property {string} name
 * @property {Record<string, any>} [card] the full card record when known
 * @property {boolean} tapped
 * @property {boolean} faceDown
 * @property {number} counters   -999 to 999
 */

/** @typedef {"library" | "hand" | "battlefield" | "graveyard" | "exile" | "command"} Zone */
/** @typedef {Record<Zone, BoardCard[]>} Board */

/**
 * @typedef {object} PublicCard
 * @property {string} id
 * @property {string} name
 * @property {boolean} tapped
 * @property {boolean} face_down
 * @property {number} counters
 */

/**
 * What the other players see of a board: hand and library only as counts.
 * @typedef {object} PublicBoard
 * @property {number} life
 * @property {number} hand_count
 * @property {number} library_count
 * @property {PublicCard[]} battlefield
 * @property {PublicCard[]} graveyard
 * @property {PublicCard[]} exile
 * @property {PublicCard[]} command
 */

/** @type {readonly Zone[]} */
export const ZONES = ["library", "hand", "battlefield", "graveyard", "exile", "command"];

export const MAX_COUNTERS = 999;

/** @returns {Board} */
export function emptyBoard() {
  return { library: [], hand: [], battlefield: [], graveyard: [], exile: [], command: [] };
}

/**
 * A uniformly random permutation (Fisher–Yates from the last position down).
 * @template T
 * @param {readonly T[]} list
 * @param {() => number} [random] a number in [0, 1)
 * @returns {T[]}
 */
export function shuffle(list, random = Math.random) {
  const out = [...list];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

/**
 * Moves one card between zones. A card arriving anywhere but the battlefield
 * is untapped, face up and without counters; on the battlefield it keeps them.
 * Unchanged when the zones are equal or the card is not in `from`.
 * @param {Board} board
 * @param {string} uid
 * @param {Zone} from
 * @param {Zone} to
 * @param {boolean} [onTop] first in the target zone instead of last
 * @returns {Board}
 */
export function moveCard(board, uid, from, to, onTop = false) {
  if (from === to) return board;
  const card = board[from].find((c) => c.uid === uid);
  if (!card) return board;
  const moved = to === "battlefield" ? card : { ...card, tapped: false, faceDown: false, counters: 0 };
  return {
    ...board,
    [from]: board[from].filter((c) => c.uid !== uid),
    [to]: onTop ? [moved, ...board[to]] : [...board[to], moved],
  };
}

/**
 * @param {Board} board
 * @returns {Board}
 */
export function untapAll(board) {
  return { ...board, battlefield: board.battlefield.map((c) => (c.tapped ? { ...c, tapped: false } : c)) };
}

/**
 * Applies `change` to the battlefield card with that uid; other zones are not searched.
 * @param {Board} board
 * @param {string} uid
 * @param {(card: BoardCard) => BoardCard} change
 * @returns {Board}
 */
export function updateBattlefieldCard(board, uid, change) {
  if (!board.battlefield.some((c) => c.uid === uid)) return board;
  return { ...board, battlefield: board.battlefield.map((c) => (c.uid === uid ? change(c) : c)) };
}

/**
 * @param {Board} board
 * @param {string} uid
 * @param {number} amount
 * @returns {Board}
 */
export function addCounters(board, uid, amount) {
  return updateBattlefieldCard(board, uid, (c) => ({
    ...c,
    counters: Math.max(-MAX_COUNTERS, Math.min(MAX_COUNTERS, c.counters + amount)),
  }));
}

/**
 * @param {BoardCard} c
 * @returns {PublicCard}
 */
function publicCard(c) {
  if (c.faceDown) return { id: "", name: "Face-down card", tapped: c.tapped, face_down: true, counters: c.counters };
  return { id: c.id, name: c.name, tapped: c.tapped, face_down: false, counters: c.counters };
}

/**
 * @param {Board} board
 * @param {number} life
 * @returns {PublicBoard}
 */
export function toPublicBoard(board, life) {
  return {
    life,
    hand_count: board.hand.length,
    library_count: board.library.length,
    battlefield: board.battlefield.map(publicCard),
    graveyard: board.graveyard.map(publicCard),
    exile: board.exile.map(publicCard),
    command: board.command.map(publicCard),
  };
}
