// The table camera between the real window (WebKitGTK, which has no WebRTC: the window's own call carries
// the picture) and Chromium over --serve, on loopback only: both roles, each side's camera started first
// (before the call exists) and second (after it has connected), pictures decoded at both ends, the
// connection chip, the window's microphone note, and the reset when the players part; then a reload of the
// window's page mid-call, which ends its call; no thread or descriptor of a finished call is left in the
// window's process.
// The window runs under a virtual X display with WebKit's mock cameras; the test drives its page through
// the test build's script channel (TALLOWMERE_TEST_EVAL) and reads the call's course from its report lines.
// TALLOWMERE_CAMERA_CASES (names with "|" between them) runs only those cases, in one window as usual.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { bin, cleanupAll, invokeOk, launchBrowser, seedDataDir, startSeededProgram, tempDir, testConfigHome, waitUntil } from "../harness.mjs";
import { badge, remotePage, status } from "../remotePlay.mjs";

if (!process.env.DISPLAY && !process.env.TALLOWMERE_CAMERA_DISPLAY) {
  const run = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", process.execPath, fileURLToPath(import.meta.url)], {
    stdio: "inherit",
    env: { ...process.env, TALLOWMERE_CAMERA_DISPLAY: "1" },
  });
  process.exit(run.status ?? 1);
}

const CAMERA = [
  "--use-fake-device-for-media-stream",
  "--use-fake-ui-for-media-stream",
  "--disable-features=WebRtcHideLocalIpsWithMdns",
  "--allow-loopback-in-peer-connection",
];
const LOOPBACK_STUN = "stun:127.0.0.1:9";

// The window program on a seeded data folder, on the remote play layer, driven through its script channel.
async function startDrivenWindow() {
  const dataDir = tempDir("tm-e2e-window-camera-");
  seedDataDir(dataDir);
  const env = { ...process.env, TALLOWMERE_DATA_DIR: dataDir, XDG_CONFIG_HOME: testConfigHome() };
  execFileSync(bin, ["invoke", "set_setting", JSON.stringify({ key: "stun_url", value: LOOPBACK_STUN })], { env, stdio: "pipe" });
  const child = spawn(bin, [], {
    env: {
      ...env,
      TALLOWMERE_REPORT_READY: "1",
      TALLOWMERE_START_PAGE: "/play?remote=1",
      TALLOWMERE_PAGE_STORAGE: JSON.stringify({ tm_onboarded: "true", tm_player_name: "Wren", tm_netplay_mode: "lan" }),
      TALLOWMERE_TEST_EVAL: "1",
      TALLOWMERE_MOCK_CAMERA: "1",
      TALLOWMERE_CALL_LOOPBACK: "1",
      TALLOWMERE_CALL_REPORT: "1",
    },
    stdio: ["pipe", "pipe", "pipe"],
  });
  const win = { child, lines: [], pending: new Map(), nextId: 1, exited: null };
  let buffered = "";
  const take = (d) => {
    buffered += d;
    let nl;
    while ((nl = buffered.indexOf("\n")) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      win.lines.push(line);
      const m = /^Eval (\d+) (ok|error) (.*)$/.exec(line);
      if (m && win.pending.has(Number(m[1]))) {
        const { done, fail } = win.pending.get(Number(m[1]));
        win.pending.delete(Number(m[1]));
        if (m[2] === "ok") done(JSON.parse(m[3]));
        else fail(new Error(`in the window: ${m[3]}`));
      }
    }
  };
  child.stdout.on("data", take);
  child.stderr.on("data", take);
  win.exited = new Promise((done) => child.once("exit", done));
  win.stop = () => {
    if (child.exitCode === null) child.kill("SIGTERM");
    return win.exited;
  };
  await waitUntil("the window's page", () => win.lines.some((l) => l.startsWith("Page ready: ")), { timeout: 60000 });
  return win;
}

// Runs `body` (an async function's body) in the window's page; its result.
function inWindow(win, body) {
  return new Promise((done, fail) => {
    const id = win.nextId++;
    win.pending.set(id, { done, fail });
    win.child.stdin.write(JSON.stringify({ id, script: body }) + "\n");
  });
}

// Page helpers in the window: find by role-like text, click, read.
const PAGE_HELPERS = `
  const byText = (sel, text) => [...document.querySelectorAll(sel)].find((e) => e.textContent.trim() === text);
`;
const clickInWindow = (win, selector, text) =>
  inWindow(win, `${PAGE_HELPERS} const e = byText(${JSON.stringify(selector)}, ${JSON.stringify(text)}); if (!e) return false; e.click(); return true;`);
async function waitInWindow(win, what, body, timeout = 60000) {
  return waitUntil(`${what} in the window`, () => inWindow(win, body), { timeout });
}
const windowLines = (win, pattern) => win.lines.filter((l) => pattern.test(l));
const shownInWindow = (win) => Math.max(0, ...windowLines(win, /^Call shown: \d+$/).map((l) => Number(l.split(": ")[1])));
const cameraState = `return document.querySelector('[data-testid="camera-state"]')?.textContent ?? null;`;

