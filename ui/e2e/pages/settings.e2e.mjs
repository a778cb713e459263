// The Settings page: every panel's main path and its failure, a catalogue
// sync from a game row, backups through the test shell's dialogs, the price
// source, remote play, and the update prompt against a loopback feed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { existsSync, statSync } from "node:fs";
import { tempDir, seedDataDir, sqlite, startProgram, openApp, invokeDirect, startScryfallFixture, serveUpdateFeed, updateFeed, waitUntil } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";

const FIXTURE_PORT = Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT) || 0;

// Makes the named commands fail with the given texts, as the core would
// answer them, before the page's own scripts run.
const failing = (failures) => `(() => {
  const failures = ${JSON.stringify(failures)};
  const real = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    if (String(input).endsWith("/ipc/invoke") && init?.body) {
      const { cmd } = JSON.parse(init.body);
      if (cmd in failures) return new Response(JSON.stringify({ ok: false, value: failures[cmd] }), { headers: { "Content-Type": "application/json" } });
    }
    return real(input, init);
  };
})();`;

// Answers the named commands with the given values, as the core would, before the page's own scripts run.
const answering = (answers) => `(() => {
  const answers = ${JSON.stringify(answers)};
  const real = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    if (String(input).endsWith("/ipc/invoke") && init?.body) {
      const { cmd } = JSON.parse(init.body);
      if (cmd in answers) return new Response(JSON.stringify({ ok: true, value: answers[cmd] }), { headers: { "Content-Type": "application/json" } });
    }
    return real(input, init);
  };
})();`;

// Each program is an origin of its own, so the tour would greet every one.
const ONBOARDED = `localStorage.setItem("tm_onboarded", "true");`;

async function openSettings(server, { init = "" } = {}) {
  const page = await openApp(suite.context, server, "/settings", { init: ONBOARDED + init });
  await page.locator('html[data-ready="settings"]').waitFor({ state: "attached" });
  return page;
}

const toast = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor();

// A program of its own on a copy of the seeded catalogue, for tests that change it.
async function ownProgram(prefix) {
  const dataDir = tempDir(prefix);
  seedDataDir(dataDir);
  const server = await startProgram(dataDir);
  server.dataDir = dataDir;
  return server;
}

