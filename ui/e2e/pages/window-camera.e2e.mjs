// The table camera between the real window (WebKitGTK, which has no WebRTC: the window's own call carries
// the picture) and Chromium over --serve, on loopback only: both roles, each side's camera started first
// (before the call exists) and second (after it has connected), pictures decoded at both ends, the
// connection chip, the microphones (on before the cameras, or switched on mid-call: sound sent and heard
// both ways, none without them), another camera chosen in the window mid-call, and the
// reset when the players part; then a reload of the window's page mid-call, which ends its call; no thread
// or descriptor of a finished call is left in the window's process.
// The window runs under a virtual X display with WebKit's mock cameras; the test drives its page through
// the test build's script channel (TALLOWMERE_TEST_EVAL) and reads the call's course from its report lines.
// TALLOWMERE_CAMERA_CASES (names with "|" between them) runs only those cases, in one window as usual.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { cleanupAll, invokeOk, launchBrowser, startSeededProgram, waitUntil } from "../harness.mjs";
import { badge, CALL_BROWSER, remotePage, status } from "../remotePlay.mjs";
import {
  cameraState,
  chromiumFrames,
  chromiumHears,
  clickInWindow,
  connect,
  countInWindow,
  inWindow,
  KEEP_PEER_CONNECTIONS,
  LOOPBACK_STUN,
  PAGE_HELPERS,
  runUnderVirtualDisplay,
  shownInWindow,
  startDrivenWindow,
  waitInWindow,
  windowLines,
} from "../drivenWindow.mjs";

runUnderVirtualDisplay(import.meta.url);

let program = null; // Chromium's side, over --serve
let browser = null;
let win = null;

before(async () => {
  program = await startSeededProgram();
  await invokeOk(program, "set_setting", { key: "stun_url", value: LOOPBACK_STUN });
  browser = await launchBrowser(CALL_BROWSER);
  win = await startDrivenWindow();
});

after(async () => {
  // The window's account of its calls, for a failure's reader.
  for (const line of win?.lines.filter((l) => /^Call |error|Error|CRITICAL/.test(l)).slice(-60) ?? []) console.log(`# window: ${line}`);
  await win?.stop();
  await cleanupAll();
});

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
// after the call has connected (a renegotiation that turns a receiving line into a sending one). Where
// `microphones` is given, both players switch their microphones on before their cameras start, or once
// both pictures flow (each camera then starts again, with sound).
const cases = [
  { name: "window hosts, window camera first", windowHosts: true, first: "window", microphones: "before" },
  { name: "window hosts, Chromium camera first", windowHosts: true, first: "chromium" },
  { name: "window joins, Chromium camera first", windowHosts: false, first: "chromium", microphones: "after" },
  { name: "window joins, window camera first", windowHosts: false, first: "window" },
];

