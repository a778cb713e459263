// The pieces of a remote game between two live programs that the remote play tests and the look script
// share: the Play page with its remote layer open, hosting and joining, the test relay, and decks.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { join } from "node:path";
import { repoDir, sqlite } from "./harness.mjs";

export const status = (page) => page.getByTestId("netplay-status");
export const badge = (page, text) => status(page).getByText(text, { exact: true });
export const log = (page) => page.getByTestId("session-log");
export const toast = (page, text) => page.locator(".toast", { hasText: text }).last();

// The switches of a browser that takes part in the table camera's call: a fake camera, and ICE candidates
// with their real addresses instead of mDNS names, the loopback address among them. Chromium leaves the
// loopback interface out of a call's candidates by default; both browsers run on this machine, so 127.0.0.1
// is a path between them that needs no other interface (a machine or namespace with only loopback up).
export const CALL_BROWSER = [
  "--use-fake-device-for-media-stream",
  "--use-fake-ui-for-media-stream",
  "--disable-features=WebRtcHideLocalIpsWithMdns",
  "--allow-loopback-in-peer-connection",
];

// A deck of `game` in the program's database; its id. `printings` go in as one copy each.
export function addDeck(program, name, game, printings = []) {
  const id = Number(
    sqlite(
      program.dataDir,
      `INSERT INTO decks (name, format, game, created_at, updated_at) VALUES ('${name}', 'commander', '${game}', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00'); SELECT last_insert_rowid();`,
    ),
  );
  for (const printing of printings) {
    sqlite(program.dataDir, `INSERT INTO deck_cards (deck_id, scryfall_id, quantity) VALUES (${id}, '${printing}', 1);`);
  }
  return id;
}

// The test relay program on a free port, until its standard input closes.
export function startRelay() {
  return new Promise((resolve, reject) => {
    const child = spawn(join(repoDir, "build/tests/netplay/test_relay"), [], { stdio: ["pipe", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /^(\d+)$/m.exec(out);
      if (m) resolve({ port: Number(m[1]), stop: () => child.stdin.end() });
    });
    child.on("exit", (code) => reject(new Error(`test relay exited with ${code}`)));
  });
}

// The Play page of `program` with the remote play layer open; `stored` goes into local storage first.
// `signals` lists the kinds of the camera signals the page sends; `sent` every request body and
// console line. `init` runs in the page before its own scripts.
export async function remotePage(context, program, stored, { init } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.errors = errors;
  page.signals = [];
  page.sent = [];
  page.on("console", (m) => page.sent.push(m.text()));
  page.on("request", (r) => {
    const body = r.postData();
    if (body) page.sent.push(body);
    if (body && body.includes('"netplay_signal"')) page.signals.push(JSON.parse(JSON.parse(body).args.payload).kind ?? "?");
  });
  if (init) await page.addInitScript(init);
  await page.addInitScript((values) => {
    localStorage.setItem("tm_onboarded", "true");
    for (const [k, v] of Object.entries(values)) localStorage.setItem(k, v);
  }, stored);
  const url = new URL("/play", program.base);
  url.searchParams.set("token", program.token);
  await page.goto(url.href);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "play");
  await page.getByRole("button", { name: "Remote play", exact: true }).click();
  await status(page).waitFor();
  return page;
}

// `mode` is the connection toggle's label; the guest types the code as a person might, in lower case
// with spaces around it. The room code.
export async function hostAndJoin(host, guest, mode) {
  for (const page of [host, guest]) {
    await page.getByRole("group", { name: "Connection" }).getByRole("button", { name: mode }).click();
  }
  await host.getByRole("button", { name: "Host game" }).click();
  await badge(host, "Waiting for a player…").waitFor();
  const code = (await host.getByTestId("room-code-text").textContent()).trim();
  await toast(host, `Hosting — share code ${code}`).waitFor();
  await guest.getByLabel("Room code").fill(`  ${code.toLowerCase()} `);
  await guest.getByRole("button", { name: "Join game" }).click();
  await badge(guest, "Connected").waitFor();
  await badge(host, "Connected").waitFor();
  return code;
}

// Sends a chat line with Enter; the box empties.
export async function chat(page, text) {
  const box = page.getByPlaceholder("Message your opponent…");
  await box.fill(text);
  await box.press("Enter");
  assert.equal(await box.inputValue(), "");
}

// Puts a card found by `query` on the own battlefield through "+ Add card".
export async function addCard(page, query, name) {
  await page.getByRole("button", { name: "+ Add card" }).click();
  const dialog = page.getByRole("dialog", { name: "Add a card" });
  await dialog.getByPlaceholder("Search cards by name, type or text…").fill(query);
  await dialog.getByRole("button", { name: new RegExp(`^${name}`) }).first().click();
  await dialog.waitFor({ state: "detached" });
  await toast(page, `${name} → battlefield`).waitFor();
}
