// The cloud account and sync screens against the real test server (PostgreSQL + PostgREST + the gateway
// and its sign-in stand-in of tests/cloud/), reached by the page straight from its own origin through
// the fixture origin's "/cloud/": sign-up with the mailed code, the badge, sign-in failures in the
// dialog's words, the password reset, two devices that upload and download, the first-sync choice,
// erasing and deleting with their typed confirmations, the restore offer and sign-out.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { openApp, repoDir, sqlite, startCloudFixture, startSeededProgram, invokeOk, invokeDirect, launchBrowser, waitUntil } from "../harness.mjs";
import { suite } from "../suite.mjs";

const FIXTURE_PORT = Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT) || 0;
const BOLT = "10000000-0000-4000-a000-000000000001";
const RING = "10000000-0000-4000-a000-000000000002";
const COUNTERSPELL = "10000000-0000-4000-a000-000000000003";
const ONBOARDED = `localStorage.setItem("tm_onboarded", "true");`;
const SYNC_COMMANDS = ["sync_pending", "sync_first_sync_check", "sync_push", "sync_pull", "sync_keep_both", "sync_erase_cloud", "account_delete"];

let cloud = null; // the test server, or null when this build or checkout cannot reach one
let auth = null; // the sign-in stand-in's module: its mailbox and faults
let skipWhy = null;
let missingSync = []; // cloud-sync commands this build does not serve yet

before(async () => {
  if (!FIXTURE_PORT) return void (skipWhy = "set TALLOWMERE_E2E_SCRYFALL_PORT for a build whose services are loopback fixtures");
  cloud = await startCloudFixture(FIXTURE_PORT);
  if (!cloud) return void (skipWhy = "this checkout has no cloud test server (tests/cloud/server.mjs)");
  auth = await import(pathToFileURL(join(repoDir, "tests/cloud/auth.mjs")).href);
  for (const cmd of SYNC_COMMANDS) {
    const reply = await invokeDirect(suite.seeded, cmd, {});
    if (!reply.ok && reply.value === `Command ${cmd} not found`) missingSync.push(cmd);
  }
});

// The account tests need the test server; the sync tests the core's cloud-sync commands too.
function skipped(t, { sync = true } = {}) {
  if (skipWhy) return t.skip(skipWhy), true;
  if (sync && missingSync.length) return t.skip(`the core lacks ${missingSync.join(", ")}`), true;
  return false;
}

// A page whose console lines are kept, to show that no access token is ever written there.
// A second device at the same time has a browser of its own, as a second computer has.
async function open(server, path = "/", context = suite.context) {
  const page = await openApp(context, server, path, { init: ONBOARDED });
  page.consoleLines = [];
  page.on("console", (m) => page.consoleLines.push(m.text()));
  await page.getByTestId("account-footer").waitFor();
  return page;
}

const dialog = (page) => page.getByTestId("account-dialog");
const alertText = async (page) => (await dialog(page).getByRole("alert").textContent()).trim();

async function openDialog(page) {
  await page.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" }).click();
  await dialog(page).waitFor();
}

let accounts = 0;
function newAccount() {
  accounts += 1;
  const stamp = `${Date.now().toString(36)}${accounts}`;
  return { email: `collector${stamp}@example.com`, username: `Collector_${stamp}`.slice(0, 20), password: "tallow-pass-1" };
}

async function signUp(page, account) {
  await openDialog(page);
  await dialog(page).getByRole("button", { name: "Create an account" }).click();
  await dialog(page).getByLabel("Email").fill(account.email);
  await dialog(page).getByLabel("Username").fill(account.username);
  await dialog(page).getByLabel("Password").fill(account.password);
  await dialog(page).getByRole("button", { name: "Create account" }).click();
  await page.locator('[data-mode="verify"]').waitFor();
  const code = auth.lastCode(account.email, "signup");
  assert.match(code ?? "", /^\d{6}$/);
  await dialog(page).getByLabel("Code").fill(code);
  await dialog(page).getByRole("button", { name: "Verify & sign in" }).click();
  await page.getByTestId("account-badge").waitFor();
}

