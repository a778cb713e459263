// The browser face against the other sites a browser visits on this host. A page served on another
// loopback port is the same site to the browser and shares its cookies: once the user has opened the
// program's address, such a page can neither frame the interface, nor load its pictures, nor call a
// command, not even when it has learnt the token or a picture's address. Following the address from
// such a page still opens the interface. And when the program starts again on the same data folder,
// the page's origin, and with it what the browser keeps for the page, stays the same.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHmac } from "node:crypto";
import { createServer } from "node:http";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { invokeOk, openApp, seedDataDir, skipTour, startProgram, tempDir } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";

// A one-pixel JPEG.
const JPEG = Buffer.from(
  "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=",
  "base64",
);

// Another web server on this host: `pages` maps a path to the HTML it answers.
let neighbour;
const pages = new Map();
const server = createServer((req, res) => {
  const html = pages.get(new URL(req.url, "http://x").pathname);
  if (html === undefined) return res.writeHead(404).end();
  res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(html);
});
before(async () => {
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  neighbour = `http://127.0.0.1:${server.address().port}`;
});
after(() => server.close());

// The neighbour's page at `path` with `html`, opened in the browser the user has the program open in.
async function neighbourPage(path, html) {
  pages.set(path, `<!doctype html><meta charset="utf-8"><body>${html}</body>`);
  const page = await suite.context.newPage();
  await page.goto(neighbour + path);
  return page;
}

// The interface, open and shown, as the user has it beside the neighbour's page.
async function ownPage() {
  const page = await openApp(suite.context, suite.seeded);
  await page.locator("html[data-ready]").waitFor({ state: "attached" });
  return page;
}

// The address of a picture with its link's key, as the interface makes it (bridge/linkKey.js).
function pictureAddress(program, path) {
  const key = createHmac("sha256", program.token).update(`/asset\n${path}`).digest("hex");
  return `${program.base}/asset?path=${encodeURIComponent(path)}&key=${key}`;
}

// Loads `src` as a picture in `page`: its width, or null when it does not load.
const pictureWidth = (page, src) =>
  page.evaluate(
    (address) =>
      new Promise((done) => {
        const img = new Image();
        img.onload = () => done(img.naturalWidth);
        img.onerror = () => done(null);
        img.src = address;
      }),
    src,
  );

test("no cookie: the token stays with the page, and the interface reloads without it in the address", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await ownPage();
  assert.equal(new URL(page.url()).search, "", "the token left the address");
  assert.deepEqual(
    (await suite.context.cookies()).filter((c) => c.domain === "127.0.0.1"),
    [],
    "nothing is kept where another port's page would send it",
  );
  await page.reload();
  await page.locator("html[data-ready]").waitFor({ state: "attached" });
  assert.equal(await page.getByTestId("sidebar").count(), 1);
  // A new tab with the address typed without its token: the page says where the right one is.
  const bare = await suite.context.newPage();
  await bare.goto(suite.seeded.base + "/");
  await bare.getByTestId("notice").getByText("lacks the key of the program's current run").waitFor();
  assert.deepEqual(page.errors, []);
  await Promise.all([page.close(), bare.close()]);
});

test("a page on another loopback port cannot frame the interface, even with the token", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const own = await ownPage();
  const base = suite.seeded.base;
  const page = await neighbourPage(
    "/frame",
    ["/", `/?token=${suite.seeded.token}`, "/settings"]
      .map((path) => `<iframe onload="this.dataset.loaded = 1" src="${base}${path}"></iframe>`)
      .join(""),
  );
  await page.waitForFunction(() => [...document.querySelectorAll("iframe")].every((f) => f.dataset.loaded));
  const children = page.frames().filter((f) => f !== page.mainFrame());
  assert.equal(children.length, 3);
  for (const frame of children) assert.ok(!frame.url().startsWith(base), `framed: ${frame.url()}`);
  await Promise.all([page.close(), own.close()]);
});

test("a page on another loopback port cannot load the cached pictures, even by their full address", async (t) => {
  if (needsCore(t, ["get_paths"])) return;
  const { cache_dir: cacheDir } = await invokeOk(suite.seeded, "get_paths");
  mkdirSync(join(cacheDir, "small"), { recursive: true });
  const picture = join(cacheDir, "small", "e2e-face.jpg");
  writeFileSync(picture, JPEG);
  const address = pictureAddress(suite.seeded, picture);
  const keyless = `${suite.seeded.base}/asset?path=${encodeURIComponent(picture)}`;
  const own = await ownPage();
  assert.equal(await pictureWidth(own, address), 1, "the interface loads it");
  assert.equal(await pictureWidth(own, keyless), null, "not without its key");

  const page = await neighbourPage("/pictures", "");
  assert.equal(await pictureWidth(page, address), null);
  assert.equal(await pictureWidth(page, keyless), null);
  const read = await page.evaluate(async (src) => {
    try {
      return (await fetch(src, { credentials: "include" })).type;
    } catch {
      return "refused";
    }
  }, address);
  assert.equal(read, "refused");
  await Promise.all([page.close(), own.close()]);
});