// The Chromium page's own picture of the window's camera: frames shown by its "Opponent" video.
const chromiumFrames = (page) =>
  page.getByTestId("remote-video").evaluate((v) => ({ frames: v.getVideoPlaybackQuality?.().totalVideoFrames ?? 0, width: v.videoWidth, height: v.videoHeight }));

let program = null; // Chromium's side, over --serve
let browser = null;
let win = null;

before(async () => {
  program = await startSeededProgram();
  await invokeOk(program, "set_setting", { key: "stun_url", value: LOOPBACK_STUN });
  browser = await launchBrowser(CAMERA);
  win = await startDrivenWindow();
});

after(async () => {
  // The window's account of its calls, for a failure's reader.
  for (const line of win?.lines.filter((l) => /^Call |error|Error|CRITICAL/.test(l)).slice(-60) ?? []) console.log(`# window: ${line}`);
  await win?.stop();
  await cleanupAll();
});

// Connects the two sides over the LAN link with `windowHosts` choosing the roles.
async function connect(page, windowHosts) {
  await page.getByRole("group", { name: "Connection" }).getByRole("button", { name: "Same network" }).click();
  await waitInWindow(win, "the set-up", `${PAGE_HELPERS} return Boolean(byText("button", "Host game"));`).catch(async (e) => {
    // What the window shows instead, for the failure's reader.
    console.log(`# window page: ${JSON.stringify(await inWindow(win, "return document.body.innerText;"))}`);
    throw e;
  });
  await clickInWindow(win, "button", "Same network");
  if (windowHosts) {
    assert.ok(await clickInWindow(win, "button", "Host game"));
    const code = await waitInWindow(win, "a room code", `return document.querySelector('[data-testid="room-code-text"]')?.textContent.trim() || null;`);
    await page.getByLabel("Room code").fill(code);
    await page.getByRole("button", { name: "Join game" }).click();
  } else {
    await page.getByRole("button", { name: "Host game" }).click();
    await badge(page, "Waiting for a player…").waitFor();
    const code = (await page.getByTestId("room-code-text").textContent()).trim();
    // React reads what the input's own setter stores, then the input event.
    await inWindow(
      win,
      `const box = document.querySelector('input[aria-label="Room code"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(box, ${JSON.stringify(code)});
       box.dispatchEvent(new Event("input", { bubbles: true })); return true;`,
    );
    await waitInWindow(win, "an enabled Join game", `${PAGE_HELPERS} const b = byText("button", "Join game"); return Boolean(b && !b.disabled);`);
    await clickInWindow(win, "button", "Join game");
  }
  await badge(page, "Connected").waitFor({ timeout: 20000 });
  await waitInWindow(win, "the camera panel", `return Boolean(document.querySelector('[data-testid="table-camera"]'));`);
}

async function part(page) {
  await status(page).getByRole("button", { name: "Leave" }).click();
  await badge(page, "Disconnected").or(badge(page, "Not connected")).waitFor();
  // The window's panel goes with the connection, and its call with it.
  await waitInWindow(win, "the panel gone", `return !document.querySelector('[data-testid="table-camera"]');`);
  await waitUntil("the window's call ended", () => windowLines(win, /^Call ended: /).length > endedBefore, { timeout: 30000 });
  endedBefore = windowLines(win, /^Call ended: /).length;
  // The session's own "Leave", if it is still on there (the layer's "Leave" would close the remote screen).
  await inWindow(win, `${PAGE_HELPERS} byText('[data-testid="netplay-status"] button', "Leave")?.click(); return true;`);
}
let endedBefore = 0;

// The window's process after each finished call: the first call's counts hold for every later one. GStreamer's
// thread pools let an idle thread go a while after its work, so a later call's count is asked again until it
// is down to the first's; a call that leaks never gets there.
let firstCensus = null;
const lastCensus = () => {
  const [, threads, fds] = /threads=(\d+) fds=(\d+)/.exec(windowLines(win, /^Call census: /).at(-1)).map(Number);
  return { threads, fds };
};
async function checkCensus(name) {
  assert.ok(windowLines(win, /^Call census: /).length > 0, "the window counted its threads after the call");
  if (!firstCensus) {
    firstCensus = lastCensus();
    return;
  }
  const within = (c) => c.threads <= firstCensus.threads && c.fds <= firstCensus.fds;
  try {
    await waitUntil("the window's counts back to the first call's", async () => {
      if (within(lastCensus())) return true;
      const asked = windowLines(win, /^Call census: /).length;
      await inWindow(win, `window.webkit.messageHandlers.tallowmereCall.postMessage(JSON.stringify({ op: "census" })); return true;`);
      await waitUntil("the window's census", () => windowLines(win, /^Call census: /).length > asked);
      return within(lastCensus());
    }, { timeout: 60000 });
  } catch {
    const c = lastCensus();
    assert.fail(`${name}: ${c.threads} threads and ${c.fds} descriptors after this call, ${firstCensus.threads} and ${firstCensus.fds} after the first`);
  }
}

