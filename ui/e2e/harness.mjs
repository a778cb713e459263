// Shared pieces of the end-to-end tests: the real program in its loopback
// mode with a temporary data folder, a seeded catalogue, a plain static
// server for the built files, and one headless Chromium that records every
// request it makes.
import { spawn, execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, extname, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, errors } from "playwright-core";

export const uiDir = resolve(fileURLToPath(import.meta.url), "../..");
export const repoDir = resolve(uiDir, "..");
export const bin = resolve(process.env.TALLOWMERE_BIN ?? join(repoDir, "build/src/shell/tallowmere"));

// A real service sample of the repository (tests/fixtures/<service>/...).
export function fixturePath(relative) {
  const path = join(repoDir, "tests/fixtures", relative);
  if (!existsSync(path)) throw new Error(`fixture sample missing: ${path}`);
  return path;
}

const cleanups = [];
export async function cleanupAll() {
  while (cleanups.length) {
    try {
      await cleanups.pop()();
    } catch {
      /* best effort */
    }
  }
}

export function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Creates and migrates the database of `dataDir`, then loads the seed (a file of e2e/) into it.
export function seedDataDir(dataDir, seed = "seed.sql") {
  execFileSync(bin, ["invoke", "get_active_game"], { env: { ...process.env, TALLOWMERE_DATA_DIR: dataDir }, stdio: "pipe" });
  const db = join(dataDir, "tallowmere.db");
  if (!existsSync(db)) throw new Error(`no database at ${db}`);
  execFileSync("sqlite3", [db], { input: readFileSync(join(uiDir, "e2e", seed)), stdio: ["pipe", "pipe", "pipe"] });
}

// A program of its own on a new data folder with the seeded catalogue and,
// after it, `extraSql` (rows a page's tests need and no other page should see).
export async function startSeededProgram(extraSql = "", options = {}) {
  const dataDir = tempDir("tm-e2e-data-");
  seedDataDir(dataDir);
  if (extraSql) execFileSync("sqlite3", [join(dataDir, "tallowmere.db")], { input: extraSql, stdio: ["pipe", "pipe", "pipe"] });
  const program = await startProgram(dataDir, options);
  program.dataDir = dataDir;
  return program;
}

export function sqlite(dataDir, sql) {
  return execFileSync("sqlite3", [join(dataDir, "tallowmere.db"), sql], { encoding: "utf8" }).trim();
}

// The programs' configuration folder (where the per-user key that seals
// secrets lives): one of the run's own, never the user's.
let configHome = null;
export function testConfigHome() {
  configHome ??= tempDir("tm-e2e-config-");
  return configHome;
}

