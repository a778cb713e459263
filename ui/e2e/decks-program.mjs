// One program for the deck pages' tests, on the shared test catalogue plus the
// deck cards of decks-seed.sql, started once for both deck files.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fixtureOrigin, fixturePath, seedDataDir, startProgram, tempDir, uiDir } from "./harness.mjs";

let program = null;

export async function deckProgram() {
  if (program) return program;
  const dataDir = tempDir("tm-e2e-decks-");
  seedDataDir(dataDir);
  execFileSync("sqlite3", [join(dataDir, "tallowmere.db")], { input: readFileSync(join(uiDir, "e2e/decks-seed.sql")) });
  program = await startProgram(dataDir);
  program.dataDir = dataDir;
  return program;
}

// Serves the published Moxfield sample at the Moxfield address of a program
// built with its services on 127.0.0.1:PORT ("/moxfield" below it), on the
// run's one fixture origin.
export async function serveMoxfieldDeck(port, deckId) {
  const body = readFileSync(fixturePath("moxfield/v3_deck_all_fixture_laihoj.json"));
  const origin = await fixtureOrigin(port);
  origin.serve(`/moxfield/v3/decks/all/${deckId}`, (req, res) => res.writeHead(200, { "Content-Type": "application/json" }).end(body));
}

// A dropped item from outside the page: the drag events with a DataTransfer
// holding `text`, on the document.
export async function dropText(page, text) {
  await page.evaluate((value) => {
    const data = new DataTransfer();
    data.setData("text/plain", value);
    for (const type of ["dragenter", "dragover", "drop"])
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
  }, text);
}

export const skipTourInit = () => localStorage.setItem("tm_onboarded", "true");
