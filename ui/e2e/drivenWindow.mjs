// The real window (the test build under a virtual X display, WebKit's mock cameras) on the remote play
// screen, driven through the test build's script channel (TALLOWMERE_TEST_EVAL), with the call's course
// read from its report lines; and a Chromium player over --serve to meet it. For the window camera's
// e2e file and its bench.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { bin, seedDataDir, tempDir, testConfigHome, waitUntil } from "./harness.mjs";
import { badge } from "./remotePlay.mjs";

// Runs the program file `url` again under a virtual X display (xvfb-run) where it has none, and exits
// with its status; returns where there is a display (or once inside the virtual one).
export function runUnderVirtualDisplay(url) {
  if (process.env.DISPLAY || process.env.TALLOWMERE_CAMERA_DISPLAY) return;
  const run = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", process.execPath, fileURLToPath(url), ...process.argv.slice(2)], {
    stdio: "inherit",
    env: { ...process.env, TALLOWMERE_CAMERA_DISPLAY: "1" },
  });
  process.exit(run.status ?? 1);
}

export const LOOPBACK_STUN = "stun:127.0.0.1:9";

// The window program on a seeded data folder, on the remote play layer, driven through its script channel.
export async function startDrivenWindow() {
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
      TALLOWMERE_CALL_SILENT: "1",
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
export function inWindow(win, body) {
  return new Promise((done, fail) => {
    const id = win.nextId++;
    win.pending.set(id, { done, fail });
    win.child.stdin.write(JSON.stringify({ id, script: body }) + "\n");
  });
}

// Page helpers in the window: find by role-like text, click, read.
export const PAGE_HELPERS = `
  const byText = (sel, text) => [...document.querySelectorAll(sel)].find((e) => e.textContent.trim() === text);
`;
export const clickInWindow = (win, selector, text) =>
  inWindow(win, `${PAGE_HELPERS} const e = byText(${JSON.stringify(selector)}, ${JSON.stringify(text)}); if (!e) return false; e.click(); return true;`);
export async function waitInWindow(win, what, body, timeout = 60000) {
  return waitUntil(`${what} in the window`, () => inWindow(win, body), { timeout });
}
export const windowLines = (win, pattern) => win.lines.filter((l) => pattern.test(l));
// The highest count the window reported in its lines "Call <what>: <n>" (pictures shown, sound sent or heard).
export const countInWindow = (win, what) =>
  Math.max(0, ...windowLines(win, new RegExp(`^Call ${what}: \\d+$`)).map((l) => Number(l.split(": ")[1])));
export const shownInWindow = (win) => countInWindow(win, "shown");
export const cameraState = `return document.querySelector('[data-testid="camera-state"]')?.textContent ?? null;`;

// The Chromium page's own picture of the window's camera: frames shown by its "Opponent" video.
export const chromiumFrames = (page) =>
  page.getByTestId("remote-video").evaluate((v) => ({ frames: v.getVideoPlaybackQuality?.().totalVideoFrames ?? 0, width: v.videoWidth, height: v.videoHeight }));

// For a Chromium page (remotePage's `init`): its peer connections kept where the test can ask them for
// their figures.
export const KEEP_PEER_CONNECTIONS = () => {
  const Made = window.RTCPeerConnection;
  window.__calls = [];
  window.RTCPeerConnection = function RTCPeerConnection(...args) {
    const pc = new Made(...args);
    window.__calls.push(pc);
    return pc;
  };
  window.RTCPeerConnection.prototype = Made.prototype;
};
// The sound the Chromium page has received on its newest call: packets, and their energy once played.
export const chromiumHears = (page) =>
  page.evaluate(async () => {
    const pc = window.__calls?.at(-1);
    let heard = { packets: 0, energy: 0 };
    if (pc) for (const r of (await pc.getStats()).values()) if (r.type === "inbound-rtp" && r.kind === "audio") heard = { packets: r.packetsReceived, energy: r.totalAudioEnergy ?? 0 };
    return heard;
  });

// Connects the window `win` and the Chromium page over the LAN link, `windowHosts` choosing the roles.
export async function connect(win, page, windowHosts) {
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

