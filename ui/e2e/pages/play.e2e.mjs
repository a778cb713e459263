// The Play page: the game log with its records, and the life counter. The
// tests run their own program, so the decks they add stay out of the other
// pages' data.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { tempDir, seedDataDir, sqlite, startProgram, openApp, invokeDirect } from "../harness.mjs";
import { suite } from "../suite.mjs";

const onboarded = () => localStorage.setItem("tm_onboarded", "true");
// Pictures of the page for a look by eye, when TALLOWMERE_E2E_SHOTS names a folder.
const shot = (page, name) =>
  process.env.TALLOWMERE_E2E_SHOTS ? page.screenshot({ path: `${process.env.TALLOWMERE_E2E_SHOTS}/${name}.png`, fullPage: true }) : null;
let program = null;

before(async () => {
  const dataDir = tempDir("tm-e2e-play-");
  seedDataDir(dataDir);
  program = await startProgram(dataDir);
  program.dataDir = dataDir;
});

function addDeck(name, format) {
  return Number(
    sqlite(
      program.dataDir,
      `INSERT INTO decks (name, format, game, created_at, updated_at) VALUES ('${name}', '${format}', 'mtg', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00'); SELECT last_insert_rowid();`,
    ),
  );
}

async function openPlay() {
  const page = await openApp(suite.context, program, "/play", { init: onboarded });
  await page.waitForFunction(() => document.documentElement.dataset.ready === "play");
  return page;
}

async function logGame(page, { deck, result, pod, opponents = "", notes = "" }) {
  await page.getByRole("button", { name: "+ Log game" }).click();
  const dialog = page.getByRole("dialog", { name: "Log a game" });
  if (deck) await dialog.getByLabel("Deck").selectOption({ label: deck });
  if (result) await dialog.getByRole("group", { name: "Result" }).getByRole("button", { name: result }).click();
  if (pod) await dialog.getByRole("group", { name: "Pod size" }).getByRole("button", { name: String(pod), exact: true }).click();
  await dialog.getByPlaceholder("e.g. Alex, Sam, Jordan").fill(opponents);
  await dialog.getByPlaceholder("How did it play out?").fill(notes);
  await dialog.getByRole("button", { name: "Log game" }).click();
  return dialog;
}