// Starts `tallowmere --serve --port 0 --test-shell` and waits for its one
// "Serving on" line. With `testShell` false the program runs as a user starts it
// on a machine without a display: no scripted dialogs, so the page chooses and
// saves files through the browser. With `port` null it is started without
// --port, on the port its data folder keeps. `env` adds to the program's
// environment (a PATH whose system opener fails). The program's `stop(signal)`
// ends it and gives how: {code, signal}.
export function startProgram(dataDir, { testShell = true, port = 0, env = {} } = {}) {
  return new Promise((resolvePromise, reject) => {
    const portArgs = port === null ? [] : ["--port", String(port)];
    const child = spawn(bin, ["--serve", ...portArgs, ...(testShell ? ["--test-shell"] : [])], {
      env: { ...process.env, TALLOWMERE_DATA_DIR: dataDir, XDG_CONFIG_HOME: testConfigHome(), ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "";
    let err = "";
    const timer = setTimeout(() => reject(new Error(`no "Serving on" line; stdout: ${out} stderr: ${err}`)), 15000);
    child.stderr.on("data", (d) => (err += d));
    child.stdout.on("data", (d) => {
      out += d;
      const m = /^Serving on (http:\/\/127\.0\.0\.1:(\d+))\/\?token=([0-9A-Za-z_-]+)$/m.exec(out);
      if (m) {
        clearTimeout(timer);
        const stop = (signal = "SIGTERM") =>
          new Promise((done) => {
            if (child.exitCode !== null || child.signalCode !== null) return done({ code: child.exitCode, signal: child.signalCode });
            child.once("exit", (code, how) => done({ code, signal: how }));
            child.kill(signal);
          });
        resolvePromise({ url: `${m[1]}/?token=${m[3]}`, base: m[1], token: m[3], child, stop });
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`program exited with ${code}: ${err}`));
    });
    cleanups.push(
      () =>
        new Promise((done) => {
          if (child.exitCode !== null) return done();
          child.once("exit", () => done());
          child.kill("SIGTERM");
          setTimeout(() => {
            if (child.exitCode === null) child.kill("SIGKILL");
          }, 3000);
        }),
    );
  });
}

// Polls `check` (sync or async) until it gives a truthy value and returns that value; fails after
// `timeout` ms naming `what`. For state outside the page (the shell's log, the database, a fixture
// server's counters); state in the page is awaited through its locators.
export async function waitUntil(what, check, { timeout = 10000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// What `faults(arg)` finds in the page once its layout settles: polled every frame until it finds
// nothing or `timeout` ms pass, then run once more and its list returned. `faults` runs in the page, a
// self-contained function of one serializable argument that returns a list of texts. The page holds it
// as a function from the start: a predicate given as a string would be evaluated with eval in the
// page's world on every frame, which the page's Content-Security-Policy (no 'unsafe-eval') refuses.
export async function settledFaults(page, faults, arg = null, { timeout = 5000 } = {}) {
  const find = await page.evaluateHandle(`(${faults})`);
  try {
    await page
      .waitForFunction(([f, a]) => f(a).length === 0, [find, arg], { polling: "raf", timeout })
      .catch((e) => {
        if (!(e instanceof errors.TimeoutError)) throw e;
      });
    return await find.evaluate((f, a) => f(a), arg);
  } finally {
    await find.dispose();
  }
}

// A program of a test file's own, on a new data folder with the seeded catalogue (.dataDir).
// A command call that must succeed; its value.
export async function invokeOk(server, cmd, args = {}) {
  const reply = await invokeDirect(server, cmd, args);
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

export async function invokeDirect(server, cmd, args = {}) {
  const res = await fetch(`${server.base}/ipc/invoke`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Tallowmere-Token": server.token },
    body: JSON.stringify({ cmd, args }),
  });
  return res.json();
}

const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2" };

// The built files from a plain web server, the way someone might open the
// web build without the program.
export function startStaticServer(root) {
  return new Promise((resolvePromise) => {
    const server = createServer((req, res) => {
      const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
      let file = normalize(join(root, path));
      if (!file.startsWith(root + sep) && file !== root) {
        res.writeHead(403).end();
        return;
      }
      if (!existsSync(file) || statSync(file).isDirectory()) file = join(root, "index.html");
      res.writeHead(200, { "Content-Type": MIME[extname(file)] ?? "application/octet-stream" });
      res.end(readFileSync(file));
    });
    server.listen(0, "127.0.0.1", () => {
      cleanups.push(() => new Promise((done) => server.close(() => done())));
      resolvePromise(`http://127.0.0.1:${server.address().port}`);
    });
  });
}

export const requests = [];

// `extraArgs`: more Chromium switches (a fake camera, say).
export async function launchBrowser(extraArgs = []) {
  const profile = tempDir("tm-e2e-profile-");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...extraArgs,
    ],
    viewport: { width: 1440, height: 900 },
  });
  context.setDefaultTimeout(15000);
  context.on("request", (r) => requests.push(r.url()));
  cleanups.push(() => context.close());
  return context;
}

// Hosts other than the loopback address; data:, blob: and about: never leave.
export function outsideRequests() {
  return requests.filter((u) => {
    const url = new URL(u);
    if (["data:", "blob:", "about:"].includes(url.protocol)) return false;
    return url.hostname !== "127.0.0.1";
  });
}

// The first page a file opens is timed from its navigation until it marks its
// first content shown (`data-ready`, see shell/ready.js); the run prints the
// figure per file (a figure for people, never an assertion).
export const CONTENT_SHOWN = "e2e content shown:";
// The same for each page of collector.e2e.mjs, opened from the page before.
export const COLLECTOR_PAGE_SHOWN = "e2e collector page shown:";
let timedFirstPage = false;
function timeFirstContent(page, started) {
  if (timedFirstPage) return;
  timedFirstPage = true;
  page
    .waitForFunction(() => document.documentElement.dataset.ready, null, { timeout: 120000 })
    .then((handle) => handle.jsonValue())
    .then((name) => console.log(`${CONTENT_SHOWN} ${Date.now() - started} ms (${name})`))
    .catch(() => console.log(`${CONTENT_SHOWN} never (the page closed or showed no content)`));
}

// `init` runs in the page before any of its own scripts.
export async function openApp(context, server, path = "/", { init } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.errors = errors;
  if (init) await page.addInitScript(init);
  const url = new URL(path, server.base);
  url.searchParams.set("token", server.token);
  const started = Date.now();
  const navigated = page.goto(url.href);
  timeFirstContent(page, started);
  await navigated;
  return page;
}

export async function skipTour(page) {
  const skip = page.getByRole("dialog", { name: "Tour" }).getByRole("button", { name: "Skip" });
  await skip.click();
}

// A one-pixel picture standing in for every card image.
const TINY_JPEG = Buffer.from(
  "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=",
  "base64",
);

// One loopback server on the fixture program's service origin (port PORT of
// 127.0.0.1), where tallowmere-fixture finds every outside service: Scryfall
// at the root, the others below it. Tests add the paths they answer; the
// server lives until the end of the run. Anything else is a 404.
let origin = null;
export function fixtureOrigin(port) {
  if (origin) {
    if (origin.port !== port) throw new Error(`the fixture origin already listens on ${origin.port}, not ${port}`);
    return origin.ready;
  }
  const routes = [];
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, "http://127.0.0.1").pathname;
    const route = routes.find((r) => (r.prefix ? path.startsWith(r.path) : path === r.path));
    if (route) return route.handler(req, res, path);
    res.writeHead(404, { "Content-Type": "application/json" }).end('{"object":"error","status":404}');
  });
  const ready = new Promise((resolvePromise, reject) => {
    // The port is fixed by the build; another test run on this machine may
    // hold it for a while, so wait for it (up to two minutes) rather than fail.
    const deadline = Date.now() + 120000;
    server.on("error", (err) => {
      if (err.code !== "EADDRINUSE" || Date.now() > deadline) return reject(err);
      setTimeout(() => server.listen(port, "127.0.0.1"), 500);
    });
    server.listen(port, "127.0.0.1", () => {
      cleanups.push(() => new Promise((done) => server.close(() => done())));
      resolvePromise({
        base: `http://127.0.0.1:${port}`,
        // handler(req, res, path); `prefix` answers every path below `path`.
        serve(path, handler, { prefix = false } = {}) {
          const at = routes.findIndex((r) => r.path === path);
          if (at >= 0) routes.splice(at, 1);
          routes.push({ path, handler, prefix });
        },
      });
    });
  });
  origin = { port, ready };
  return ready;
}

