import { describe, it, expect } from "vitest";
import {
  choiceLine, confirmed, isFirstSync, mergeLine, pendingLine, pullLines, pushLine, restoreOfferLine, restoredLine, shownConflicts,
} from "./syncText.js";

const pull = (over = {}) => ({
  inserted: 0, updated: 0, deleted: 0, kept_local: 0, unchanged: 0, quantity_conflicts: [], deferred: 0, cursor: "", ...over,
});

describe("sync block sentences", () => {
  it.each([
    [{ rows: 0, tombstones: 0 }, "Everything here has been sent."],
    [{ rows: 1, tombstones: 0 }, "1 change to send"],
    [{ rows: 3, tombstones: 2 }, "5 changes to send (3 edited, 2 deleted)"],
    [{ rows: 0, tombstones: 1 }, "1 change to send (0 edited, 1 deleted)"],
    [{ rows: 20290, tombstones: 2 }, "20,292 changes to send (20,290 edited, 2 deleted)"],
  ])("pending %j", (pending, text) => expect(pendingLine(pending)).toBe(text));

  it.each([
    [{ rows: 1, tombstones: 0, batches: 1 }, "Sent 1 row."],
    [{ rows: 0, tombstones: 0, batches: 0 }, "Sent 0 rows."],
    [{ rows: 1200, tombstones: 1, batches: 3 }, "Sent 1,200 rows and 1 deletion in 3 batches."],
    [{ rows: 2, tombstones: 4, batches: 1 }, "Sent 2 rows and 4 deletions."],
  ])("upload %j", (push, text) => expect(pushLine(push)).toBe(text));

  it.each([
    [pull(), ["Nothing new from your other devices."]],
    [pull({ unchanged: 9 }), ["Nothing new from your other devices."]],
    [pull({ inserted: 2, updated: 1, deleted: 0 }), ["Added 2, updated 1, removed 0."]],
    [
      pull({ deleted: 1, kept_local: 1, deferred: 1 }),
      [
        "Added 0, updated 0, removed 1.",
        "Kept 1 local change that was newer than the cloud copy.",
        "1 row is waiting on something that has not arrived yet — usually the card database on a new device. Sync your cards, then download again.",
      ],
    ],
    [
      pull({ inserted: 1, kept_local: 2, deferred: 3 }),
      [
        "Added 1, updated 0, removed 0.",
        "Kept 2 local changes that were newer than the cloud copy.",
        "3 rows are waiting on something that has not arrived yet — usually the card database on a new device. Sync your cards, then download again.",
      ],
    ],
    [
      pull({ updated: 1, deferred: 100000, dropped: 1 }),
      [
        "Added 0, updated 1, removed 0.",
        "100,000 rows are waiting on something that has not arrived yet — usually the card database on a new device. Sync your cards, then download again.",
        "1 row was given up: too many rows were waiting, or the row could not be read. A later change to it on another device will still arrive.",
      ],
    ],
    [
      pull({ dropped: 2500 }),
      [
        "Nothing new from your other devices.",
        "2,500 rows were given up: too many rows were waiting, or the row could not be read. A later change to them on another device will still arrive.",
      ],
    ],
  ])("download %j", (summary, lines) => expect(pullLines(summary)).toEqual(lines));

  it("lists only the first 8 of 12 quantity conflicts", () => {
    const conflicts = Array.from({ length: 12 }, (_, i) => `card ${i}`);
    expect(shownConflicts(pull({ quantity_conflicts: conflicts }))).toEqual(conflicts.slice(0, 8));
  });

  it.each([
    [{ matched: 1, pulled: pull() }, "Merged: 1 item matched up with what was already in the cloud."],
    [{ matched: 4, pulled: pull({ inserted: 2 }) }, "Merged: 4 items matched up with what was already in the cloud, 2 new to this device."],
  ])("merge %j", (report, text) => expect(mergeLine(report)).toBe(text));

  it("asks the first-sync question with both counts", () => {
    expect(choiceLine({ local_rows: 1, remote_rows: 1234 })).toBe(
      "This device holds 1 item, and your account already holds 1,234 in the cloud. Syncing without deciding would add one set to the other and leave you with two of everything, because a row's identity is minted per device and these two have never met.",
    );
  });

  it("marks the first sync only before any push and with changes to send", () => {
    expect(isFirstSync({ rows: 3, tombstones: 0, cursor: "1970-01-01T00:00:00.000Z" })).toBe(true);
    expect(isFirstSync({ rows: 0, tombstones: 0, cursor: "1970-01-01T00:00:00.000Z" })).toBe(false);
    expect(isFirstSync({ rows: 3, tombstones: 0, cursor: "2026-12-16T10:00:00.000Z" })).toBe(false);
  });

  it.each([
    ["erase", "ERASE", true],
    ["  Erase ", "ERASE", true],
    ["ERAS", "ERASE", false],
    ["delete", "DELETE", true],
    ["ERASE", "DELETE", false],
  ])("typed %j for %s", (typed, word, ok) => expect(confirmed(typed, word)).toBe(ok));
});

describe("restore offer", () => {
  it.each([
    [1, "This device is empty, but your account has 1 item saved."],
    [2500, "This device is empty, but your account has 2,500 items saved."],
  ])("offers %d", (n, text) => expect(restoreOfferLine(n)).toBe(text));
  it.each([
    [pull({ inserted: 1 }), "Restored 1 item from your account."],
    [pull({ inserted: 1000, updated: 2, deferred: 3 }), "Restored 1,002 items from your account. 3 will arrive on the next sync."],
  ])("restored %j", (summary, text) => expect(restoredLine(summary)).toBe(text));
});