const only = process.env.TALLOWMERE_CAMERA_CASES?.split("|");
for (const c of cases.filter((x) => !only || only.includes(x.name))) {
  test(`table camera with the window: ${c.name}`, { timeout: 240000 }, async () => {
    const page = await remotePage(browser, program, { tm_player_name: "Chris" }, { init: KEEP_PEER_CONNECTIONS });
    const mark = win.lines.length;
    await connect(win, page, c.windowHosts);
    assert.equal(await inWindow(win, cameraState), "new");
    assert.equal(await page.getByTestId("camera-state").textContent(), "new");
    // The window has its call, not the "doesn't support" notice, and its microphone button (off at first).
    assert.equal(
      await inWindow(win, `return document.querySelector('[data-testid="table-camera"]').textContent.includes("doesn't support WebRTC");`),
      false,
    );
    const micButton = `${PAGE_HELPERS} const b = byText("button", "🔇 Mic off") ?? byText("button", "🎤 Mic on"); return b && { disabled: b.disabled, title: b.title, text: b.textContent };`;
    assert.deepEqual(await inWindow(win, micButton), { disabled: false, title: "Microphone", text: "🔇 Mic off" });
    const microphonesOn = async () => {
      assert.ok(await clickInWindow(win, "button", "🔇 Mic off"));
      await page.getByTestId("table-camera").getByRole("button", { name: "🔇 Mic off" }).click();
      assert.equal((await inWindow(win, micButton)).text, "🎤 Mic on");
    };
    if (c.microphones === "before") await microphonesOn();

    const startWindowCamera = async () => {
      assert.ok(await clickInWindow(win, "button", "📹 Start camera"));
      await waitInWindow(win, "the camera on", `${PAGE_HELPERS} return Boolean(byText("button", "Stop camera"));`);
    };
    const startChromiumCamera = async () => {
      await page.getByRole("button", { name: "📹 Start camera" }).click();
      await page.getByTestId("table-camera").getByRole("button", { name: "Stop camera" }).waitFor();
    };
    // Pictures are waited for, not timed: on two busy processors the window draws a few a second.
    const windowSees = async () => {
      const before = shownInWindow(win);
      await waitUntil("ten pictures drawn in the window", () => shownInWindow(win) >= before + 10, { timeout: 120000 });
      await waitInWindow(win, "the opponent's picture", `return !document.querySelector('[data-testid="remote-video"]').classList.contains("hidden");`);
    };
    const chromiumSees = async () => {
      const seen = await waitUntil("ten frames shown in Chromium", async () => {
        const f = await chromiumFrames(page);
        return f.frames >= 10 && f.width > 0 ? f : null;
      }, { timeout: 120000 });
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
    if (c.microphones === "after") {
      // Each camera starts again with its microphone, in the same call.
      await microphonesOn();
      await waitInWindow(win, "the camera on again", `${PAGE_HELPERS} return Boolean(byText("button", "Stop camera"));`);
      await windowSees();
      await chromiumSees();
    }
    const since = (pattern) => win.lines.slice(mark).filter((l) => pattern.test(l));
    if (c.microphones) {
      // A second of sound each way: the window's encoded and sent, Chromium's decoded by the window's call,
      // and the window's received and played in Chromium.
      const spoke = countInWindow(win, "spoke");
      const heard = countInWindow(win, "heard");
      await waitUntil("the window's sound sent", () => countInWindow(win, "spoke") >= spoke + 50, { timeout: 60000 });
      await waitUntil("Chromium's sound heard in the window", () => since(/^Call heard: /).length > 0 && countInWindow(win, "heard") >= heard + 50, { timeout: 60000 });
      const before = await chromiumHears(page);
      await waitUntil("the window's sound heard in Chromium", async () => {
        const now = await chromiumHears(page);
        return now.packets >= before.packets + 50 && now.energy > before.energy;
      }, { timeout: 60000 });
      // Off again (the track stays, silent), as the next connection's panel expects to find it.
      assert.ok(await clickInWindow(win, "button", "🎤 Mic on"));
      await page.getByTestId("table-camera").getByRole("button", { name: "🎤 Mic on" }).click();
      assert.equal((await inWindow(win, micButton)).text, "🔇 Mic off");
    } else {
      // Without microphones no sound goes either way.
      assert.deepEqual([since(/^Call spoke: /), since(/^Call heard: /)], [[], []]);
      assert.equal((await chromiumHears(page)).packets, 0);
    }
    if (c.name === "window hosts, window camera first") {
      // Another camera chosen in the window: its pictures go on in the same call.
      const chosen = await inWindow(
        win,
        `const box = document.querySelector('select[aria-label="Camera"]');
         const other = box && [...box.options].find((o) => !o.selected);
         if (!other) return null;
         Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(box, other.value);
         box.dispatchEvent(new Event("change", { bubbles: true }));
         return other.textContent;`,
      );
      assert.ok(chosen, "the window offers a second camera");
      const before = (await chromiumFrames(page)).frames;
      await waitUntil("the other camera's pictures in Chromium", async () => (await chromiumFrames(page)).frames >= before + 10, { timeout: 120000 });
      assert.equal(await inWindow(win, `return document.querySelector('select[aria-label="Camera"]').selectedOptions[0].textContent;`), chosen);
    }

    await part(page);
    // The reset: the window's panel starts from nothing at the next connection (checked at its start).
    await checkCensus(c.name);
    // A new connection starts from nothing.
    await page.close();
  });
}

test("table camera with the window: a reload of the window's page ends its call", { timeout: 180000 }, async () => {
  const page = await remotePage(browser, program, { tm_player_name: "Chris" });
  await connect(win, page, true);
  // This call's own lines: open, then a picture sent.
  const mark = win.lines.length;
  assert.ok(await clickInWindow(win, "button", "📹 Start camera"));
  await waitUntil("the window's call open and sending", () => {
    const since = win.lines.slice(mark);
    const opened = since.indexOf("Call open: host");
    return opened >= 0 && since.slice(opened).some((l) => l.startsWith("Call sent: "));
  }, { timeout: 30000 });
  const ended = windowLines(win, /^Call ended: /).length;
  const ready = windowLines(win, /^Page ready: /).length;
  await inWindow(win, "setTimeout(() => location.reload(), 0); return true;");
  await waitUntil("the call ended by the reload", () => windowLines(win, /^Call ended: the page reloaded$/).length > 0 && windowLines(win, /^Call ended: /).length > ended, { timeout: 30000 }).catch((e) => {
    for (const line of win.lines.slice(-40)) console.log(`# window (all): ${line}`);
    throw e;
  });
  await waitUntil("the page again", () => windowLines(win, /^Page ready: /).length > ready, { timeout: 60000 });
  await status(page).getByRole("button", { name: "Leave" }).click();
  await page.close();
});
