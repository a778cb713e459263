// @ts-check
// Texts of the Play page.
import { date } from "../../../lib/format.js";

/** @typedef {import("../commands.js").DeckPlayRecord} DeckPlayRecord */
/** @typedef {import("../commands.js").GameRecord} GameRecord */

/** A win percentage the core rounded to one decimal: "66.7%", "50.0%". */
export const winRateText = (/** @type {number} */ rate) => `${Number(rate ?? 0).toFixed(1)}%`;

/**
 * The record with the highest win rate; the first one on ties.
 * @param {DeckPlayRecord[]} records
 */
export function bestDeck(records) {
  let best = null;
  for (const r of records ?? []) if (!best || r.win_rate > best.win_rate) best = r;
  return best;
}

/**
 * " · Mar 4, 2025 · 4-player · vs Alex" after the deck name of a game.
 * @param {GameRecord} game
 */
export function gameLine(game) {
  const parts = [""];
  if (!Number.isNaN(Date.parse(game.played_at))) parts.push(date(game.played_at));
  if (game.pod_size != null) parts.push(`${game.pod_size}-player`);
  if (game.opponents) parts.push(`vs ${game.opponents}`);
  return parts.join(" · ");
}

/**
 * The `game` argument of log_game from the dialog's fields: texts trimmed,
 * empty ones sent as null.
 * @param {{ deckId: number, result: string, podSize: number, opponents: string, notes: string }} form
 */
export function newGame(form) {
  const text = (/** @type {string} */ s) => (s.trim() === "" ? null : s.trim());
  return { deck_id: form.deckId, result: form.result, pod_size: form.podSize, opponents: text(form.opponents), notes: text(form.notes) };
}
