// @ts-check
// The sentences of the cloud sync block and the dashboard's restore offer, built from the core's
// summaries.
import { count, counted, dateTime, plural } from "../../lib/format.js";


/** @param {{ rows: number, tombstones: number }} pending */
export function pendingLine({ rows, tombstones }) {
  const changes = rows + tombstones;
  if (changes === 0) return "Everything here has been sent.";
  return `${counted(changes, "change")} to send` + (tombstones > 0 ? ` (${count(rows)} edited, ${count(tombstones)} deleted)` : "");
}

/** @param {{ rows: number, tombstones: number, cursor: string }} pending */
export const isFirstSync = (pending) => String(pending.cursor ?? "").startsWith("1970") && pending.rows + pending.tombstones > 0;

/** @param {{ summary: string, at: string } | null | undefined} event */
export const eventLine = (/** @type {string} */ label, event) => (event ? `${label}: ${event.summary} (${dateTime(event.at)})` : null);

/** @param {{ rows: number, tombstones: number, batches: number }} push */
export function pushLine({ rows, tombstones, batches }) {
  return (
    `Sent ${counted(rows, "row")}` +
    (tombstones > 0 ? ` and ${counted(tombstones, "deletion")}` : "") +
    (batches > 1 ? ` in ${count(batches)} batches` : "") +
    "."
  );
}

/** @typedef {import("./commands.js").SyncSummary} SyncSummary */

/** @param {SyncSummary} pull @returns {string[]} the download's lines, first the counts */
export function pullLines(pull) {
  const lines = [
    pull.inserted + pull.updated + pull.deleted === 0
      ? "Nothing new from your other devices."
      : `Added ${count(pull.inserted)}, updated ${count(pull.updated)}, removed ${count(pull.deleted)}.`,
  ];
  if (pull.kept_local > 0) {
    lines.push(`Kept ${count(pull.kept_local)} local ${plural(pull.kept_local, "change")} that ${plural(pull.kept_local, "was", "were")} newer than the cloud copy.`);
  }
  if (pull.deferred > 0) {
    lines.push(
      `${counted(pull.deferred, "row")} ${plural(pull.deferred, "is", "are")} waiting on something that has not arrived yet — usually the card database on a new device. Sync your cards, then download again.`,
    );
  }
  // Rows past the bound of kept waiting rows (the oldest first) or refused outright are gone from this
  // device for good; a newer cloud version of each would still arrive.
  if (pull.dropped > 0) {
    lines.push(
      `${counted(pull.dropped, "row")} ${plural(pull.dropped, "was", "were")} given up: too many rows were waiting, or the row could not be read. A later change to ${plural(pull.dropped, "it", "them")} on another device will still arrive.`,
    );
  }
  return lines;
}

export const CONFLICTS_SHOWN = 8;
/** @param {SyncSummary} pull */
export const shownConflicts = (pull) => (pull.quantity_conflicts ?? []).slice(0, CONFLICTS_SHOWN);

/** @param {{ matched: number, pulled: SyncSummary }} merge */
export function mergeLine({ matched, pulled }) {
  return (
    `Merged: ${counted(matched, "item")} matched up with what was already in the cloud` +
    (pulled?.inserted > 0 ? `, ${count(pulled.inserted)} new to this device` : "") +
    "."
  );
}

/** @param {{ local_rows: number, remote_rows: number }} status */
export function choiceLine({ local_rows, remote_rows }) {
  return (
    `This device holds ${counted(local_rows, "item")}, and your account already holds ${count(remote_rows)} in the cloud. ` +
    "Syncing without deciding would add one set to the other and leave you with two of everything, because a row's identity is minted per device and these two have never met."
  );
}

export const restoreOfferLine = (/** @type {number} */ remote) =>
  `This device is empty, but your account has ${counted(remote, "item")} saved.`;

/** @param {SyncSummary} pull */
export function restoredLine(pull) {
  const n = pull.inserted + pull.updated;
  return `Restored ${counted(n, "item")} from your account.` + (pull.deferred > 0 ? ` ${count(pull.deferred)} will arrive on the next sync.` : "");
}

/** The typed confirmation: trimmed and upper-cased, it must be the word. */
export const confirmed = (/** @type {string} */ typed, /** @type {string} */ word) => typed.trim().toUpperCase() === word;

/** The text of any failure: an error's message, else the thing itself. */
export const failureText = (/** @type {unknown} */ err) => (err instanceof Error ? err.message : String(err));
