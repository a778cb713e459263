// Remote play between two live programs, each with its own data folder, on the loopback address:
// set-up, hosting and joining over the LAN link and through the test relay (with a webview lacking
// WebRTC on one side), chat, both tables, dice, clearing and leaving, the table camera's call with
// Chromium's fake camera, and a camera playing a card picture whose card the scanner adds to the own
// battlefield.
// Each program has a browser of its own, as each player's computer has.
import { test, before, afterEach } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { join } from "node:path";
import { launchBrowser, sqlite, startSeededProgram, invokeOk, tempDir, waitUntil } from "../harness.mjs";
import { drawCardPicture, writeY4m } from "../cardPicture.mjs";
import { CALL_BROWSER, addCard, addDeck, badge, chat, hostAndJoin, log, remotePage, startRelay, status, toast } from "../remotePlay.mjs";
import { suite } from "../suite.mjs";

const shot = (page, name) =>
  process.env.TALLOWMERE_E2E_SHOTS ? page.screenshot({ path: `${process.env.TALLOWMERE_E2E_SHOTS}/${name}.png`, fullPage: true }) : null;

// Candidates gathered on this machine only: the STUN server is a loopback port where nothing answers.
const LOOPBACK_STUN = "stun:127.0.0.1:9";

let ann = null; // hosts
let bob = null; // joins
let annBrowser = null;
let bobBrowser = null;
let lorcanaDeck = 0;

before(async () => {
  [ann, bob] = await Promise.all([startSeededProgram(), startSeededProgram()]);
  addDeck(ann, "Goblin <b>Rush</b>", "mtg");
  lorcanaDeck = addDeck(bob, "Ink Deck", "lorcana");
  for (const p of [ann, bob]) await invokeOk(p, "set_setting", { key: "stun_url", value: LOOPBACK_STUN });
  [annBrowser, bobBrowser] = await Promise.all([launchBrowser(CALL_BROWSER), launchBrowser(CALL_BROWSER)]);
});

// A test that fails part-way leaves nothing behind for the next one: its pages close, so they stop
// polling and scanning, and both programs leave any session it opened.
afterEach(async () => {
  for (const context of [annBrowser, bobBrowser]) for (const page of context?.pages() ?? []) await page.close();
  for (const program of [ann, bob]) await invokeOk(program, "netplay_disconnect");
});

const peerCards = (page) => page.getByTestId("opponent-panel").getByTestId("peer-card");

// `over` names the connection: the log of an earlier session stays above.
async function playTable(host, guest, over) {
  // Chat reaches both logs as text, markup and all.
  const line = `Hi <b>Ann</b> <img src=x onerror=alert(1)> over ${over}`;
  await chat(guest, line);
  // The sender's own lines say "You", the other side's name them.
  for (const [page, from] of [[host, "Bob"], [guest, "You"]]) {
    await log(page).getByText(`${from}: ${line}`, { exact: true }).waitFor();
    assert.equal(await log(page).locator("b, img").count(), 0);
  }

  // A card added on one side appears on the other's battlefield; face down it is only a card back.
  await addCard(host, "Lightning", "Lightning Bolt");
  await peerCards(guest).first().waitFor();
  assert.equal(await peerCards(guest).first().getAttribute("title"), "Lightning Bolt");
  // With the host's log full, each new line scrolls it to the end; that leaves an open menu open.
  for (let i = 0; await log(host).evaluate((el) => el.scrollHeight <= el.clientHeight); i++) {
    await chat(guest, `line ${i} over ${over}`);
    await log(host).getByText(`Bob: line ${i} over ${over}`, { exact: true }).waitFor();
  }
  await host.getByTestId("own-card").first().click({ button: "right" });
  await chat(guest, `menu open over ${over}`);
  await log(host).getByText(`Bob: menu open over ${over}`, { exact: true }).waitFor();
  await host.getByRole("menuitem", { name: "Turn face down / up" }).click();
  await guest.getByTestId("opponent-panel").locator('[title="Face-down card"]').first().waitFor();
  assert.equal(await guest.getByTestId("opponent-panel").getByText("Lightning Bolt").count(), 0);
  // Tapping shows on the other side too.
  await host.getByTestId("own-card").first().click();
  await guest.getByTestId("opponent-panel").locator('[data-tapped="true"]').waitFor();

  // Life is public.
  await host.getByRole("button", { name: "Decrease life" }).click();
  await guest.getByTestId("opponent-panel").getByText("39", { exact: true }).waitFor();

  // Dice go to both logs.
  await guest.getByRole("button", { name: "d20", exact: true }).click();
  await log(host).getByText(/^Bob: 🎲 rolled a d20: \d+$/).last().waitFor();
  await log(guest).getByText(/^You: 🎲 rolled a d20: \d+$/).last().waitFor();
  await host.getByRole("button", { name: "Coin", exact: true }).click();
  await log(host).getByText(/^You: 🎲 flipped (heads|tails)$/).last().waitFor();
  await log(guest).getByText(/^Ann: 🎲 flipped (heads|tails)$/).last().waitFor();

  // Clearing empties the own side and resets life, after a confirmation.
  await host.getByRole("button", { name: "Clear board" }).click();
  const confirm = host.getByRole("dialog").filter({ hasText: "Clear the board?" });
  await confirm.getByRole("button", { name: "Clear board" }).click();
  await guest.getByTestId("opponent-panel").getByText("No cards yet").waitFor();
  await guest.getByTestId("opponent-panel").getByText("40", { exact: true }).waitFor();
}