test("Settings shows every panel with the catalogue rows, paths, version and coverage", async (t) => {
  if (needsCore(t, ["db_status", "list_supported_games"])) return;
  const page = await openSettings(suite.seeded);
  await page.getByRole("heading", { name: "Settings" }).waitFor();
  for (const title of ["Card Databases", "Cache & Storage", "About & Updates", "Backup & Restore", "Appearance", "Remote play (internet)", "Preview features"])
    await page.getByRole("heading", { name: title, exact: true }).waitFor();
  const magic = page.locator('[data-game-row="mtg"]');
  await magic.getByText(/^\d+ cards synced$/).waitFor();
  await magic.getByRole("button", { name: "Update" }).waitFor();
  await magic.getByRole("button", { name: "Prices" }).waitFor();
  const pokemon = page.locator('[data-game-row="pokemon"]');
  await pokemon.getByText("Not synced yet").waitFor();
  await pokemon.getByRole("button", { name: "Sync" }).waitFor();
  assert.equal(await pokemon.getByRole("button", { name: "Prices" }).count(), 0);
  await page.getByText("Sign in to back your collection up to the cloud. Everything works without an account — sync is additive.").waitFor();
  await page.getByText("Version 0.7.2").waitFor();
  const paths = page.locator("dl");
  await paths.getByText(suite.seeded.dataDir, { exact: true }).waitFor();
  await paths.getByText(join(suite.seeded.dataDir, "tallowmere.db"), { exact: true }).waitFor();
  const coverage = page.getByTestId("coverage");
  await coverage.getByText(/% priced$/).first().waitFor();
  // Counts and days in the one form of every page ("1,234", "Mar 2, 2024"), never ISO dates.
  await coverage.getByText(/^\d{1,3}(,\d{3})* printings · updated [A-Z][a-z]{2} \d{1,2}, \d{4}$/).first().waitFor();
  const details = coverage.getByRole("button", { name: "what's missing?" }).first();
  await details.click();
  await coverage.getByText(/^Sets contributing most of the gap/).waitFor();
  await coverage.getByRole("button", { name: "hide" }).click();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a build without a cloud service offers no account, and says where to read how to build one", async (t) => {
  if (needsCore(t, ["cloud_client_config"])) return;
  // The answer of a build whose cloud settings are empty.
  const page = await openSettings(suite.seeded, { init: answering({ cloud_client_config: { url: "", anon_key: "" } }) });
  const block = page.getByTestId("cloud-sync");
  await block.getByTestId("no-cloud").getByText("This build has no cloud sync.", { exact: false }).waitFor();
  assert.match(await block.getByTestId("no-cloud").innerText(), /README[\s\S]*TALLOWMERE_CLOUD_API/);
  const footer = page.getByTestId("account-footer");
  await footer.getByText("This build has no cloud sync.").waitFor();
  assert.equal(await page.getByRole("button", { name: "Sign in / Create account" }).count(), 0);
  assert.equal(await page.locator('input[type="password"], input[type="email"]').count(), 0);
  assert.equal(await block.getByText(/Sign in to back your collection up/).count(), 0);
  // Collapsed, the sidebar keeps the word as its icon's name.
  await page.getByRole("button", { name: /collapse/i }).first().click();
  await footer.getByRole("img", { name: "This build has no cloud sync." }).waitFor();
  await page.getByRole("button", { name: /expand/i }).first().click();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("switches save at once, and go back with an error toast when the save fails", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const server = await ownProgram("tm-e2e-switch-");
  let page = await openSettings(server);
  const autoSync = page.getByRole("switch", { name: "Auto-sync on launch" });
  assert.equal(await autoSync.getAttribute("aria-checked"), "false");
  await autoSync.click();
  await page.getByText("Auto-sync enabled.").waitFor();
  assert.equal(sqlite(server.dataDir, "SELECT value FROM app_settings WHERE key='auto_sync'"), "true");
  const dark = page.getByRole("switch", { name: "Dark mode" });
  await dark.click();
  await page.locator("html.light").waitFor({ state: "attached" });
  assert.equal(sqlite(server.dataDir, "SELECT value FROM app_settings WHERE key='dark_mode'"), "false");
  await dark.click();
  await page.waitForFunction(() => !document.documentElement.classList.contains("light"));
  await page.close();

  page = await openSettings(server, { init: failing({ set_setting: "database error: disk I/O error" }) });
  const again = page.getByRole("switch", { name: "Auto-sync on launch" });
  await page.waitForFunction(() => document.querySelector('[aria-label="Auto-sync on launch"]')?.getAttribute("aria-checked") === "true");
  await again.click();
  await toast(page, "database error: disk I/O error");
  assert.equal(await again.getAttribute("aria-checked"), "true", "a failed save is never shown as saved");
  assert.equal(await page.getByText("Auto-sync disabled.").count(), 0);
  await page.getByRole("switch", { name: "Dark mode" }).click();
  await page.waitForFunction(() => !document.documentElement.classList.contains("light"));
  assert.equal(await page.getByRole("switch", { name: "Dark mode" }).getAttribute("aria-checked"), "true");
  // A price source that cannot be saved stays as it was and nothing reloads.
  await page.getByLabel("Price source").selectOption("eur");
  await toast(page, "database error: disk I/O error");
  assert.equal(await page.getByLabel("Price source").inputValue(), "usd");
  assert.equal(sqlite(server.dataDir, "SELECT value FROM app_settings WHERE key='auto_sync'"), "true");
  await page.close();
});

test("the price source is stored, and the reloaded pages show euros", async (t) => {
  if (needsCore(t, ["db_status", "search_cards"])) return;
  const server = await ownProgram("tm-e2e-currency-");
  const page = await openSettings(server);
  await Promise.all([page.waitForEvent("load"), page.getByLabel("Price source").selectOption("eur")]);
  assert.equal(sqlite(server.dataDir, "SELECT value FROM app_settings WHERE key='currency'"), "eur");
  assert.equal(await page.evaluate(() => localStorage.getItem("tm_currency")), "eur");
  await page.locator('html[data-ready="settings"]').waitFor({ state: "attached" });
  assert.equal(await page.getByLabel("Price source").inputValue(), "eur");
  await page.evaluate(() => localStorage.setItem("tm_cards_view", "list"));
  await page.goto(new URL("/cards?q=Lightning", server.base).href);
  const row = page.getByTestId("card-table").locator("tbody tr").first();
  await row.getByText("2,50 €").waitFor();
  assert.equal(await page.getByTestId("card-table").getByText(/\$\d/).count(), 0, "no dollar amount is left");
  await page.close();
});

test("cache: choose a location and clear it; their failures show as toasts", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const server = await ownProgram("tm-e2e-cache-");
  const folder = tempDir("tm-e2e-cache-dir-");
  let page = await openSettings(server);
  await invokeDirect(server, "plugin:test|set_dialog_answer", { answer: folder });
  await page.getByRole("button", { name: "Choose cache location" }).click();
  await page.getByText("Cache location updated.").waitFor();
  // The cache is a folder the program makes inside the chosen one.
  const cache = join(folder, "tallowmere-image-cache");
  await page.locator("dl").getByText(cache, { exact: true }).waitFor();
  assert.ok(existsSync(cache));
  await page.getByRole("button", { name: "Clear cache" }).click();
  await page.getByText("Cleared 0 cached file(s).").waitFor();
  // Choosing nothing changes nothing.
  await page.getByRole("button", { name: "Choose cache location" }).click();
  await page.locator("dl").getByText(cache, { exact: true }).waitFor();
  await page.close();

  page = await openSettings(server, { init: failing({ clear_cache: "io error: Permission denied", set_cache_location: "invalid input: not a folder" }) });
  await page.getByRole("button", { name: "Clear cache" }).click();
  await toast(page, "io error: Permission denied");
  await invokeDirect(server, "plugin:test|set_dialog_answer", { answer: "/nowhere" });
  await page.getByRole("button", { name: "Choose cache location" }).click();
  await toast(page, "invalid input: not a folder");
  assert.equal(await page.getByText("Cache location updated.").count(), 0);
  await page.close();
});