// The update feed of the fixture program: `reply` is {status, body} for
// "/updates/latest.json" (replaced by each call); `asked` counts the requests.
export const updateFeed = { asked: 0 };
export async function serveUpdateFeed(port, reply) {
  const server = await fixtureOrigin(port);
  server.serve(
    "/updates/",
    (req, res) => {
      updateFeed.asked += 1;
      res.writeHead(reply.status ?? 200, { "Content-Type": "application/json" }).end(JSON.stringify(reply.body ?? {}));
    },
    { prefix: true },
  );
}

// A loopback stand-in for the card-data service, for a program built with its
// Scryfall address at http://127.0.0.1:PORT. The bulk file is the real sample
// with its picture addresses moved onto this server. The download sends half
// of the file and holds the rest until the test calls `releaseDownload()`, so
// the download phase stays on screen until the test has seen it.
export async function startScryfallFixture(port) {
  const indexFile = fixturePath("scryfall/bulk-data/index_2025-11-19.json");
  const bulkFile = fixturePath("scryfall/bulk/default_cards_sample.json");
  const base = `http://127.0.0.1:${port}`;
  const index = JSON.parse(readFileSync(indexFile, "utf8"));
  for (const entry of index.data) {
    entry.download_uri = `${base}/bulk/${entry.type}.json`;
    delete entry.content_encoding;
  }
  const bulk = Buffer.from(
    readFileSync(bulkFile, "utf8").replace(
      /https:\/\/(cards\.scryfall\.io|c1\.scryfall\.com|img\.scryfall\.com)\//g,
      `${base}/img/`,
    ),
  );
  for (const entry of index.data) entry.size = bulk.length;
  const server = await fixtureOrigin(port);
  server.serve("/bulk-data", (req, res) => res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(index)));
  let releaseDownload;
  const released = new Promise((resolve) => (releaseDownload = resolve));
  server.serve(
    "/bulk/",
    async (req, res) => {
      res.writeHead(200, { "Content-Type": "application/json", "Content-Length": bulk.length });
      const half = Math.ceil(bulk.length / 2);
      res.write(bulk.subarray(0, half));
      await released;
      res.end(bulk.subarray(half));
    },
    { prefix: true },
  );
  server.serve("/img/", (req, res) => res.writeHead(200, { "Content-Type": "image/jpeg" }).end(TINY_JPEG), { prefix: true });
  return { base, releaseDownload };
}