async function signIn(page, account, password = account.password) {
  await openDialog(page);
  await dialog(page).getByLabel("Email").fill(account.email);
  await dialog(page).getByLabel("Password").fill(password);
  await dialog(page).getByRole("button", { name: "Sign in" }).click();
}

// A new device and account, signed up and signed out again.
async function signedUpAndOut() {
  const page = await open(await device());
  const account = newAccount();
  await signUp(page, account);
  await signOut(page);
  return { page, account };
}

async function signOut(page) {
  await page.getByTestId("account-footer").getByRole("button", { name: "Sign out" }).click();
  await page.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" }).waitFor();
}

// A device of its own: the seeded catalogue and, when given, collection rows.
async function device(cards = []) {
  const server = await startSeededProgram();
  for (const [id, quantity] of cards) await invokeOk(server, "add_collection_item", { item: { scryfall_id: id, quantity } });
  return server;
}

const collectionOf = async (server) =>
  (await invokeOk(server, "list_collection", { filter: null })).map((i) => `${i.card.scryfall_id}×${i.quantity}`).sort();
const userIdOf = async (account) => (await cloud.sql(`SELECT id FROM auth.users WHERE email = '${account.email}';`)).trim();
const cloudRowsOf = async (userId) => Number((await cloud.sql(`SELECT count(*) FROM public.sync_rows WHERE user_id = '${userId}';`)).trim());

function assertNoTokenLeak(page, dataDir) {
  const stored = sqlite(dataDir, "SELECT value FROM app_settings WHERE key = 'cloud_session:tm-cloud-session'");
  assert.match(stored, /^sealed:v1:/, "the session is kept sealed");
  assert.ok(!stored.includes("eyJ"), "no token in the clear");
  for (const line of page.consoleLines) assert.ok(!/eyJ[\w-]+\.[\w-]+\.[\w-]+/.test(line), `a token in the console: ${line}`);
}

// The Settings page shown afresh (its pending counts read again), through the sidebar.
async function settingsBlock(page) {
  const nav = page.getByTestId("sidebar");
  if (new URL(page.url()).pathname === "/settings") await nav.getByRole("link", { name: "Dashboard" }).click();
  await nav.getByRole("link", { name: "Settings" }).click();
  const block = page.getByTestId("cloud-sync");
  await block.waitFor();
  return block;
}

test("cloud: create an account with the mailed code, see the badge, sign out; the session is sealed, not in web storage", async (t) => {
  if (skipped(t, { sync: false })) return;
  const server = await device();
  const page = await open(server);
  const line = page.getByTestId("version-line");
  // Signed out the program is offline; signed in it talks to the cloud, and the line says so.
  await line.getByText(/^Local-first · Offline( · v\S+)?$/).waitFor();
  const account = newAccount();
  await signUp(page, account);
  assert.equal((await page.getByTestId("account-badge").textContent()).trim(), account.username[0].toUpperCase());
  await line.getByText(/^Local-first · Cloud sync( · v\S+)?$/).waitFor();
  assert.ok(!(await line.textContent()).includes("Offline"));
  // The name comes with the profile, read just after sign-in.
  await page.getByTestId("account-name").getByText(account.username, { exact: true }).waitFor();
  assertNoTokenLeak(page, server.dataDir);
  const webStorage = await page.evaluate(() => JSON.stringify({ ...localStorage, ...sessionStorage }));
  assert.ok(!webStorage.includes("access_token") && !webStorage.includes("eyJ"), webStorage);
  // The session survives a reload (it is read back from the core).
  await page.reload();
  await page.getByTestId("account-badge").waitFor();
  await line.getByText(/^Local-first · Cloud sync/).waitFor();
  // Every request reached the cloud through the page's own calls, with the anonymous key.
  assert.ok(cloud.edgeLog.some((r) => r.path.startsWith("/cloud/auth/v1/signup") && r.headers.apikey));
  await signOut(page);
  await line.getByText(/^Local-first · Offline/).waitFor();
  assert.equal(sqlite(server.dataDir, "SELECT count(*) FROM app_settings WHERE key = 'cloud_session:tm-cloud-session'"), "0");
  await page.close();
});

