// End-to-end tests of the interface against the real program, one file per
// page under pages/ (each also runs alone: node e2e/pages/cards.e2e.mjs):
//   TALLOWMERE_BIN=build/src/shell/tallowmere node e2e/run.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { requests, outsideRequests } from "./harness.mjs";
import "./pages/shell.e2e.mjs";
import "./pages/cards.e2e.mjs";
import "./pages/setup.e2e.mjs";
import "./pages/dashboard.e2e.mjs";
import "./pages/prices.e2e.mjs";
import "./pages/collection.e2e.mjs";
import "./pages/wishlist.e2e.mjs";
import "./pages/play.e2e.mjs";
import "./pages/deck-tools.e2e.mjs";
import "./pages/settings.e2e.mjs";
import "./pages/scanner.e2e.mjs";
import "./pages/decks.e2e.mjs";
import "./pages/deck-editor.e2e.mjs";
import "./pages/cloud.e2e.mjs";

test("no request ever left the loopback address", () => {
  assert.ok(requests.length > 0);
  assert.deepEqual(outsideRequests(), []);
});
