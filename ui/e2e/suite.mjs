// The state every page's tests share: one headless Chromium and one program
// with the seeded catalogue, started once before the first test of the run
// (whichever page files run) and stopped after the last.
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { bin, cleanupAll, tempDir, seedDataDir, startProgram, launchBrowser, invokeDirect, outsideRequests } from "./harness.mjs";

export const suite = {
  context: null, // the browser context
  seeded: null, // the program with the seeded catalogue; .dataDir is its data folder
  missingCommands: [], // core commands this build does not have yet
  // Whether the seeded program's first page shows the start tour. Only the file
  // that tests the tour sets it (before the run starts); every other file finds
  // it dismissed, as a returning user does.
  keepTour: false,
};

before(async () => {
  assert.ok(existsSync(bin), `program not found at ${bin} (set TALLOWMERE_BIN)`);
  suite.context = await launchBrowser();
  const dataDir = tempDir("tm-e2e-data-");
  seedDataDir(dataDir);
  suite.seeded = await startProgram(dataDir);
  suite.seeded.dataDir = dataDir;
  if (!suite.keepTour) {
    await suite.context.addInitScript((origin) => {
      if (location.origin === origin) localStorage.setItem("tm_onboarded", "true");
    }, suite.seeded.base);
  }
  for (const [cmd, args] of [["db_status", {}], ["search_cards", { query: { limit: 1 } }], ["list_sets", {}]]) {
    const reply = await invokeDirect(suite.seeded, cmd, args);
    if (!reply.ok && reply.value === `Command ${cmd} not found`) suite.missingCommands.push(cmd);
  }
});

// Whatever the page files did, no request left the loopback address.
after(async () => {
  await cleanupAll();
  assert.deepEqual(outsideRequests(), []);
});

// The page tests need the catalogue and status commands; a build that lacks
// them (the core grows by parts) skips those tests and names what is missing.
const CATALOGUE = ["db_status", "search_cards", "list_sets"];
export function needsCore(t, commands = CATALOGUE) {
  const missing = commands.filter((c) => suite.missingCommands.includes(c));
  if (missing.length === 0) return false;
  t.skip(`the core lacks ${missing.join(", ")}`);
  return true;
}
