// Pictures of the cloud screens, for looking at them by eye (not a test): the account dialog's modes,
// then, signed in against the cloud test server (tests/cloud/), the sidebar's account footer and the
// Settings page's cloud block with a collector's pending rows, the first-sync question once another
// device has uploaded, the typed confirmation of leaving, and the Dashboard's restore offer on an empty
// device, in Chromium at 1440×900 and 1024×700; the signed-in Settings page, the Dashboard and the
// restore offer in the real window too (under Xvfb, scripts/screenshot-window on a copy of the data
// folder).
//   TALLOWMERE_BIN=build/src/shell/tallowmere-fixture TALLOWMERE_E2E_SCRYFALL_PORT=PORT node ui/e2e/look-cloud.mjs [OUT_DIR]
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import {
  bin, cleanupAll, invokeOk, launchBrowser, openApp, repoDir, seedDataDir, startCloudFixture, startProgram, startSeededProgram,
  tempDir, testConfigHome,
} from "./harness.mjs";

const out = resolve(process.argv[2] ?? "build/look-cloud");
mkdirSync(out, { recursive: true });
const port = Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT);
if (!port) throw new Error("set TALLOWMERE_E2E_SCRYFALL_PORT to the fixture build's loopback port");

const SIZES = [
  [1440, 900],
  [1024, 700],
];

try {
  const cloud = await startCloudFixture(port);
  if (!cloud) throw new Error("this checkout has no cloud test server (tests/cloud/server.mjs)");
  const auth = await import(pathToFileURL(join(repoDir, "tests/cloud/auth.mjs")).href);

  const dataDir = tempDir("tm-look-cloud-");
  seedDataDir(dataDir, "collector-seed.sql");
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

  // Each further device in a browser of its own: the programs share the loopback host, and with it
  // the cookie that carries each one's bridge token.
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
  for (const [id, quantity] of [["10000000-0000-4000-a000-000000000001", 2], ["10000000-0000-4000-a000-000000000002", 1]]) {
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
    const file = join(out, name);
    const asked = cloud.edgeLog.length;
    await promisify(execFile)(join(repoDir, "scripts/screenshot-window"), [resolve(bin), file, "3", folder], {
      env: { ...process.env, TALLOWMERE_START_PAGE: route, XDG_CONFIG_HOME: testConfigHome() },
    });
    console.log(file);
    const read = cloud.edgeLog.slice(asked).filter((r) => r.method === "GET" && r.path.includes("/rest/v1/profiles"));
    if (!read.some((r) => r.status === 200)) {
      throw new Error(`the window's profile read was not answered: ${JSON.stringify(cloud.edgeLog.slice(asked))}`);
    }
  }
} finally {
  await cleanupAll();
}