test("remote play over the LAN link: host, join, chat, both tables, dice, clear, leave", async () => {
  const host = await remotePage(annBrowser, ann, {});
  const guest = await remotePage(bobBrowser, bob, { tm_netplay_deck: String(lorcanaDeck), tm_player_name: "Bob" });
  await host.getByLabel("Your name").fill("Ann");

  // A remembered deck of another game is dropped once the list is in.
  await waitUntil("the other game's deck dropped", () => guest.evaluate(() => localStorage.getItem("tm_netplay_deck") === ""));
  assert.equal(await guest.getByLabel("Your deck").inputValue(), "");
  await host.getByLabel("Your deck").selectOption({ label: "Goblin <b>Rush</b>" });

  // A code of only spaces cannot be joined.
  await guest.getByRole("group", { name: "Connection" }).getByRole("button", { name: "Same network" }).click();
  await guest.getByLabel("Room code").fill("    ");
  assert.equal(await guest.getByRole("button", { name: "Join game" }).isDisabled(), true);
  // A failed join says why.
  await guest.getByLabel("Room code").fill("ZZZZ");
  await guest.getByRole("button", { name: "Join game" }).click();
  await toast(guest, "that doesn't look like a room code — expected something like ABCDE-FGHJK").waitFor();
  await badge(host, "Not connected").waitFor();

  await hostAndJoin(host, guest, "Same network");
  await shot(host, "remote-lan-host-connected");
  // Names and deck names are text.
  await status(guest).getByText("Ann", { exact: true }).waitFor();
  await status(guest).getByText("· Goblin <b>Rush</b>").waitFor();
  await status(host).getByText("lan", { exact: true }).waitFor();
  await playTable(host, guest, "lan");
  await shot(guest, "remote-lan-guest");

  // Leaving ends it on both sides: no table, no chat, the log stays.
  await status(guest).getByRole("button", { name: "Leave" }).click();
  await badge(host, "Disconnected").waitFor();
  await badge(guest, "Not connected").or(badge(guest, "Disconnected")).waitFor();
  for (const page of [host, guest]) {
    assert.equal(await page.getByTestId("own-panel").count(), 0);
    assert.equal(await page.getByPlaceholder("Message your opponent…").count(), 0);
    await log(page).waitFor();
  }
  await host.getByRole("button", { name: "Host game" }).waitFor();

  // The layer's Leave asks, then disconnects and closes the layer.
  await host.getByTestId("remote-layer").getByRole("button", { name: "Leave", exact: true }).last().click();
  await host.getByRole("dialog").filter({ hasText: "Leave remote play?" }).getByRole("button", { name: "Leave" }).click();
  await host.getByTestId("remote-layer").waitFor({ state: "detached" });
  assert.deepEqual([...host.errors, ...guest.errors], []);
  await host.close();
  await guest.close();
});

