import { describe, it, expect } from "vitest";
import { checkFailedDialog, noPackageDialog, updateDialog } from "./updatePrompt.js";

describe("update prompt texts", () => {
  it.each([
    [
      "no update feed answered: https://u.example/latest.json: network error: Recv failure: Connection reset by peer",
      "Couldn’t reach the update service. Check your connection — the network may be down.",
      /^no update feed answered: .*Recv failure/,
    ],
    [
      "no update feed answered: https://u.example/latest.json: the update feed answered HTTP 500",
      "The update service gave no usable answer.",
      /^no update feed answered: .*HTTP 500$/,
    ],
  ])("a failed check leads with a plain sentence and keeps %j as its details", (err, body, detail) => {
    const dialog = checkFailedDialog(err);
    expect(dialog).toMatchObject({ title: "Update check failed", confirmLabel: "Retry", body });
    expect(dialog.detail).toMatch(detail);
  });

  it("a build that can verify no package shows the notes with only an OK, and one that can offers the download", () => {
    const update = { version: "9.9.9", currentVersion: "0.7.2", body: " Faster scanner. ", rid: 1 };
    const news = noPackageDialog(update);
    expect(news).toMatchObject({ title: "Update available — v9.9.9", confirmLabel: "OK", notice: true });
    expect(news.body).toMatch(/^Faster scanner\.\n\nThis build has no update key/);
    expect(updateDialog(update)).toMatchObject({ confirmLabel: "Download package" });
    expect(updateDialog({ ...update, body: "" }).body).toMatch(/^A newer version of Tallowmere TCG is available\./);
  });
});