test("backup export and restore through the dialogs, with the danger confirmation", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const server = await ownProgram("tm-e2e-backup-");
  const dest = join(tempDir("tm-e2e-backup-out-"), "tallowmere-backup.db");
  const page = await openSettings(server);
  await invokeDirect(server, "plugin:test|set_dialog_answer", { answer: dest });
  await page.getByRole("button", { name: "Export database backup" }).click();
  await page.getByText(/^Backup exported \(\d+ MB\)\.$/).waitFor();
  assert.ok(existsSync(dest) && statSync(dest).size > 0);
  const dialogs = (await invokeDirect(server, "plugin:test|log")).value.dialogs;
  assert.deepEqual(dialogs.at(-1), { defaultPath: "tallowmere-backup.db", filters: [{ name: "SQLite DB", extensions: ["db"] }] });

  // Changed after the backup; the restore brings the old value back.
  await invokeDirect(server, "set_setting", { key: "currency", value: "tix" });
  await invokeDirect(server, "plugin:test|set_dialog_answer", { answer: dest });
  await page.getByRole("button", { name: "Import backup" }).click();
  const confirm = page.getByRole("dialog").filter({ hasText: "Restore from backup?" });
  await confirm.getByText(/Your current database will be replaced by the backup's contents/).waitFor();
  await confirm.getByRole("button", { name: "Cancel" }).click();
  assert.equal((await invokeDirect(server, "get_setting", { key: "currency" })).value, "tix", "declining restores nothing");

  await invokeDirect(server, "plugin:test|set_dialog_answer", { answer: dest });
  await page.getByRole("button", { name: "Import backup" }).click();
  const restore = page.getByRole("dialog").filter({ hasText: "Restore from backup?" }).getByRole("button", { name: "Restore" });
  assert.match(await restore.getAttribute("class"), /btn-danger/);
  await restore.click();
  await page.getByText("Backup restored.").waitFor();
  assert.equal((await invokeDirect(server, "get_setting", { key: "currency" })).value, null);
  await page.close();

  const broken = await openSettings(server, { init: failing({ export_backup: "io error: No space left on device", import_backup: "invalid input: not a Tallowmere database" }) });
  await invokeDirect(server, "plugin:test|set_dialog_answer", { answer: dest });
  await broken.getByRole("button", { name: "Export database backup" }).click();
  await toast(broken, "io error: No space left on device");
  await invokeDirect(server, "plugin:test|set_dialog_answer", { answer: dest });
  await broken.getByRole("button", { name: "Import backup" }).click();
  await broken.getByRole("dialog").filter({ hasText: "Restore from backup?" }).getByRole("button", { name: "Restore" }).click();
  await toast(broken, "invalid input: not a Tallowmere database");
  assert.equal(await broken.getByText("Backup restored.").count(), 0);
  await broken.close();
});

