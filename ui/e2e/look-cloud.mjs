// Pictures of the cloud screens, for looking at them by eye (not a test): the account dialog's modes,
// then, signed in against the cloud test server (tests/cloud/), the sidebar's account footer and the
// Settings page's cloud block with a collector's pending rows, the first-sync question once another
// device has uploaded, the typed confirmation of leaving, and the Dashboard's restore offer on an empty
// device, in Chromium at 1440×900 and 1024×700. Then the real window (WebKitGTK under a virtual X
// display): the signed-in Settings page, the Dashboard and the restore offer on copies of those data
// folders, and, given clicks and keys by xdotool, the dialog's sign-in, create-account, verify, forgot
// and reset modes, a sign-in, the first-sync choice and the typed erase confirmation (in a window made
// taller, 1440×1600, so the Settings page's cloud block is on its first screen). Last, a Download that
// brings rows and keeps a larger local quantity over the cloud's, with its summary and the conflict
// box, in Chromium at both sizes and in the tall window.
//   TALLOWMERE_BIN=build/src/shell/tallowmere-fixture TALLOWMERE_E2E_SCRYFALL_PORT=PORT node ui/e2e/look-cloud.mjs [OUT_DIR]
// It runs itself under xvfb-run when no display is given to it.
import { cpSync, mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  cleanupAll, invokeOk, launchBrowser, openApp, repoDir, seedDataDir, sqlite, startCloudFixture, startProgram, startSeededProgram, tempDir,
  waitUntil,
} from "./harness.mjs";
import { centre, clickWindow, onVirtualDisplay, pictureScreen, settle, startWindow, typeInto, xdo } from "./window.mjs";

// A display tall enough for the window at TALL_WINDOW.
onVirtualDisplay(fileURLToPath(import.meta.url), "1600x1700");

const out = resolve(process.argv[2] ?? "build/look-cloud");
mkdirSync(out, { recursive: true });
const port = Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT);
if (!port) throw new Error("set TALLOWMERE_E2E_SCRYFALL_PORT to the fixture build's loopback port");

const SIZES = [
  [1440, 900],
  [1024, 700],
];

// The window opens as a returning user sees it, past the first-run tour.
// The Settings page's cloud block lies below the window's first screen: the first-sync window is made
// tall enough to show it whole.
const TALL_WINDOW = [1440, 1600];
const WINDOW_STORAGE = { TALLOWMERE_PAGE_STORAGE: JSON.stringify({ tm_onboarded: "true" }) };

const BOLT = "10000000-0000-4000-a000-000000000001";
const RING = "10000000-0000-4000-a000-000000000002";
const COUNTERSPELL = "10000000-0000-4000-a000-000000000003";

function collectorFolder() {
  const dir = tempDir("tm-look-cloud-");
  seedDataDir(dir, "collector-seed.sql");
  return dir;
}

function windowShot(name, win) {
  console.log(pictureScreen(join(out, name), win));
}