test("remote play through the test relay: host, join, chat and both tables", async () => {
  const relay = await startRelay();
  try {
    for (const p of [ann, bob]) await invokeOk(p, "set_setting", { key: "relay_url", value: `ws://127.0.0.1:${relay.port}/relay` });
    const host = await remotePage(annBrowser, ann, { tm_player_name: "Ann" });
    // The guest's webview has no WebRTC, as the window's may not: the camera says so and offers nothing.
    const guest = await remotePage(bobBrowser, bob, { tm_player_name: "Bob" }, { init: () => delete window.RTCPeerConnection });
    const noWebRtc = "This build's webview doesn't support WebRTC video.";
    await guest.getByTestId("netplay-setup").getByText(`Table camera: ${noWebRtc}`).waitFor();
    await hostAndJoin(host, guest, "Internet");
    await status(host).getByText("relay", { exact: true }).waitFor();
    await guest.getByTestId("table-camera").getByText(noWebRtc).waitFor();
    for (const control of [guest.getByRole("button", { name: "📹 Start camera" }), guest.getByLabel("Auto-add cards from the camera to my battlefield")]) {
      assert.equal(await control.count(), 0);
    }
    await host.getByRole("button", { name: "📹 Start camera" }).waitFor();
    await playTable(host, guest, "relay");
    await status(host).getByRole("button", { name: "Leave" }).click();
    await badge(guest, "Disconnected").waitFor();
    assert.deepEqual([...host.errors, ...guest.errors], []);
    await host.close();
    await guest.close();
  } finally {
    for (const p of [ann, bob]) await invokeOk(p, "set_setting", { key: "relay_url", value: "" });
    relay.stop();
  }
});

const remoteTracks = (page) =>
  page.evaluate(() => document.querySelector('[data-testid="remote-video"]')?.srcObject?.getVideoTracks().length ?? 0);

const TURN_SECRET = "s3cret-turn-pass";

test("table camera: the guest's camera reaches the host, junk signals are dropped, a disconnect resets the call", async () => {
  // The host has a TURN server (on a loopback port where nothing answers): its credential goes only
  // into the host's own peer connection.
  for (const [key, value] of [["turn_url", "turn:127.0.0.1:9"], ["turn_username", "ann"], ["turn_credential", TURN_SECRET]]) {
    await invokeOk(ann, "set_setting", { key, value });
  }
  const host = await remotePage(annBrowser, ann, { tm_player_name: "Ann" });
  const guest = await remotePage(bobBrowser, bob, { tm_player_name: "Bob" });
  await hostAndJoin(host, guest, "Same network");
  const camera = (page) => page.getByTestId("table-camera");
  for (const page of [host, guest]) {
    await camera(page).getByText("Waiting for their camera…").waitFor();
    await camera(page).getByText("Camera off").waitFor();
    assert.equal(await page.getByTestId("camera-state").textContent(), "new");
  }

  // The guest starts first: it asks for an offer, the host (camera off) makes one, the guest answers.
  await guest.getByRole("button", { name: "📹 Start camera" }).click();
  await camera(guest).getByRole("button", { name: "Stop camera" }).waitFor();
  await waitUntil("the guest's renegotiate", () => guest.signals.includes("renegotiate"));
  await waitUntil("the host's offer", () => host.signals.includes("offer"));
  await waitUntil("the guest's answer", () => guest.signals.includes("answer"));
  await waitUntil("the guest's video at the host", async () => (await remoteTracks(host)) > 0, { timeout: 20000 });
  // The tracks come with the answer; the connection follows once a candidate pair succeeds, which on a
  // machine running other suites beside this one can take a while. A failure says where the call stood.
  let state = null;
  await waitUntil(
    "the host's call to connect",
    async () => (state = await host.getByTestId("camera-state").textContent()) === "connected",
    { timeout: 40000 },
  ).catch((e) => {
    throw new Error(`${e.message} (its state: ${state})`);
  });
  await camera(guest).getByText(/^\d+×\d+$/).waitFor();
  await shot(guest, "remote-camera-guest");

  // A payload that is not JSON (or not a signal) is dropped; the next real one still works.
  const offers = host.signals.filter((k) => k === "offer").length;
  for (const payload of ["not json {", "[1,2]", JSON.stringify({ kind: "answer", sdp: { type: "answer", sdp: "v=0" } })]) {
    await invokeOk(bob, "netplay_signal", { payload });
  }
  await invokeOk(bob, "netplay_signal", { payload: JSON.stringify({ kind: "renegotiate" }) });
  await waitUntil("a new offer after the junk", () => host.signals.filter((k) => k === "offer").length > offers);
  assert.equal(await remoteTracks(host), 1);

  // A disconnect ends the call; the next connection starts from nothing.
  await status(guest).getByRole("button", { name: "Leave" }).click();
  await badge(host, "Disconnected").waitFor();
  assert.equal(await host.getByTestId("table-camera").count(), 0);
  await hostAndJoin(host, guest, "Same network");
  for (const page of [host, guest]) {
    await camera(page).getByText("Waiting for their camera…").waitFor();
    await camera(page).getByText("Camera off").waitFor();
    assert.equal(await page.getByTestId("camera-state").textContent(), "new");
  }
  assert.equal(await remoteTracks(host), 0);
  await status(host).getByRole("button", { name: "Leave" }).click();
  await badge(guest, "Disconnected").waitFor();
  assert.deepEqual([...host.errors, ...guest.errors], []);
  assert.ok(host.signals.length > 0);
  assert.deepEqual([...host.sent, ...guest.sent].filter((t) => t.includes(TURN_SECRET)), [], "the TURN credential left the page");
  for (const key of ["turn_url", "turn_username", "turn_credential"]) await invokeOk(ann, "set_setting", { key, value: "" });
});