test("a page on another loopback port cannot call a command, even with the token", async (t) => {
  if (needsCore(t, ["get_setting"])) return;
  const own = await ownPage();
  const before = await invokeOk(suite.seeded, "get_setting", { key: "currency" });
  const call = JSON.stringify({ cmd: "set_setting", args: { key: "currency", value: "tix" } });
  // A form whose text body is the call's JSON: name + "=" + value.
  const page = await neighbourPage(
    "/calls",
    `<form id="f" method="post" enctype="text/plain" action="${suite.seeded.base}/ipc/invoke" target="sink">` +
      `<input name='${call.slice(0, -2)}' value='"}'></form><iframe name="sink"></iframe>`,
  );
  const outcomes = await page.evaluate(
    async ({ base, token, body }) => {
      const tries = {
        "with the token's header": () =>
          fetch(`${base}/ipc/invoke`, { method: "POST", headers: { "X-Tallowmere-Token": token, "Content-Type": "application/json" }, body }),
        "as a simple request": () => fetch(`${base}/ipc/invoke`, { method: "POST", mode: "no-cors", credentials: "include", body }),
        "with the token in the address": () =>
          fetch(`${base}/ipc/invoke?token=${token}`, { method: "POST", mode: "no-cors", credentials: "include", body }),
        "the stream of events": () => fetch(`${base}/ipc/events`, { credentials: "include" }),
      };
      const out = {};
      for (const [what, attempt] of Object.entries(tries)) {
        try {
          const res = await attempt();
          out[what] = res.type === "opaque" ? "opaque" : `read ${res.status}`;
        } catch {
          out[what] = "refused";
        }
      }
      return out;
    },
    { base: suite.seeded.base, token: suite.seeded.token, body: call },
  );
  for (const [what, outcome] of Object.entries(outcomes)) assert.ok(outcome === "refused" || outcome === "opaque", `${what}: ${outcome}`);
  // A form sent by the page itself, as a click on it would.
  const answered = page.waitForEvent("response", (r) => r.url().endsWith("/ipc/invoke"));
  await page.evaluate(() => document.getElementById("f").submit());
  assert.equal((await answered).status(), 403);
  assert.equal(await invokeOk(suite.seeded, "get_setting", { key: "currency" }), before, "nothing was written");
  await Promise.all([page.close(), own.close()]);
});

test("the address followed from another site's page opens the interface", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await neighbourPage("/link", `<a href="${suite.seeded.url}">Open Tallowmere</a>`);
  await page.getByRole("link", { name: "Open Tallowmere" }).click();
  await page.locator("html[data-ready]").waitFor({ state: "attached" });
  assert.equal(await page.getByTestId("sidebar").count(), 1);
  assert.equal(new URL(page.url()).search, "", "the token left the address");
  await page.reload();
  await page.locator("html[data-ready]").waitFor({ state: "attached" });
  assert.equal(await page.getByTestId("sidebar").count(), 1, "and a reload keeps it");
  await page.close();
});

test("a second start on the same data folder serves the same origin, so the page's preferences stay", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const dataDir = tempDir("tm-e2e-kept-port-");
  seedDataDir(dataDir);
  const first = await startProgram(dataDir, { port: null });
  let page = await openApp(suite.context, first);
  await skipTour(page);
  await page.getByTestId("sidebar").waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem("tm_onboarded")), "true");
  await page.close();
  assert.deepEqual(await first.stop(), { code: 0, signal: null });

  const second = await startProgram(dataDir, { port: null });
  assert.equal(second.base, first.base, "the same origin");
  assert.notEqual(second.token, first.token, "a new token");
  page = await openApp(suite.context, second);
  await page.locator('html[data-ready="dashboard"]').waitFor({ state: "attached" });
  assert.equal(await page.evaluate(() => localStorage.getItem("tm_onboarded")), "true");
  assert.equal(await page.getByRole("dialog", { name: "Tour" }).count(), 0, "the tour stays dismissed");
  assert.deepEqual(page.errors, []);
  await page.close();
});