test("remote play: the advanced settings save trimmed, and the TURN credential is never shown", async (t) => {
  if (needsCore(t, ["db_status", "netplay_default_relay"])) return;
  const server = await ownProgram("tm-e2e-relay-");
  const builtin = (await invokeDirect(server, "netplay_default_relay")).value;
  let page = await openSettings(server);
  await page.getByRole("button", { name: "▸ Advanced" }).click();
  const relay = page.getByPlaceholder(builtin);
  await page.getByText(`Leave blank to use the built-in relay (${builtin}). Set this only to run your own.`).waitFor();
  await relay.fill("  ws://my-relay.example:9000/relay  ");
  await page.getByLabel("TURN server address").fill(" turn:turn.example.org:3478 ");
  await page.getByLabel("TURN username").fill("me");
  await page.getByLabel("TURN credential").fill("s3cret-pass");
  await page.getByRole("button", { name: "Save remote-play settings" }).click();
  await page.getByText("Remote-play settings saved.").waitFor();
  const stored = (key) => sqlite(server.dataDir, `SELECT value FROM app_settings WHERE key='${key}'`);
  assert.equal(stored("relay_url"), "ws://my-relay.example:9000/relay");
  assert.equal(stored("turn_url"), "turn:turn.example.org:3478");
  assert.ok(!stored("turn_credential").includes("s3cret-pass"), "the credential is sealed at rest");
  await page.close();

  page = await openSettings(server);
  await page.getByRole("button", { name: "▾ Advanced" }).waitFor(); // opened by the stored relay
  const credential = page.getByLabel("TURN credential");
  assert.equal(await credential.getAttribute("type"), "password");
  assert.equal(await credential.inputValue(), "", "never prefilled");
  assert.equal(await credential.getAttribute("placeholder"), "saved — leave blank to keep");
  assert.equal(await page.content().then((html) => html.includes("s3cret-pass")), false);
  // An empty field keeps the saved credential; emptying the relay stores an empty text.
  await page.getByPlaceholder(builtin).fill("");
  await page.getByRole("button", { name: "Save remote-play settings" }).click();
  await page.getByText("Remote-play settings saved.").waitFor();
  assert.equal(stored("relay_url"), "");
  assert.equal((await invokeDirect(server, "get_setting", { key: "turn_credential" })).value, "s3cret-pass");
  await page.close();
});

