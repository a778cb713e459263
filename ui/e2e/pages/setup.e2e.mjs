// The first-run set-up screen of an empty catalogue.
import { test } from "node:test";
import assert from "node:assert/strict";
import { tempDir, startProgram, openApp, skipTour, invokeDirect, startScryfallFixture, fixtureOrigin, waitUntil } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";

test("an empty catalogue shows the set-up screen; a failed sync shows its error", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const server = await startProgram(tempDir("tm-e2e-empty-"));
  const page = await openApp(suite.context, server);
  const setup = page.getByTestId("setup");
  await setup.getByText("Welcome to Tallowmere TCG").waitFor();
  await page.getByTestId("staging-banner").waitFor();
  const options = await setup.locator("select option").allInnerTexts();
  assert.deepEqual(options, [
    "Default cards — every English printing (largest, most complete)",
    "Oracle cards — one per unique card (smaller, faster)",
  ]);
  // Tests never reach the real service: the failing job is tried only in a
  // build whose service address is the loopback fixture, here answering the
  // bulk index with a server error.
  if (process.env.TALLOWMERE_E2E_SCRYFALL_PORT) {
    const origin = await fixtureOrigin(Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT));
    origin.serve("/bulk-data", (req, res) => res.writeHead(500, { "Content-Type": "application/json" }).end("{}"));
    await setup.getByRole("button", { name: "Sync Magic: The Gathering database" }).click();
    await setup.getByRole("alert").waitFor({ timeout: 60000 });
    assert.ok((await setup.getByRole("alert").innerText()).length > 0);
    await setup.getByRole("button", { name: "Sync Magic: The Gathering database" }).waitFor();

    // A connection that breaks: a plain sentence first, the core's own text folded under "Details",
    // and a Retry that runs the sync again.
    let asked = 0;
    origin.serve("/bulk-data", (req) => {
      asked++;
      req.socket.destroy();
    });
    await setup.getByRole("button", { name: "Sync Magic: The Gathering database" }).click();
    const alert = setup.getByRole("alert");
    await alert.getByText(/^Couldn’t reach Scryfall\. Check your connection/).waitFor({ timeout: 60000 });
    assert.doesNotMatch(await alert.innerText(), /network error: /);
    await alert.getByText("Details", { exact: true }).click();
    assert.match(await alert.innerText(), /network error: /);
    const before = asked;
    await alert.getByRole("button", { name: "Retry" }).click();
    await waitUntil("the retried sync to ask again", () => asked > before, { timeout: 60000 });
    await setup.getByRole("alert").getByRole("button", { name: "Retry" }).waitFor({ timeout: 60000 });
  }
  // Another game's set-up has no dataset choice.
  assert.equal((await invokeDirect(server, "set_active_game", { game: "lorcana" })).ok, true);
  await page.reload();
  await setup.getByText("Set up Disney Lorcana").waitFor();
  await setup.getByRole("button", { name: "Sync Disney Lorcana database" }).waitFor();
  assert.equal(await setup.locator("select").count(), 0);
  assert.equal(await page.locator("html").getAttribute("data-game"), "lorcana");
  await page.close();
});

test("the set-up progress bar follows sync://progress and leads to the frame", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const port = Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT);
  if (!port) {
    t.skip("set TALLOWMERE_E2E_SCRYFALL_PORT for a build whose Scryfall address is a loopback fixture");
    return;
  }
  const scryfall = await startScryfallFixture(port);
  const server = await startProgram(tempDir("tm-e2e-progress-"));
  const page = await openApp(suite.context, server);
  const setup = page.getByTestId("setup");
  await setup.locator("select").selectOption("default_cards");
  await setup.getByRole("button", { name: "Sync Magic: The Gathering database" }).click();
  const progress = setup.getByTestId("setup-progress");
  await progress.waitFor();
  assert.equal(await setup.getByRole("button", { name: /^Sync / }).count(), 0, "the button hides while the job runs");
  assert.equal(await setup.locator("select").isDisabled(), true);
  await progress.getByText("Download", { exact: true }).waitFor();
  await progress.getByText(/^\d+%$/).waitFor();
  await progress.getByText("Downloading card data…").waitFor();
  scryfall.releaseDownload();
  await page.getByTestId("sidebar").waitFor({ timeout: 60000 });
  // Pictures come from the program's image cache through its asset route; the wait starts before the
  // Cards page opens, so a picture served at once is not missed.
  const pictureServed = page.waitForResponse(
    (r) => r.url().startsWith(`${server.base}/asset?path=`) && r.status() === 200,
    { timeout: 30000 },
  );
  await page.keyboard.press("Control+2");
  await page.getByText(/[1-9]\d* cards match your search/).waitFor();
  await pictureServed;
  const picture = page.getByTestId("card-grid").locator("img[data-card-image]").first();
  await picture.waitFor();
  assert.match(await picture.getAttribute("src"), /^\/asset\?path=/);
  await skipTour(page);
  await picture.hover();
  const preview = page.getByTestId("hover-preview");
  await preview.waitFor();
  assert.equal(await preview.getAttribute("src"), await picture.getAttribute("src"));
  await page.mouse.move(5, 450);
  await page.mouse.move(6, 451);
  await preview.waitFor({ state: "detached" });
  await page.close();
});