test("cloud: sign-in failures are shown in the dialog's words: wrong password, rate limit, HTTP 500", async (t) => {
  if (skipped(t, { sync: false })) return;
  const { page, account } = await signedUpAndOut();

  await signIn(page, account, "not-the-password");
  await dialog(page).getByRole("alert").waitFor();
  assert.equal(await alertText(page), "Wrong email or password.");
  assert.ok(page.consoleLines.some((l) => l.startsWith("[auth]")), "the failure is in the console too");

  auth.injectAuthFault({ match: "/token", status: 429, body: { code: "over_request_rate_limit", msg: "Request rate limit reached" } });
  await dialog(page).getByRole("button", { name: "Sign in" }).click();
  await dialog(page).getByRole("alert").getByText("Too many attempts — wait a minute and try again.").waitFor();

  auth.injectAuthFault({ match: "/token", status: 500, body: "{}" });
  await dialog(page).getByRole("button", { name: "Sign in" }).click();
  await dialog(page).getByRole("alert").getByText("The server rejected that (HTTP 500). Check the console for details.").waitFor();

  // Sign-up refusals before any request: the first failing rule's text.
  await dialog(page).getByRole("button", { name: "Create an account" }).click();
  await dialog(page).getByLabel("Email").fill("someone@example.com");
  await dialog(page).getByLabel("Username").fill("admin");
  await dialog(page).getByLabel("Password").fill("password1");
  await dialog(page).getByRole("button", { name: "Create account" }).click();
  await dialog(page).getByRole("alert").getByText("That username isn't available.").waitFor();
  // A name already taken, asked of the service.
  await dialog(page).getByLabel("Username").fill(account.username.toLowerCase());
  await dialog(page).getByRole("button", { name: "Create account" }).click();
  await dialog(page).getByRole("alert").getByText("That username is taken — pick another.").waitFor();
  await page.keyboard.press("Escape");
  await openDialog(page);
  // Closing kept what was typed.
  assert.equal(await dialog(page).getByLabel("Email").inputValue(), "someone@example.com");
  await page.close();
});

test("cloud: reset a forgotten password with the mailed code, then sign in with the new one", async (t) => {
  if (skipped(t, { sync: false })) return;
  const { page, account } = await signedUpAndOut();
  await openDialog(page);
  await dialog(page).getByRole("button", { name: "Forgot password?" }).click();
  await dialog(page).getByLabel("Email").fill(account.email);
  await dialog(page).getByRole("button", { name: "Send reset code" }).click();
  await page.locator('[data-mode="reset"]').waitFor();
  await dialog(page).getByText(`We emailed a code to ${account.email}. Enter it below.`).waitFor();
  const code = auth.lastCode(account.email, "recovery");
  await dialog(page).getByLabel("Code").fill(`${code.slice(0, 5)}x`);
  assert.equal(await dialog(page).getByRole("button", { name: "Set new password" }).isDisabled(), true);
  await dialog(page).getByLabel("Code").fill(code);
  await dialog(page).getByLabel("New password").fill("short");
  await dialog(page).getByRole("button", { name: "Set new password" }).click();
  await dialog(page).getByRole("alert").getByText("Password must be at least 8 characters.").waitFor();
  await dialog(page).getByLabel("New password").fill("a-brand-new-pass");
  await dialog(page).getByRole("button", { name: "Set new password" }).click();
  await dialog(page).getByText("Password updated — sign in with your new password.").waitFor();
  await page.keyboard.press("Escape");
  await signOut(page);
  await signIn(page, account, account.password);
  await dialog(page).getByRole("alert").getByText("Wrong email or password.").waitFor();
  await dialog(page).getByLabel("Password").fill("a-brand-new-pass");
  await dialog(page).getByRole("button", { name: "Sign in" }).click();
  await page.getByTestId("account-badge").waitFor();
  await page.close();
});

