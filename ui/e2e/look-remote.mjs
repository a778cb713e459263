// Pictures of a connected remote game, for looking at them by eye (not a test): two programs in Chromium
// at 1440×900 and 1024×700, with cards on both tables, chat, and both cameras playing a card picture; then
// the real window (WebKitGTK under a virtual X display) joined over the LAN link to a game hosted in
// Chromium. The window gets its clicks and the typed room code from xdotool, at the places the same page
// has them in Chromium at the window's size.
//   TALLOWMERE_BIN=build/src/shell/tallowmere-fixture node ui/e2e/look-remote.mjs [OUT_DIR]
// It runs itself under xvfb-run when no display is given to it.
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { bin, cleanupAll, invokeOk, launchBrowser, openApp, sqlite, startSeededProgram, tempDir, seedDataDir, testConfigHome } from "./harness.mjs";
import { centre, clickWindow, onVirtualDisplay, pictureScreen as pictureWindowScreen, settle, startWindow, typeInto, xdo } from "./window.mjs";
import { drawCardPicture, writeY4m } from "./cardPicture.mjs";
import { CALL_BROWSER, addCard, addDeck, badge, chat, hostAndJoin, log, remotePage, status, toast } from "./remotePlay.mjs";

onVirtualDisplay(fileURLToPath(import.meta.url));

const out = resolve(process.argv[2] ?? "build/look-remote");
mkdirSync(out, { recursive: true });
const SIZES = [
  [1440, 900],
  [1024, 700],
];
const CARDS = [
  ["10000000-0000-4000-a000-000000000003", "Counterspell"],
  ["10000000-0000-4000-a000-000000000001", "Lightning Bolt"],
  ["10000000-0000-4000-a000-000000000002", "Sol Ring"],
];

const saved = [];
async function shoot(page, name) {
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    const path = join(out, `${name}-${width}x${height}.png`);
    await page.screenshot({ path });
    saved.push(path);
  }
  await page.setViewportSize({ width: 1440, height: 900 });
}