test("Play: logging, records, recent games and deleting", async () => {
  let page = await openPlay();
  const logButton = page.getByRole("button", { name: "+ Log game" });
  assert.equal(await logButton.isDisabled(), true, "no decks: nothing to log");
  assert.equal(await logButton.getAttribute("title"), "Create a deck first");
  await page.getByText("No games logged yet").waitFor();
  await page.getByText("Record how your decks perform at the table to see win rates over time.").waitFor();
  await page.getByText("no games yet").waitFor();
  await page.close();

  const goblins = addDeck("Goblins", "commander");
  addDeck("Azorius Control", "modern");
  page = await openPlay();

  // The first deck is chosen; "win" and a pod of 4 are the defaults; empty texts go as null.
  let dialog = await logGame(page, { opponents: "  Alex, Sam " });
  await page.locator(".toast", { hasText: "Game logged" }).waitFor();
  await dialog.waitFor({ state: "detached" });
  let games = (await invokeDirect(program, "list_games", {})).value;
  assert.equal(games.length, 1);
  assert.deepEqual(
    { deck: games[0].deck_name, result: games[0].result, pod: games[0].pod_size, opponents: games[0].opponents, notes: games[0].notes },
    { deck: "Azorius Control", result: "win", pod: 4, opponents: "Alex, Sam", notes: null },
  );

  await logGame(page, { deck: "Goblins (commander)", result: "loss", pod: 2, notes: "Mana screw" });
  await page.locator(".toast", { hasText: "Game logged" }).last().waitFor();
  await page.getByTestId("recent-games").locator("li").nth(1).waitFor();

  const tiles = page.getByTestId("play-tiles");
  await tiles.getByText("50.0%", { exact: true }).waitFor();
  await tiles.getByText("1W · 1L · 0D").waitFor();
  await tiles.getByText("Azorius Control").waitFor();
  await tiles.getByText("100.0% win rate").waitFor();
  const records = page.getByTestId("deck-records");
  assert.equal(await records.locator("tbody tr").count(), 2);
  const recent = page.getByTestId("recent-games");
  await recent.getByText("Mana screw").waitFor();
  await recent.getByText(/· 4-player · vs Alex, Sam$/).waitFor();
  await recent.getByText(/· 2-player$/).waitFor();
  // A win and a loss: the chips are one width, so the deck names start in one column.
  const starts = await recent.locator("li > div").evaluateAll((lines) => lines.map((l) => Math.round(l.getBoundingClientRect().left)));
  assert.equal(new Set(starts).size, 1, `the games' lines start at ${starts}`);
  await shot(page, "play");

  // A refused game keeps the dialog open and says why.
  await page.getByRole("button", { name: "+ Log game" }).click();
  dialog = page.getByRole("dialog", { name: "Log a game" });
  await dialog.getByLabel("Deck").selectOption({ label: "Goblins (commander)" });
  sqlite(program.dataDir, `PRAGMA foreign_keys = ON; DELETE FROM decks WHERE id = ${goblins}`);
  await dialog.getByRole("button", { name: "Log game" }).click();
  await page.locator('.toast[data-tone="error"]', { hasText: "database error" }).waitFor();
  assert.equal(await dialog.isVisible(), true);
  await dialog.getByRole("button", { name: "Cancel" }).click();

  // Deleting the deck took its game along; delete the other one from the list.
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.ready === "play");
  games = (await invokeDirect(program, "list_games", {})).value;
  assert.equal(games.length, 1);
  await page.getByRole("button", { name: `Delete game ${games[0].id}` }).click();
  const confirm = page.getByRole("dialog").filter({ hasText: "Delete this logged game?" });
  await confirm.getByRole("button", { name: "Delete" }).click();
  await page.locator(".toast", { hasText: "Game removed" }).waitFor();
  await page.getByText("No games logged yet").waitFor();
  assert.deepEqual((await invokeDirect(program, "list_games", {})).value, []);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Play: the life counter", async () => {
  const page = await openPlay();
  await page.getByRole("button", { name: "Life counter" }).click();
  const counter = page.getByRole("dialog", { name: "Life counter" });
  const players = counter.getByTestId("life-players");
  assert.equal(await players.locator("section").count(), 4);
  const one = counter.getByTestId("player-1");
  assert.equal(await one.getByTestId("life").innerText(), "40");
  await one.getByRole("button", { name: "Player 1 loses 1 life" }).click();
  await one.getByRole("button", { name: "+5" }).click();
  assert.equal(await one.getByTestId("life").innerText(), "44");

  await counter.getByRole("group", { name: "Players" }).getByRole("button", { name: "2", exact: true }).click();
  assert.equal(await players.locator("section").count(), 2);
  assert.equal(await one.getByTestId("life").innerText(), "40", "a new player count starts over");

  await counter.getByLabel("Commander damage").check();
  const two = counter.getByTestId("player-2");
  const fromOne = two.getByTestId("damage-2-from-1");
  // Nothing to take back at 0: damage and life stay.
  await fromOne.getByRole("button", { name: "Less damage from Player 1" }).click();
  assert.equal(await fromOne.getByTestId("damage").innerText(), "0");
  assert.equal(await two.getByTestId("life").innerText(), "40");
  for (let i = 0; i < 21; i++) await fromOne.getByRole("button", { name: "More damage from Player 1" }).click();
  assert.equal(await fromOne.getByTestId("damage").innerText(), "21");
  assert.equal(await two.getByTestId("life").innerText(), "19");
  assert.equal(await two.getAttribute("data-out"), "true", "21 damage from one player is out, life or not");
  assert.equal(await one.getAttribute("data-out"), null);
  await shot(page, "life-counter");

  await counter.getByRole("button", { name: "↺ Reset" }).click();
  assert.equal(await two.getByTestId("life").innerText(), "40");
  assert.equal(await two.getAttribute("data-out"), null);
  assert.deepEqual(page.errors, []);
  await page.close();
});