try {
  const cloud = await startCloudFixture(port);
  // Resolves once the cloud has answered a request after the `since`-th that passes `test`.
  const answered = async (since, test, what) => {
    const deadline = Date.now() + 60000;
    for (;;) {
      const hit = cloud.edgeLog.slice(since).find((r) => r.status && test(r));
      if (hit) {
        if (hit.status >= 400) throw new Error(`${what} was answered ${hit.status}: ${JSON.stringify(cloud.edgeLog.slice(since))}`);
        return hit;
      }
      if (Date.now() > deadline) throw new Error(`${what} never reached the cloud: ${JSON.stringify(cloud.edgeLog.slice(since))}`);
      await settle(100);
    }
  };
  if (!cloud) throw new Error("this checkout has no cloud test server (tests/cloud/server.mjs)");
  const auth = await import(pathToFileURL(join(repoDir, "tests/cloud/auth.mjs")).href);

  const dataDir = collectorFolder();
  const program = await startProgram(dataDir);
  const context = await launchBrowser();
  context.setDefaultTimeout(300000);
  const page = await openApp(context, program, "/", { init: () => localStorage.setItem("tm_onboarded", "true") });
  const dialog = page.getByTestId("account-dialog");
  const shotOf = async (p, name, width) => {
    const file = join(out, `${name}-${width}.png`);
    await p.screenshot({ path: file });
    console.log(file);
  };
  const shot = (name, width) => shotOf(page, name, width);

  // Signed out: the dialog's sign-in and create-account modes at both sizes.
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" }).click();
    await dialog.waitFor();
    await shot("account-sign-in", width);
    await dialog.getByRole("button", { name: "Create an account" }).click();
    await shot("account-create", width);
    await dialog.getByRole("button", { name: "← Back to sign in" }).click();
    await dialog.getByRole("button", { name: "Forgot password?" }).click();
    await shot("account-forgot", width);
    await dialog.getByRole("button", { name: "← Back to sign in" }).click();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  }

  // Sign up with the mailed code; the verify mode on the way.
  await page.setViewportSize({ width: 1440, height: 900 });
  const email = `collector${Date.now().toString(36)}@example.com`;
  await page.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" }).click();
  await dialog.getByRole("button", { name: "Create an account" }).click();
  await dialog.getByLabel("Email").fill(email);
  await dialog.getByLabel("Username").fill("Rowan_Collector");
  await dialog.getByLabel("Password").fill("tallow-pass-1");
  await dialog.getByRole("button", { name: "Create account" }).click();
  await page.locator('[data-mode="verify"]').waitFor();
  await shot("account-verify", 1440);
  await dialog.getByLabel("Code").fill(auth.lastCode(email, "signup"));
  await dialog.getByRole("button", { name: "Verify & sign in" }).click();
  await page.getByTestId("account-badge").waitFor();

  // Signed in: the footer on the Dashboard, the cloud block of Settings with its pending counts.
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.getByTestId("sidebar").getByRole("link", { name: "Dashboard" }).click();
    await page.getByTestId("dashboard-tiles").waitFor();
    await shot("signed-in-dashboard", width);
    await page.getByTestId("sidebar").getByRole("link", { name: "Settings" }).click();
    const block = page.getByTestId("cloud-sync");
    await block.waitFor();
    await block.getByText(/waiting|pending|Nothing/i).first().waitFor().catch(() => {});
    await page.waitForLoadState("networkidle");
    await block.scrollIntoViewIfNeeded();
    await shot("signed-in-settings", width);
  }

  // Each further device in a browser of its own, as a second computer has.
  const signInOn = async (server, route) => {
    const p = await openApp(await launchBrowser(), server, route, { init: () => localStorage.setItem("tm_onboarded", "true") });
    await p.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" }).click();
    const d = p.getByTestId("account-dialog");
    await d.getByLabel("Email").fill(email);
    await d.getByLabel("Password").fill("tallow-pass-1");
    await d.getByRole("button", { name: "Sign in" }).click();
    await p.getByTestId("account-badge").waitFor();
    return p;
  };

  // Another device uploads first; this one's Upload then asks which copy to keep.
  const other = await startSeededProgram();
  for (const [id, quantity] of [[BOLT, 2], [RING, 1]]) {
    await invokeOk(other, "add_collection_item", { item: { scryfall_id: id, quantity } });
  }
  const otherPage = await signInOn(other, "/settings");
  await otherPage.getByTestId("cloud-sync").getByRole("button", { name: "Upload" }).click();
  await otherPage.getByTestId("push-summary").waitFor();
  await page.getByTestId("sidebar").getByRole("link", { name: "Dashboard" }).click();
  await page.getByTestId("sidebar").getByRole("link", { name: "Settings" }).click();
  const block = page.getByTestId("cloud-sync");
  await block.getByRole("button", { name: "Upload" }).click();
  const choice = page.getByTestId("first-sync-choice");
  await choice.waitFor();
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await choice.scrollIntoViewIfNeeded();
    await shot("first-sync-choice", width);
  }
  await choice.getByRole("button", { name: "Not now" }).click();
  await block.getByRole("button", { name: "Erase cloud data" }).click();
  await block.getByPlaceholder("ERASE").fill("erase");
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await block.getByTestId("leaving-panel").scrollIntoViewIfNeeded();
    await shot("leaving-confirm", width);
  }
  await block.getByRole("button", { name: "Cancel" }).click();
  await page.close();

  // An empty device signed in to the account that now holds rows: the Dashboard offers to restore.
  const empty = await startSeededProgram();
  const emptyPage = await signInOn(empty, "/");
  await emptyPage.getByTestId("restore-offer").waitFor();
  for (const [width, height] of SIZES) {
    await emptyPage.setViewportSize({ width, height });
    await shotOf(emptyPage, "restore-offer", width);
  }

  // The real window on a copy of the signed-in folder (the session is sealed with the run's key). The
  // window reaches the cloud through this process's fixture origin, so the program runs beside the
  // event loop, never blocking it: a window whose requests nobody answers waits for its profile forever.
  // The profile's name is changed first, so the picture shows the profile read by the window and not
  // the name the session carries from sign-up.
  await cloud.sql(`UPDATE public.profiles SET username = 'Rowan_Profile' WHERE lower(username) = 'rowan_collector';`);
  const windows = [
    ["window-signed-in-settings.png", "/settings", dataDir],
    ["window-signed-in-dashboard.png", "/", dataDir],
    ["window-restore-offer.png", "/", empty.dataDir],
  ];
  for (const [name, route, folder] of windows) {
    const copy = tempDir("tm-look-cloud-window-");
    cpSync(folder, copy, { recursive: true });
    const asked = cloud.edgeLog.length;
    const win = await startWindow(copy, route, WINDOW_STORAGE);
    await answered(asked, (r) => r.method === "GET" && r.path.includes("/rest/v1/profiles"), "the window's profile read");
    await settle(3000); // the last pictures paint; the window reports no state past "ready"
    windowShot(name, win);
    await win.stop();
  }

  // The dialog's modes, the first-sync choice and the typed confirmation in the window, which takes
  // its clicks and keys from xdotool where a device in Chromium, at the window's size and on the same
  // data, has the same controls; each of its steps is waited for in the requests it sends the cloud.
  const measurer = await startProgram(collectorFolder());
  const measureContext = await launchBrowser();
  measureContext.setDefaultTimeout(60000);
  const measuring = async (route, win) => {
    const p = await openApp(measureContext, measurer, route, { init: () => localStorage.setItem("tm_onboarded", "true") });
    await p.setViewportSize({ width: win.width, height: win.height });
    return p;
  };
  // The place of a control the window shows without scrolling (the window cannot be scrolled to it).
  const placeOf = async (p, locator) => {
    const place = await centre(locator);
    const view = p.viewportSize();
    if (place[0] >= view.width || place[1] >= view.height) throw new Error(`a control lies outside the window at ${place}`);
    return place;
  };

  // A new device signed out: sign in, create an account, then verify the mailed code.
  const signUp = await startWindow(collectorFolder(), "/", WINDOW_STORAGE);
  let m = await measuring("/", signUp);
  const footerButton = m.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" });
  const footerAt = await placeOf(m, footerButton);
  await footerButton.click();
  let md = m.getByTestId("account-dialog");
  const createLinkAt = await placeOf(m, md.getByRole("button", { name: "Create an account" }));
  await md.getByRole("button", { name: "Create an account" }).click();
  const signUpAt = {
    email: await placeOf(m, md.getByLabel("Email")),
    username: await placeOf(m, md.getByLabel("Username")),
    password: await placeOf(m, md.getByLabel("Password")),
    submit: await placeOf(m, md.getByRole("button", { name: "Create account" })),
  };
  // The verify mode's places, on an address of the measuring device's own.
  await md.getByLabel("Email").fill(`measure${Date.now().toString(36)}@example.com`);
  await md.getByLabel("Username").fill("Measure_Only");
  await md.getByLabel("Password").fill("tallow-pass-1");
  await md.getByRole("button", { name: "Create account" }).click();
  await m.locator('[data-mode="verify"]').waitFor();
  const codeAt = await placeOf(m, md.getByLabel("Code"));
  const verifyAt = await placeOf(m, md.getByRole("button", { name: "Verify & sign in" }));
  await m.close();

  clickWindow(signUp, footerAt);
  await settle(800);
  windowShot("window-account-sign-in.png", signUp);
  clickWindow(signUp, createLinkAt);
  await settle(800);
  windowShot("window-account-create.png", signUp);
  const windowEmail = `window${Date.now().toString(36)}@example.com`;
  await typeInto(signUp, signUpAt.email, windowEmail);
  await typeInto(signUp, signUpAt.username, "Wren_Window");
  await typeInto(signUp, signUpAt.password, "tallow-pass-1");
  let asked = cloud.edgeLog.length;
  clickWindow(signUp, signUpAt.submit);
  await answered(asked, (r) => r.method === "POST" && r.path.includes("/auth/v1/signup"), "the window's sign-up");
  await settle(800);
  windowShot("window-account-verify.png", signUp);
  await typeInto(signUp, codeAt, auth.lastCode(windowEmail, "signup"));
  asked = cloud.edgeLog.length;
  clickWindow(signUp, verifyAt);
  await answered(asked, (r) => r.method === "GET" && r.path.includes("/rest/v1/profiles"), "the window's profile read after verifying");
  await settle(1500);
  windowShot("window-account-verified.png", signUp);
  await signUp.stop();

  // A device signed out asks to reset the password of the account: the dialog's forgot mode, then the
  // reset mode once the code is mailed. Chromium's reset mode is pictured on the way, at both sizes.
  const forgot = await startWindow(collectorFolder(), "/", WINDOW_STORAGE);
  m = await measuring("/", forgot);
  await m.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" }).click();
  md = m.getByTestId("account-dialog");
  const forgotLinkAt = await placeOf(m, md.getByRole("button", { name: "Forgot password?" }));
  await md.getByRole("button", { name: "Forgot password?" }).click();
  const forgotAt = {
    email: await placeOf(m, md.getByLabel("Email")),
    submit: await placeOf(m, md.getByRole("button", { name: "Send reset code" })),
  };
  await md.getByLabel("Email").fill(email);
  await md.getByRole("button", { name: "Send reset code" }).click();
  await m.locator('[data-mode="reset"]').waitFor();
  for (const [width, height] of SIZES) {
    await m.setViewportSize({ width, height });
    await shotOf(m, "account-reset", width);
  }
  await m.close();

  clickWindow(forgot, footerAt);
  await settle(800);
  clickWindow(forgot, forgotLinkAt);
  await settle(800);
  windowShot("window-account-forgot.png", forgot);
  await typeInto(forgot, forgotAt.email, email);
  asked = cloud.edgeLog.length;
  clickWindow(forgot, forgotAt.submit);
  await answered(asked, (r) => r.method === "POST" && r.path.includes("/auth/v1/recover"), "the window's reset request");
  await settle(800);
  windowShot("window-account-reset.png", forgot);
  await forgot.stop();

  // A device with rows of its own signs in to the account that holds the other device's upload: its
  // Upload asks which copy to keep; then the erase confirmation, typed.
  const firstSync = await startWindow(collectorFolder(), "/settings", WINDOW_STORAGE, TALL_WINDOW);
  m = await measuring("/settings", firstSync);
  await m.getByTestId("cloud-sync").waitFor();
  const signInOpenAt = await placeOf(m, m.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" }));
  await m.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" }).click();
  md = m.getByTestId("account-dialog");
  const signInAt = {
    email: await placeOf(m, md.getByLabel("Email")),
    password: await placeOf(m, md.getByLabel("Password")),
    submit: await placeOf(m, md.getByRole("button", { name: "Sign in" })),
  };
  await md.getByLabel("Email").fill(email);
  await md.getByLabel("Password").fill("tallow-pass-1");
  await md.getByRole("button", { name: "Sign in" }).click();
  await m.getByTestId("account-badge").waitFor();
  const mBlock = m.getByTestId("cloud-sync");
  await mBlock.getByTestId("pending-line").getByText(/waiting|pending|Nothing/i).waitFor().catch(() => {});
  const uploadAt = await placeOf(m, mBlock.getByRole("button", { name: "Upload" }));
  await mBlock.getByRole("button", { name: "Upload" }).click();
  await mBlock.getByTestId("first-sync-choice").waitFor();
  const notNowAt = await placeOf(m, mBlock.getByTestId("first-sync-choice").getByRole("button", { name: "Not now" }));
  await mBlock.getByTestId("first-sync-choice").getByRole("button", { name: "Not now" }).click();
  const eraseAt = await placeOf(m, mBlock.getByRole("button", { name: "Erase cloud data" }));
  await m.close();
  await measureContext.close();

  clickWindow(firstSync, signInOpenAt);
  await settle(800);
  windowShot("window-account-sign-in-tall.png", firstSync);
  await typeInto(firstSync, signInAt.email, email);
  await typeInto(firstSync, signInAt.password, "tallow-pass-1");
  asked = cloud.edgeLog.length;
  clickWindow(firstSync, signInAt.submit);
  await answered(asked, (r) => r.method === "GET" && r.path.includes("/rest/v1/profiles"), "the window's profile read after signing in").catch((err) => {
    windowShot("window-sign-in-failed.png", firstSync);
    throw err;
  });
  await settle(1500);
  windowShot("window-signed-in-pending.png", firstSync);
  asked = cloud.edgeLog.length;
  clickWindow(firstSync, uploadAt);
  await answered(asked, (r) => r.path.includes("/rest/v1/"), "the window's first-sync check");
  await settle(1500);
  windowShot("window-first-sync-choice.png", firstSync);
  clickWindow(firstSync, notNowAt);
  await settle(500);
  clickWindow(firstSync, eraseAt);
  await settle(500); // the confirmation's field takes the focus as it opens
  xdo("type", "--delay", "30", "erase");
  await settle(500);
  windowShot("window-leaving-confirm.png", firstSync);
  await firstSync.stop();

  // Two devices disagree about one entry's quantity: the empty device restores the account, raises
  // the entry and has not sent that yet when the first device lowers it, adds a card and uploads. The
  // restored device's Download brings the rows, keeps its larger count and says so, in Chromium and in
  // the window (on a copy of the restored folder, before Chromium's Download, so both have the same
  // rows to fetch).
  await emptyPage.setViewportSize({ width: 1440, height: 900 });
  await emptyPage.getByTestId("restore-offer").getByRole("button", { name: "Restore from cloud" }).click();
  await emptyPage.getByTestId("restore-offer").getByText(/^Restored 2 items/).waitFor();
  const entryOf = async (server, id) => (await invokeOk(server, "list_collection", { filter: null })).find((i) => i.card.scryfall_id === id);
  await invokeOk(empty, "update_collection_item", { item: { id: (await entryOf(empty, BOLT)).id, quantity: 5 } });
  await invokeOk(other, "update_collection_item", { item: { id: (await entryOf(other, BOLT)).id, quantity: 1 } });
  await invokeOk(other, "add_collection_item", { item: { scryfall_id: COUNTERSPELL, quantity: 4 } });
  await otherPage.getByTestId("sidebar").getByRole("link", { name: "Dashboard" }).click();
  await otherPage.getByTestId("sidebar").getByRole("link", { name: "Settings" }).click();
  await otherPage.getByTestId("cloud-sync").getByRole("button", { name: "Upload" }).click();
  await otherPage.getByTestId("push-summary").getByText("Sent 2 rows.").waitFor();

  const conflictFolder = tempDir("tm-look-cloud-window-");
  cpSync(empty.dataDir, conflictFolder, { recursive: true });
  const conflictWin = await startWindow(conflictFolder, "/settings", WINDOW_STORAGE, TALL_WINDOW);
  await emptyPage.getByTestId("sidebar").getByRole("link", { name: "Settings" }).click();
  const receiving = emptyPage.getByTestId("cloud-sync");
  await receiving.getByTestId("pending-line").waitFor();
  await emptyPage.setViewportSize({ width: conflictWin.width, height: conflictWin.height });
  const downloadAt = await placeOf(emptyPage, receiving.getByRole("button", { name: "Download" }));
  await receiving.getByRole("button", { name: "Download" }).click();
  await receiving.getByTestId("quantity-conflicts").waitFor();
  for (const [width, height] of SIZES) {
    await emptyPage.setViewportSize({ width, height });
    await receiving.getByTestId("sync-panel").scrollIntoViewIfNeeded();
    await shotOf(emptyPage, "download-conflict", width);
  }
  clickWindow(conflictWin, downloadAt);
  await waitUntil("the window's Download", () => sqlite(conflictFolder, `SELECT count(*) FROM collection_items WHERE scryfall_id = '${COUNTERSPELL}'`) === "1", { timeout: 60000 });
  await settle(1500);
  windowShot("window-download-conflict.png", conflictWin);
  await conflictWin.stop();
} finally {
  await cleanupAll();
}