// The catalogue pictures of the cards, drawn, on a loopback server; the camera's video shows the first.
async function drawPictures() {
  const context = await launchBrowser();
  const page = await context.newPage();
  const pictures = new Map();
  let camera = null;
  for (const [id, name] of CARDS) {
    const picture = await drawCardPicture(page, { name, art: "scene" });
    pictures.set(id, picture.cardPng);
    camera ??= picture;
  }
  await context.close();
  const video = join(tempDir("tm-look-remote-"), "card.y4m");
  writeY4m(video, camera);
  const server = createServer((req, res) => {
    const png = pictures.get(req.url.slice(1));
    if (!png) return res.writeHead(404).end();
    res.writeHead(200, { "Content-Type": "image/png" }).end(png);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { video, base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

function usePictures(dataDir, base) {
  for (const [id] of CARDS) sqlite(dataDir, `UPDATE card_printings SET image_small = '${base}/${id}', image_normal = '${base}/${id}' WHERE scryfall_id = '${id}'`);
}

// The window program on a seeded data folder of its own, on the remote play layer.
async function startRemoteWindow(base) {
  const dataDir = tempDir("tm-look-window-");
  seedDataDir(dataDir);
  usePictures(dataDir, base);
  execFileSync(bin, ["invoke", "set_setting", JSON.stringify({ key: "stun_url", value: "stun:127.0.0.1:9" })], {
    env: { ...process.env, TALLOWMERE_DATA_DIR: dataDir, XDG_CONFIG_HOME: testConfigHome() },
    stdio: "pipe",
  });
  return startWindow(dataDir, "/play?remote=1");
}

const pictureScreen = (name) => saved.push(pictureWindowScreen(join(out, `${name}.png`)));

try {
  const pictures = await drawPictures();
  const [ann, bob] = await Promise.all([startSeededProgram(), startSeededProgram()]);
  for (const p of [ann, bob]) {
    usePictures(p.dataDir, pictures.base);
    await invokeOk(p, "set_setting", { key: "stun_url", value: "stun:127.0.0.1:9" });
  }
  const deck = addDeck(ann, "Blue Tricks", "mtg", CARDS.map(([id]) => id));
  const cameraArgs = [...CALL_BROWSER, `--use-file-for-fake-video-capture=${pictures.video}`];
  const [annBrowser, bobBrowser] = await Promise.all([launchBrowser(cameraArgs), launchBrowser(cameraArgs)]);

  // Both sides in Chromium.
  const host = await remotePage(annBrowser, ann, { tm_player_name: "Ann", tm_netplay_deck: String(deck) });
  const guest = await remotePage(bobBrowser, bob, { tm_player_name: "Bob" });
  await shoot(guest, "chromium-setup");
  await host.getByRole("group", { name: "Connection" }).getByRole("button", { name: "Same network" }).click();
  await host.getByRole("button", { name: "Host game" }).click();
  await badge(host, "Waiting for a player…").waitFor();
  await shoot(host, "chromium-waiting");
  await status(host).getByRole("button", { name: "Leave" }).click();
  await badge(host, "Not connected").or(badge(host, "Disconnected")).waitFor();
  await hostAndJoin(host, guest, "Same network");
  await addCard(host, "Lightning", "Lightning Bolt");
  await addCard(host, "Sol Ring", "Sol Ring");
  await host.getByTestId("own-card").last().click();
  await addCard(guest, "Lightning", "Lightning Bolt");
  await chat(guest, "Good luck, have fun!");
  await chat(host, "You too — your turn first.");
  await guest.getByRole("button", { name: "d20", exact: true }).click();
  await log(host).getByText(/🎲 rolled a d20/).waitFor();
  await shoot(host, "chromium-connected-host");
  for (const page of [host, guest]) await page.getByRole("button", { name: "📹 Start camera" }).click();
  await host.getByLabel("Show what the scanner sees").check();
  await Promise.all(
    [host, guest].map((page) => toast(page, "Counterspell → battlefield").waitFor({ timeout: 120000 }).catch(() => null)),
  );
  await shoot(host, "chromium-camera-host");
  await shoot(guest, "chromium-camera-guest");
  await host.getByTestId("own-panel").scrollIntoViewIfNeeded();
  await shoot(host, "chromium-camera-host-table");
  await status(guest).getByRole("button", { name: "Leave" }).click();
  await badge(host, "Disconnected").waitFor();
  await shoot(host, "chromium-after-leave");

  // The window joins a game that Ann hosts in Chromium. Its clicks land where Chromium has the same
  // controls at the window's size.
  const win = await startRemoteWindow(pictures.base);
  // A first start: the window opens with the tour, which goes first.
  const measure = await openApp(bobBrowser, bob, "/play?remote=1", { init: 'localStorage.removeItem("tm_onboarded")' });
  await measure.setViewportSize({ width: win.width, height: win.height });
  await status(measure).waitFor();
  const skip = measure.getByRole("dialog", { name: "Tour" }).getByRole("button", { name: "Skip" });
  const skipTour = await centre(skip);
  await skip.click();
  const sameNetwork = await centre(measure.getByRole("group", { name: "Connection" }).getByRole("button", { name: "Same network" }));
  await measure.getByRole("group", { name: "Connection" }).getByRole("button", { name: "Same network" }).click();
  const codeBox = await centre(measure.getByLabel("Room code"));
  const nameBox = await centre(measure.getByLabel("Your name"));
  await measure.close();

  await host.reload();
  await host.waitForFunction(() => document.documentElement.dataset.ready === "play");
  await host.getByRole("button", { name: "Remote play", exact: true }).click();
  await host.getByRole("group", { name: "Connection" }).getByRole("button", { name: "Same network" }).click();
  await host.getByRole("button", { name: "Host game" }).click();
  await badge(host, "Waiting for a player…").waitFor();
  const code = (await host.getByTestId("room-code-text").textContent()).trim();
  pictureScreen("window-setup");
  clickWindow(win, skipTour);
  clickWindow(win, sameNetwork);
  await typeInto(win, nameBox, "Cara");
  await typeInto(win, codeBox, code);
  xdo("key", "Return");
  await badge(host, "Connected")
    .waitFor({ timeout: 20000 })
    .catch((err) => {
      pictureScreen("window-join-failed");
      throw err;
    });
  await addCard(host, "Lightning", "Lightning Bolt");
  await addCard(host, "Counterspell", "Counterspell");
  await chat(host, "Welcome to the table!");
  // The window shows what arrives within a frame or two; it reports no state to wait for.
  await settle(1500);
  pictureScreen("window-connected");
  xdo("mousemove", String(win.x + Math.round(win.width * 0.45)), String(win.y + Math.round(win.height * 0.6)));
  for (let i = 0; i < 10; i++) xdo("click", "5");
  await settle(800);
  pictureScreen("window-connected-scrolled");
  win.stop();
  pictures.close();
  console.log(saved.join("\n"));
} finally {
  await cleanupAll();
}