// The cloud test server (PostgreSQL + PostgREST + the gateway of
// tests/cloud/server.mjs, which answers cross-origin calls as the hosted
// service does) behind the fixture origin's "/cloud/", where
// tallowmere-fixture finds its cloud service. `edgeLog` keeps what the page
// sent and the status it was answered with. Null when the repository has no test server.
export async function startCloudFixture(port) {
  const serverModule = join(repoDir, "tests/cloud/server.mjs");
  if (!existsSync(serverModule)) return null;
  const { startCloudServer } = await import(serverModule);
  const cloud = await startCloudServer();
  cleanups.push(() => cloud.stop());
  cloud.edgeLog = [];
  const server = await fixtureOrigin(port);
  server.serve(
    "/cloud/",
    async (req, res) => {
      const chunks = [];
      for await (const c of req) chunks.push(c);
      const headers = { ...req.headers };
      delete headers.host;
      delete headers["content-length"];
      delete headers.connection;
      const entry = { method: req.method, path: req.url, headers: { ...headers }, status: 0 };
      cloud.edgeLog.push(entry);
      const body = ["GET", "HEAD", "OPTIONS"].includes(req.method) ? undefined : Buffer.concat(chunks);
      const upstream = await fetch(`${cloud.origin}${req.url}`, { method: req.method, headers, body });
      const bytes = Buffer.from(await upstream.arrayBuffer());
      entry.status = upstream.status;
      const out = {};
      upstream.headers.forEach((v, k) => {
        if (!["content-length", "transfer-encoding", "connection", "keep-alive", "content-encoding"].includes(k)) out[k] = v;
      });
      out["content-length"] = String(bytes.length);
      res.writeHead(upstream.status, out).end(bytes);
    },
    { prefix: true },
  );
  return cloud;
}