test("a catalogue sync from a game row shows the row's progress and the new count", async (t) => {
  if (needsCore(t, ["db_status", "sync_game"])) return;
  if (!FIXTURE_PORT) return t.skip("set TALLOWMERE_E2E_SCRYFALL_PORT for a build whose services are loopback fixtures");
  const scryfall = await startScryfallFixture(FIXTURE_PORT);
  const server = await ownProgram("tm-e2e-rowsync-");
  const page = await openSettings(server);
  const magic = page.locator('[data-game-row="mtg"]');
  await magic.getByRole("button", { name: "Update" }).click();
  const progress = magic.getByTestId("row-progress");
  await progress.waitFor();
  assert.equal(await page.locator('[data-game-row="lorcana"]').getByRole("button", { name: "Update" }).isDisabled(), true, "other rows wait");
  await progress.getByText(/^(Download|Import|Starting)$/).first().waitFor();
  scryfall.releaseDownload();
  await page.getByText(/^Synced [\d,]+ cards\.$/).waitFor({ timeout: 90000 });
  await progress.waitFor({ state: "detached" });
  assert.equal(await page.getByRole("alert").count(), 0);
  const count = Number(sqlite(server.dataDir, "SELECT COUNT(*) FROM cards WHERE game='mtg'"));
  assert.equal(await magic.getByText(/cards synced$/).innerText(), `${count.toLocaleString("en-US")} cards synced`);
  await page.close();
});

test("the update prompt: notes as plain text, how to update here, and the feed's failures", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  if (!FIXTURE_PORT) return t.skip("set TALLOWMERE_E2E_SCRYFALL_PORT for a build whose services are loopback fixtures");
  const notes = "Faster scanner.\n<b>not bold</b>";
  // The quiet check a few seconds after start finds nothing new first.
  await serveUpdateFeed(FIXTURE_PORT, { body: { version: "0.7.2" } });
  const asked = updateFeed.asked;
  const page = await openSettings(suite.seeded);
  await waitUntil("the quiet update check", () => updateFeed.asked !== asked, { timeout: 30000 });
  await serveUpdateFeed(FIXTURE_PORT, {
    body: { version: "9.9.9", notes, platforms: { "linux-x86_64": { url: "https://dl.example/tallowmere-tcg_9.9.9_amd64.deb", signature: "c2ln" } } },
  });
  await page.getByRole("button", { name: "Check for updates" }).click();
  const dialog = page.getByRole("dialog").filter({ hasText: "Update available — v9.9.9" });
  await dialog.waitFor();
  assert.match(await dialog.innerText(), /Faster scanner\.\n<b>not bold<\/b>/);
  assert.equal(await dialog.locator("b").count(), 0, "notes are text, never markup");
  // This test build carries no update key, so it can accept no package and offers none.
  await dialog.getByText(/This build has no update key, so it can't verify a package and offers no download/).waitFor();
  assert.equal(await dialog.getByRole("button", { name: "Download package" }).count(), 0);
  assert.equal(await dialog.getByRole("button", { name: "Cancel" }).count(), 0);
  await dialog.getByRole("button", { name: "OK" }).click();
  await dialog.waitFor({ state: "detached" });

  await serveUpdateFeed(FIXTURE_PORT, { body: { version: "0.7.2" } });
  await page.getByRole("button", { name: "Check for updates" }).click();
  await toast(page, "You're on the latest version.");
  await serveUpdateFeed(FIXTURE_PORT, { status: 500, body: {} });
  await page.getByRole("button", { name: "Check for updates" }).click();
  // A failed check leads with a plain sentence, keeps the updater's text folded under "Details",
  // and can be tried again.
  const failed = page.getByRole("dialog").filter({ hasText: "Update check failed" });
  await failed.getByText("The update service gave no usable answer.", { exact: true }).waitFor();
  assert.doesNotMatch(await failed.innerText(), /no update feed answered:/);
  await failed.getByText("Details", { exact: true }).click();
  await failed.getByText(/^no update feed answered:/).waitFor();
  const before = updateFeed.asked;
  await failed.getByRole("button", { name: "Retry" }).click();
  await waitUntil("the retried check", () => updateFeed.asked > before, { timeout: 30000 });
  await page.getByRole("dialog").filter({ hasText: "Update check failed" }).getByRole("button", { name: "Cancel" }).click();
  await page.getByRole("button", { name: "Check for updates" }).waitFor();
  await page.close();
});
