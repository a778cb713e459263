// The collection's card scanner in Chromium with a fake camera: a generated
// card picture with a large, clear name is read, matched and added; a denied
// camera leaves "From photo" working; blocked recognizer files say so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { uiDir, tempDir, seedDataDir, startProgram, openApp, invokeDirect } from "../harness.mjs";
import { drawCardPicture, writeY4m } from "../cardPicture.mjs";
import { suite, needsCore } from "../suite.mjs";

const CARD = "Counterspell";
// The recognizer starts in a worker and compiles its engine: allow for a slow machine.
const OCR_TIMEOUT = 120000;
const pictures = {};

// The scanner lives in the Collection page's "Scan" dialog.
const hasCollectionPage = () => readFileSync(join(uiDir, "src/shell/pages.js"), "utf8").includes('route: "/collection"');

// The card picture as the fake camera's video and as a photo file, drawn once.
async function drawPictures() {
  if (pictures.png) return;
  const dir = tempDir("tm-e2e-scan-");
  const page = await suite.context.newPage();
  const picture = await drawCardPicture(page, { name: CARD });
  await page.close();
  pictures.y4m = join(dir, "card.y4m");
  pictures.png = join(dir, "card.png");
  writeY4m(pictures.y4m, picture);
  writeFileSync(pictures.png, picture.png);
}

async function browserWith(args) {
  await drawPictures();
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", ...args],
  });
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  context.setDefaultTimeout(15000);
  return { context, close: () => browser.close() };
}

async function openScanner(context, server, { block } = {}) {
  const page = await openApp(context, server, "/collection", {
    init: `localStorage.setItem("tm_onboarded", "true"); localStorage.setItem("tm_active_game", "mtg");`,
  });
  if (block) await page.route("**/tesseract/**", (route) => route.abort());
  await page.getByRole("button", { name: "Scan", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Scan cards" });
  await dialog.getByTestId("scanner").waitFor();
  return { page, dialog };
}

function skipUnlessReady(t) {
  if (needsCore(t, ["db_status", "scan_match", "add_collection_item", "list_collection"])) return true;
  if (!hasCollectionPage()) {
    t.skip("the Collection page, which holds the scanner, is not in this build");
    return true;
  }
  return false;
}

test("a card held to the camera is read, matched and added to the collection", async (t) => {
  if (skipUnlessReady(t)) return;
  const dataDir = tempDir("tm-e2e-scan-data-");
  seedDataDir(dataDir);
  const server = await startProgram(dataDir);
  await drawPictures();
  const browser = await browserWith([
    "--use-fake-ui-for-media-stream",
    "--use-fake-device-for-media-stream",
    `--use-file-for-fake-video-capture=${pictures.y4m}`,
  ]);
  try {
    const { dialog } = await openScanner(browser.context, server);
    await dialog.getByText("Live — scanning").waitFor({ timeout: OCR_TIMEOUT });
    await dialog.getByTestId("scan-status").getByText(new RegExp(`^Last read: “${CARD}” · \\d+% conf · 1 match$`)).waitFor({ timeout: OCR_TIMEOUT });
    await dialog.getByLabel("Quantity").fill("2");
    await dialog.getByTitle(`Add ${CARD}`).click();
    await dialog.page().locator(".toast", { hasText: `Added ${CARD} ×2` }).waitFor();
    await dialog.getByTestId("scan-log").getByText(`Scanned this session — 1 card (2 total)`).waitFor();
    const owned = (await invokeDirect(server, "list_collection", { filter: CARD })).value;
    assert.equal(owned.length, 1);
    assert.equal(owned[0].quantity, 2);
    assert.equal(owned[0].condition, "NM");
    // Closing the dialog stops the camera.
    await dialog.getByRole("button", { name: "Close dialog" }).click();
    await dialog.page().waitForFunction(() => !document.querySelector("video"));
  } finally {
    await browser.close();
  }
});

test("a denied camera shows Camera unavailable, and a photo still finds the card", async (t) => {
  if (skipUnlessReady(t)) return;
  const browser = await browserWith(["--use-fake-device-for-media-stream", "--deny-permission-prompts"]);
  try {
    const { dialog } = await openScanner(browser.context, suite.seeded);
    const unavailable = dialog.getByRole("alert");
    await unavailable.getByText("Camera unavailable").waitFor();
    assert.ok((await unavailable.innerText()).includes("You can still scan from a photo below."));
    await dialog.getByRole("button", { name: "↺ Retry camera" }).waitFor();
    await dialog.getByTestId("scan-photo").setInputFiles(pictures.png);
    await dialog.getByTitle(`Add ${CARD}`).waitFor({ timeout: OCR_TIMEOUT });
    assert.equal(await dialog.getByPlaceholder("Card name (type to search if it misreads)").inputValue(), CARD);
  } finally {
    await browser.close();
  }
});

test("with no camera at all the camera view says so in one line, and a photo still finds the card", async (t) => {
  if (skipUnlessReady(t)) return;
  // A granted prompt but no device, fake or real: the browser finds no camera to open.
  const browser = await browserWith(["--use-fake-ui-for-media-stream"]);
  try {
    // The answer of a machine without cameras, whatever this one has.
    await browser.context.addInitScript(() => {
      navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException("Requested device not found", "NotFoundError"));
    });
    const { dialog } = await openScanner(browser.context, suite.seeded);
    const none = dialog.getByRole("alert");
    await none.getByText("No camera found — you can still scan from a photo below.", { exact: true }).waitFor();
    assert.equal((await none.innerText()).trim(), "No camera found — you can still scan from a photo below.");
    assert.equal(await dialog.getByText("Camera unavailable").count(), 0);
    await dialog.getByRole("button", { name: "↺ Retry camera" }).waitFor();
    await dialog.getByTestId("scan-photo").setInputFiles(pictures.png);
    await dialog.getByTitle(`Add ${CARD}`).waitFor({ timeout: OCR_TIMEOUT });
  } finally {
    await browser.close();
  }
});

test("blocked recognizer files show the engine's failure in the status line", async (t) => {
  if (skipUnlessReady(t)) return;
  const browser = await browserWith(["--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream"]);
  try {
    const { dialog } = await openScanner(browser.context, suite.seeded, { block: true });
    const status = dialog.getByTestId("scan-status");
    await status.getByText(/^⚠ OCR (engine failed to load: )?createWorker failed: /).waitFor({ timeout: OCR_TIMEOUT });
    // Frames the camera goes on giving (skipped before the recognizer, or failing in it) keep the failure shown.
    await dialog.getByText("Live — scanning").waitFor();
    assert.match(await status.innerText(), /^⚠ OCR (engine failed to load: )?createWorker failed: /);
    // Typing a name still searches.
    await dialog.getByPlaceholder("Card name (type to search if it misreads)").fill(CARD);
    await dialog.getByRole("button", { name: "Search" }).click();
    await dialog.getByTitle(`Add ${CARD}`).waitFor();
  } finally {
    await browser.close();
  }
});