test("cloud: one device uploads, a second restores from the dashboard and downloads the same collection", async (t) => {
  if (skipped(t)) return;
  const first = await device([[BOLT, 2], [RING, 1]]);
  const second = await device();
  const account = newAccount();

  const a = await open(first, "/settings");
  await signUp(a, account);
  let block = await settingsBlock(a);
  await block.getByText("2 changes to send").waitFor();
  await block.getByText("First sync — this sends your whole collection, so it may take a moment.").waitFor();
  await block.getByRole("button", { name: "Upload" }).click();
  await block.getByTestId("push-summary").getByText("Sent 2 rows.").waitFor();
  await block.getByText("Everything here has been sent.").waitFor();
  await block.getByText(/^Last upload: /).waitFor();
  assertNoTokenLeak(a, first.dataDir);

  const b = await open(second, "/", await launchBrowser());
  await signIn(b, account);
  const offer = b.getByTestId("restore-offer");
  await offer.getByText("This device is empty, but your account has 2 items saved.").waitFor();
  await offer.getByRole("button", { name: "Restore from cloud" }).click();
  await offer.getByText("Restored 2 items from your account.").waitFor();
  assert.deepEqual(await collectionOf(second), await collectionOf(first));
  // The dashboard under the offer shows what the restore brought, without leaving the page.
  await b.getByTestId("dashboard-tiles").getByText("3 cards owned", { exact: false }).waitFor();

  // A change on the first device reaches the second through Download.
  await invokeOk(first, "add_collection_item", { item: { scryfall_id: COUNTERSPELL, quantity: 4 } });
  block = await settingsBlock(a);
  await block.getByText("1 change to send").waitFor();
  await block.getByRole("button", { name: "Upload" }).click();
  await block.getByText("Sent 1 row.").waitFor();
  block = await settingsBlock(b);
  await block.getByRole("button", { name: "Download" }).click();
  await block.getByTestId("pull-summary").getByText("Added 1, updated 0, removed 0.").waitFor();
  assert.deepEqual(await collectionOf(second), await collectionOf(first));
  await block.getByRole("button", { name: "Download" }).click();
  await block.getByText("Nothing new from your other devices.").waitFor();

  // A failed upload shows the core's text and no summary.
  await invokeOk(second, "add_collection_item", { item: { scryfall_id: RING, quantity: 9 } });
  block = await settingsBlock(b);
  cloud.inject({ match: "/rest/v1/", status: 500, times: 20 });
  await block.getByRole("button", { name: "Upload" }).click();
  const failure = block.getByRole("alert");
  await failure.waitFor();
  assert.ok((await failure.textContent()).trim().length > 0);
  assert.equal(await block.getByTestId("push-summary").count(), 0);
  cloud.clearFaults();
  await a.close();
  await b.close();
});

test("cloud: the first-sync choice on a device with rows on both sides sends nothing until chosen; keep both then uploads", async (t) => {
  if (skipped(t)) return;
  const first = await device([[BOLT, 1]]);
  const other = await device([[RING, 3], [COUNTERSPELL, 1]]);
  const account = newAccount();
  const a = await open(first, "/settings");
  await signUp(a, account);
  let block = await settingsBlock(a);
  await block.getByRole("button", { name: "Upload" }).click();
  await block.getByText("Sent 1 row.").waitFor();
  await a.close();

  const b = await open(other, "/settings");
  await signIn(b, account);
  block = await settingsBlock(b);
  // No restore offer on a device that holds rows of its own.
  cloud.clearRequests();
  await block.getByRole("button", { name: "Upload" }).click();
  const choice = block.getByTestId("first-sync-choice");
  await choice.getByText("Which copy should this account keep?").waitFor();
  await choice.getByText(/^This device holds 2 items, and your account already holds 1 in the cloud\./).waitFor();
  const writes = cloud.requests().filter((r) => r.method !== "GET" && r.method !== "HEAD");
  assert.deepEqual(writes, [], "nothing is sent before the choice");
  await choice.getByRole("button", { name: "Not now" }).click();
  await block.getByTestId("sync-panel").waitFor();
  await block.getByRole("button", { name: "Upload" }).click();
  await choice.getByRole("button", { name: /^Keep both, unmatched/ }).click();
  await block.getByTestId("push-summary").getByText("Sent 2 rows.").waitFor();
  assert.equal(await choice.count(), 0);
  assert.equal(await cloudRowsOf(await userIdOf(account)), 3);
  await b.close();
});