// Both roles, and on each side a camera started before the call exists (it makes the call) and one started
// after the call has connected (a renegotiation that turns a receiving line into a sending one).
const cases = [
  { name: "window hosts, window camera first", windowHosts: true, first: "window" },
  { name: "window hosts, Chromium camera first", windowHosts: true, first: "chromium" },
  { name: "window joins, Chromium camera first", windowHosts: false, first: "chromium" },
  { name: "window joins, window camera first", windowHosts: false, first: "window" },
];

const only = process.env.TALLOWMERE_CAMERA_CASES?.split("|");
for (const c of cases.filter((x) => !only || only.includes(x.name))) {
  test(`table camera with the window: ${c.name}`, { timeout: 240000 }, async () => {
    const page = await remotePage(browser, program, { tm_player_name: "Chris" });
    await connect(page, c.windowHosts);
    assert.equal(await inWindow(win, cameraState), "new");
    assert.equal(await page.getByTestId("camera-state").textContent(), "new");
    // The window has its call, not the "doesn't support" notice; its microphone button says why it is off.
    assert.equal(
      await inWindow(win, `return document.querySelector('[data-testid="table-camera"]').textContent.includes("doesn't support WebRTC");`),
      false,
    );
    const mic = await inWindow(win, `const b = document.querySelector('button[aria-label="Microphone"]'); return b && { disabled: b.disabled, title: b.title };`);
    assert.deepEqual(mic, { disabled: true, title: "The window's call carries video only: your microphone stays off." });

    const startWindowCamera = async () => {
      assert.ok(await clickInWindow(win, "button", "📹 Start camera"));
      await waitInWindow(win, "the camera on", `${PAGE_HELPERS} return Boolean(byText("button", "Stop camera"));`);
    };
    const startChromiumCamera = async () => {
      await page.getByRole("button", { name: "📹 Start camera" }).click();
      await page.getByTestId("table-camera").getByRole("button", { name: "Stop camera" }).waitFor();
    };
    const windowSees = async () => {
      const before = shownInWindow(win);
      await waitUntil("ten pictures drawn in the window", () => shownInWindow(win) >= before + 10, { timeout: 60000 });
      await waitInWindow(win, "the opponent's picture", `return !document.querySelector('[data-testid="remote-video"]').classList.contains("hidden");`);
    };
    const chromiumSees = async () => {
      const seen = await waitUntil("ten frames shown in Chromium", async () => {
        const f = await chromiumFrames(page);
        return f.frames >= 10 && f.width > 0 ? f : null;
      }, { timeout: 60000 });
      // The window sends its camera at most 1280×720.
      assert.ok(seen.width <= 1280 && seen.height <= 720, JSON.stringify(seen));
      await page.getByTestId("table-camera").getByText("Waiting for their camera…").waitFor({ state: "hidden" });
    };

    // The first camera makes the call; the second starts once it has connected.
    if (c.first === "window") {
      await startWindowCamera();
      await chromiumSees();
    } else {
      await startChromiumCamera();
      await windowSees();
    }
    await waitInWindow(win, "the state connected", `return document.querySelector('[data-testid="camera-state"]')?.textContent === "connected";`);
    await waitUntil("Chromium's state connected", async () => (await page.getByTestId("camera-state").textContent()) === "connected", { timeout: 30000 });
    if (c.first === "window") {
      await startChromiumCamera();
      await windowSees();
    } else {
      await startWindowCamera();
      await chromiumSees();
    }
    // Both still see each other.
    await windowSees();

    await part(page);
    // The reset: the window's panel starts from nothing at the next connection (checked at its start).
    await checkCensus(c.name);
    // A new connection starts from nothing.
    await page.close();
  });
}

test("table camera with the window: a reload of the window's page ends its call", { timeout: 180000 }, async () => {
  const page = await remotePage(browser, program, { tm_player_name: "Chris" });
  await connect(page, true);
  assert.ok(await clickInWindow(win, "button", "📹 Start camera"));
  await waitUntil("the window's call open", () => windowLines(win, /^Call open: host$/).length > 0 && windowLines(win, /^Call sent: /).length > 0, { timeout: 30000 });
  const ended = windowLines(win, /^Call ended: /).length;
  const ready = windowLines(win, /^Page ready: /).length;
  await inWindow(win, "setTimeout(() => location.reload(), 0); return true;");
  await waitUntil("the call ended by the reload", () => windowLines(win, /^Call ended: the page reloaded$/).length > 0 && windowLines(win, /^Call ended: /).length > ended, { timeout: 30000 });
  await waitUntil("the page again", () => windowLines(win, /^Page ready: /).length > ready, { timeout: 60000 });
  await status(page).getByRole("button", { name: "Leave" }).click();
  await page.close();
});