// Every text the scanner status line shows, every toast, and how many frames the scanner took from a
// video, from the page's start.
function watchScanner() {
  window.scannerLines = [];
  window.toasts = [];
  window.videoFrames = 0;
  const draw = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (source, ...rest) {
    if (source instanceof HTMLVideoElement) window.videoFrames += 1;
    return draw.call(this, source, ...rest);
  };
  const shown = new WeakSet();
  new MutationObserver(() => {
    const text = document.querySelector('[data-testid="scanner-status"]')?.textContent;
    if (text && window.scannerLines.at(-1) !== text) window.scannerLines.push(text);
    for (const toast of document.querySelectorAll(".toast")) {
      if (!shown.has(toast)) window.toasts.push(toast.textContent);
      shown.add(toast);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

const CARD = "Counterspell";
const CARD_PRINTING = "10000000-0000-4000-a000-000000000003";
// The recognizer starts in a worker and compiles its engine: allow for a slow machine.
const OCR_TIMEOUT = 120000;

test("camera auto-add: a card held to the camera lands once on the own battlefield, by its picture or its name", async () => {
  // Both cameras show the card; its catalogue picture is the card alone, on a loopback server of the test's.
  // The art's fine lines are what a careless shrink to the fingerprint's few pixels turns into noise.
  const drawing = await suite.context.newPage();
  const picture = await drawCardPicture(drawing, { name: CARD });
  await drawing.close();
  const video = join(tempDir("tm-e2e-remote-camera-"), "card.y4m");
  writeY4m(video, picture);
  const pictures = createServer((req, res) => res.writeHead(200, { "Content-Type": "image/png" }).end(picture.cardPng));
  await new Promise((done) => pictures.listen(0, "127.0.0.1", done));
  sqlite(ann.dataDir, `UPDATE card_printings SET image_small = 'http://127.0.0.1:${pictures.address().port}/card.png' WHERE scryfall_id = '${CARD_PRINTING}'`);
  // Ann's deck: the card with a picture, and two without one (Lightning Bolt has a second printing).
  const deck = addDeck(ann, "Blue Tricks", "mtg", [CARD_PRINTING, "10000000-0000-4000-a000-000000000001", "10000000-0000-4000-a000-000000000002"]);
  const cameraArgs = [...CALL_BROWSER, `--use-file-for-fake-video-capture=${video}`];
  const [annCamera, bobCamera] = await Promise.all([launchBrowser(cameraArgs), launchBrowser(cameraArgs)]);
  try {
    for (const context of [annCamera, bobCamera]) await context.addInitScript(watchScanner);
    const host = await remotePage(annCamera, ann, { tm_player_name: "Ann", tm_netplay_deck: String(deck) });
    const guest = await remotePage(bobCamera, bob, { tm_player_name: "Bob" });
    await hostAndJoin(host, guest, "Same network");
    for (const page of [host, guest]) {
      assert.equal(await page.getByTestId("scanner-status").count(), 0, "the scanner runs only with the camera on");
      await page.getByRole("button", { name: "📹 Start camera" }).click();
      await page.getByText("scanning", { exact: true }).waitFor();
    }

    // Ann's deck gives the picture index: one card of three has a picture.
    const index = host.getByTestId("picture-index");
    await index.getByText("recognizing against 1 of 3 cards in this deck", { exact: false }).waitFor();
    assert.equal(
      await index.innerText(),
      "recognizing against 1 of 3 cards in this deck — 2 have no image cached and won't be recognized (hover to list)",
    );
    assert.deepEqual((await index.locator("[title]").getAttribute("title")).split("\n").sort(), ["Lightning Bolt", "Sol Ring"]);
    // Bob has no deck: the scanner reads names.
    await guest
      .getByText(
        "No deck selected — picture matching is off, so cards are being recognized by reading their names. Pick a deck above to turn it on. (The deck list only shows decks for the game selected in the sidebar.)",
      )
      .waitFor();

    // Two frames agreeing put the card on the own battlefield, and the other side sees it.
    for (const [page, other] of [[host, guest], [guest, host]]) {
      const scanned = () => page.evaluate(() => JSON.stringify({ lines: window.scannerLines, toasts: window.toasts }));
      await page
        .locator(`[data-testid="own-card"][title="${CARD} — right-click for options"]`)
        .waitFor({ timeout: OCR_TIMEOUT })
        .catch(async (err) => assert.fail(`${err.message}\n${await scanned()}`));
      // A name read takes long enough for the first of the two frames to show; picture matches may follow
      // each other within one rendering.
      if (page === guest) {
        const lines = await page.evaluate(() => window.scannerLines);
        assert.ok(lines.includes(`Confirming: ${CARD} (1/2) — hold the card steady…`), `no confirmation among ${await scanned()}`);
      }
      // Held upright, it is added untapped.
      await other.getByTestId("opponent-panel").locator(`[data-testid="peer-card"][title="${CARD}"]`).waitFor().catch(async (err) => {
        // Whether the card reached the other program, to tell a lost message from a page that missed it.
        const cores = await Promise.all([ann, bob].map((p) => invokeOk(p, "netplay_status").catch((e) => String(e))));
        assert.fail(`${err.message}\nboth programs' sessions: ${JSON.stringify(cores).slice(0, 4000)}`);
      });
      assert.equal(await page.getByTestId("own-card").getAttribute("data-tapped"), null);
    }
    // Ann's camera card was recognised by its picture.
    await host.getByLabel("Show what the scanner sees").check();
    await host.getByTestId("scan-diag").getByText(/^matched by picture · \d+\/256 off$/).waitFor();

    // Held there for more frames, the card is not added again.
    for (const page of [host, guest]) {
      const seen = await page.evaluate(() => window.videoFrames);
      await page.waitForFunction((n) => window.videoFrames >= n + 3, seen, { timeout: OCR_TIMEOUT });
      assert.equal(await page.getByTestId("own-card").count(), 1);
      assert.deepEqual((await page.evaluate(() => window.toasts)).filter((t) => t.includes("battlefield")), [`${CARD} → battlefield`]);
      await page.getByTestId("scanner-status").getByText(new RegExp(`^Last read: “${CARD}” · \\d+% conf · \\d+ match(es)?$`)).waitFor();
    }
    assert.equal(await host.getByTestId("opponent-panel").getByTestId("peer-card").count(), 1);
    await shot(host, "remote-camera-auto-add");

    // With auto-add off the scanner stops.
    await guest.getByLabel("Auto-add cards from the camera to my battlefield").uncheck();
    await guest.getByTestId("scanner-status").waitFor({ state: "detached" });
    assert.equal(await guest.getByText("scanning", { exact: true }).count(), 0);

    await status(guest).getByRole("button", { name: "Leave" }).click();
    await badge(host, "Disconnected").waitFor();
    assert.deepEqual([...host.errors, ...guest.errors], []);
  } finally {
    await Promise.all([annCamera.close(), bobCamera.close()]);
    await new Promise((done) => pictures.close(done));
  }
});