test("cloud: Cancel stops a download the service holds, says so, and the next download runs", async (t) => {
  if (skipped(t)) return;
  const server = await device([[BOLT, 1]]);
  const account = newAccount();
  const page = await open(server, "/settings");
  await signUp(page, account);
  const block = await settingsBlock(page);
  await block.getByRole("button", { name: "Upload" }).click();
  await block.getByText("Sent 1 row.").waitFor();
  assert.equal(await block.getByRole("button", { name: "Cancel" }).count(), 0, "no Cancel while nothing runs");

  cloud.clearRequests();
  cloud.inject({ match: "/rest/v1/sync_rows", method: "GET", hold: true });
  await block.getByRole("button", { name: "Download" }).click();
  await waitUntil("the download is held by the service", () => cloud.requests().some((r) => r.held));
  await block.getByRole("button", { name: "Cancel" }).click();
  await block.getByRole("alert").getByText(/sync cancelled; nothing more was changed/).waitFor();
  await block.getByRole("button", { name: "Download" }).and(page.locator(":enabled")).waitFor();
  assert.equal(await block.getByTestId("pull-summary").count(), 0);
  assert.deepEqual(await collectionOf(server), [`${BOLT}×1`]);
  cloud.release();
  cloud.clearFaults();

  await block.getByRole("button", { name: "Download" }).click();
  await block.getByTestId("pull-summary").waitFor();
  await page.close();
});

test("cloud: erase the cloud copy and delete the account, each after typing its word", async (t) => {
  if (skipped(t)) return;
  const server = await device([[BOLT, 1], [RING, 2]]);
  const account = newAccount();
  const page = await open(server, "/settings");
  await signUp(page, account);
  let block = await settingsBlock(page);
  await block.getByRole("button", { name: "Upload" }).click();
  await block.getByText("Sent 2 rows.").waitFor();
  const userId = await userIdOf(account);
  const rowsOf = () => cloudRowsOf(userId);
  assert.equal(await rowsOf(), 2);

  const leaving = block.getByTestId("leaving-panel");
  await leaving.getByRole("button", { name: "Erase cloud data" }).click();
  await leaving.getByText(`This removes everything ${account.email} has stored in the cloud.`, { exact: false }).waitFor();
  const field = leaving.getByPlaceholder("ERASE");
  const erase = leaving.getByRole("button", { name: "Erase cloud data" });
  await field.fill("eras");
  assert.equal(await erase.isDisabled(), true);
  await field.fill("erase");
  await erase.click();
  await block.getByTestId("leaving-done").getByText("Your cloud data has been erased. This device still has everything.").waitFor();
  assert.equal(await rowsOf(), 0);
  assert.equal((await collectionOf(server)).length, 2);

  await leaving.getByRole("button", { name: "Delete account" }).click();
  await leaving.getByText("Type DELETE to confirm").waitFor();
  const remove = leaving.getByRole("button", { name: "Delete my account" });
  await leaving.getByPlaceholder("DELETE").fill("ERASE");
  assert.equal(await remove.isDisabled(), true);
  await leaving.getByRole("button", { name: "Cancel" }).click();
  await leaving.getByRole("button", { name: "Delete account" }).click();
  await leaving.getByPlaceholder("DELETE").fill(" delete ");
  await remove.click();
  await page.getByTestId("account-footer").getByRole("button", { name: "Sign in / Create account" }).waitFor();
  await block.getByTestId("leaving-done").getByText("Your account has been deleted. This device still has everything.").waitFor();
  await block.getByText("Sign in to back your collection up to the cloud. Everything works without an account — sync is additive.").waitFor();
  assert.equal((await cloud.sql(`SELECT count(*) FROM auth.users WHERE id = '${userId}';`)).trim(), "0");
  assert.equal((await collectionOf(server)).length, 2);
  await page.close();
});
