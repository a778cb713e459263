// Prints what the table camera's call costs: both players' cameras on, each sending its picture (at most
// 1280×720), over loopback. First the window (the test build under a virtual X display, WebKit's mock
// camera, its own call through the shell) hosting a player in headless Chromium over --serve; then, as the
// yardstick, two players in headless Chromium (each its own browser and program), the browser face's own
// WebRTC. For each: the time from a camera's start to the first picture shown at the other end, the
// pictures shown per second each way and their sizes, and the CPU of each side's processes (the window's
// shell and WebKit's web process apart) over the measured time, in CPU seconds per second (% of one core).
// With --microphones every player switches its microphone on before its camera, so the sound's cost is in
// the figures (the window plays what it hears nowhere, as in the tests).
//   node bench/call.mjs [--measure SECONDS] [--microphones]
// TALLOWMERE_BIN names the test build (default build/src/shell/tallowmere-fixture).
import { readFileSync, readdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(fileURLToPath(import.meta.url), "../..");
process.env.TALLOWMERE_BIN ??= join(repo, "build/src/shell/tallowmere-fixture");
const { cleanupAll, invokeOk, launchBrowser, startSeededProgram, waitUntil } = await import("../ui/e2e/harness.mjs");
const { CALL_BROWSER, hostAndJoin, remotePage } = await import("../ui/e2e/remotePlay.mjs");
const drive = await import("../ui/e2e/drivenWindow.mjs");

drive.runUnderVirtualDisplay(import.meta.url);

const at = process.argv.indexOf("--measure");
const measure = at > 0 ? Number(process.argv[at + 1]) : 20;
const microphones = process.argv.includes("--microphones");
const TICKS = 100; // clock ticks per second of /proc's times (USER_HZ)

// Every process: its parent, name and CPU seconds so far.
function processes() {
  const all = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      const fields = stat.slice(close + 2).split(" ");
      all.set(Number(name), { ppid: Number(fields[1]), comm: stat.slice(stat.indexOf("(") + 1, close), cpu: (Number(fields[11]) + Number(fields[12])) / TICKS });
    } catch {
      /* gone meanwhile */
    }
  }
  return all;
}

// CPU seconds of `root` and every process below it, by the group `groupOf(comm)` names.
function treeCpu(root, groupOf) {
  const all = processes();
  const out = {};
  const walk = (pid) => {
    const p = all.get(pid);
    if (!p) return;
    const group = groupOf(p.comm);
    out[group] = (out[group] ?? 0) + p.cpu;
    for (const [child, q] of all) if (q.ppid === pid) walk(child);
  };
  walk(root);
  return out;
}

// The Chromium processes this program started since `before` (a set of pids).
const chromiumChildren = () => new Set([...processes()].filter(([, p]) => p.ppid === process.pid && /chrom/i.test(p.comm)).map(([pid]) => pid));
async function launchPlayer() {
  const before = chromiumChildren();
  const context = await launchBrowser(CALL_BROWSER);
  const pid = [...chromiumChildren()].find((p) => !before.has(p));
  return { context, pid };
}

const windowGroup = (comm) => (/WebKitWebProces/.test(comm) ? "web process" : /WebKitNetwork/.test(comm) ? "network process" : "shell");
const chromiumGroup = () => "Chromium";

// CPU per second of each group over `seconds`, beside what `frames()` counts meanwhile.
async function over(seconds, roots, frames) {
  const cpu0 = roots.map(([pid, groupOf]) => treeCpu(pid, groupOf));
  const f0 = await frames();
  const t0 = performance.now();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const f1 = await frames();
  const elapsed = (performance.now() - t0) / 1000;
  const cpu1 = roots.map(([pid, groupOf]) => treeCpu(pid, groupOf));
  const cpu = cpu1.map((after, i) => Object.fromEntries(Object.entries(after).map(([g, s]) => [g, (s - (cpu0[i][g] ?? 0)) / elapsed])));
  const rates = Object.fromEntries(Object.keys(f1).map((k) => [k, (f1[k] - f0[k]) / elapsed]));
  return { cpu, rates, elapsed };
}

const pct = (x) => `${(100 * x).toFixed(1)} %`;
const secs = (ms) => `${(ms / 1000).toFixed(2)} s`;
const startCamera = async (page) => {
  if (microphones) await page.getByTestId("table-camera").getByRole("button", { name: "🔇 Mic off" }).click();
  await page.getByRole("button", { name: "📹 Start camera" }).click();
};
const videoFrames = (page) => page.getByTestId("remote-video").evaluate((v) => v.getVideoPlaybackQuality?.().totalVideoFrames ?? 0);
const videoSize = (page) => page.getByTestId("remote-video").evaluate((v) => `${v.videoWidth}×${v.videoHeight}`);

async function windowAndChromium() {
  const program = await startSeededProgram();
  await invokeOk(program, "set_setting", { key: "stun_url", value: drive.LOOPBACK_STUN });
  const player = await launchPlayer();
  const win = await drive.startDrivenWindow();
  const page = await remotePage(player.context, program, { tm_player_name: "Chris" });
  await drive.connect(win, page, true);

  if (microphones) await drive.clickInWindow(win, "button", "🔇 Mic off");
  let t = performance.now();
  await drive.clickInWindow(win, "button", "📹 Start camera");
  await waitUntil("the window's picture in Chromium", async () => (await videoFrames(page)) > 0, { timeout: 60000 });
  const windowToChromium = performance.now() - t;
  t = performance.now();
  await startCamera(page);
  await waitUntil("Chromium's picture in the window", () => drive.windowLines(win, /^Call shown: /).length > 0, { timeout: 60000 });
  const chromiumToWindow = performance.now() - t;
  // Past the start: both encoders at their rate.
  await new Promise((done) => setTimeout(done, 3000));
  const shownSize = () => drive.inWindow(win, `const c = document.querySelector('[data-testid="remote-video"]'); return c.width + "×" + c.height;`);
  const result = await over(
    measure,
    [
      [win.child.pid, windowGroup],
      [player.pid, chromiumGroup],
    ],
    async () => ({ toChromium: await videoFrames(page), toWindow: drive.shownInWindow(win) }),
  );
  const sizes = { toChromium: await videoSize(page), toWindow: await shownSize() };
  await win.stop();
  return { windowToChromium, chromiumToWindow, result, sizes };
}

async function chromiumAndChromium() {
  const programs = [await startSeededProgram(), await startSeededProgram()];
  for (const p of programs) await invokeOk(p, "set_setting", { key: "stun_url", value: drive.LOOPBACK_STUN });
  const players = [await launchPlayer(), await launchPlayer()];
  const [host, guest] = await Promise.all(players.map((pl, i) => remotePage(pl.context, programs[i], { tm_player_name: i ? "Chris" : "Wren" })));
  await hostAndJoin(host, guest, "Same network");
  let t = performance.now();
  await startCamera(host);
  await waitUntil("the host's picture at the guest", async () => (await videoFrames(guest)) > 0, { timeout: 60000 });
  const hostToGuest = performance.now() - t;
  t = performance.now();
  await startCamera(guest);
  await waitUntil("the guest's picture at the host", async () => (await videoFrames(host)) > 0, { timeout: 60000 });
  const guestToHost = performance.now() - t;
  await new Promise((done) => setTimeout(done, 3000));
  const result = await over(
    measure,
    [
      [players[0].pid, chromiumGroup],
      [players[1].pid, chromiumGroup],
    ],
    async () => ({ toGuest: await videoFrames(guest), toHost: await videoFrames(host) }),
  );
  const sizes = { toGuest: await videoSize(guest), toHost: await videoSize(host) };
  return { hostToGuest, guestToHost, result, sizes };
}

try {
  const w = await windowAndChromium();
  const c = await chromiumAndChromium();
  const [win, chromium] = w.result.cpu;
  console.log(`the table camera's call, both cameras ${microphones ? "and microphones " : ""}on, measured over ${measure} s (CPU in % of one core)`);
  console.log("\nthe window hosting, Chromium joining:");
  console.log(`  window → Chromium: first picture ${secs(w.windowToChromium)} after the camera's start, ${w.result.rates.toChromium.toFixed(1)} pictures/s shown, ${w.sizes.toChromium}`);
  console.log(`  Chromium → window: first picture ${secs(w.chromiumToWindow)} after the camera's start, ${w.result.rates.toWindow.toFixed(1)} pictures/s shown, ${w.sizes.toWindow}`);
  const windowTotal = Object.values(win).reduce((a, b) => a + b, 0);
  console.log(`  window CPU: ${pct(windowTotal)} (shell ${pct(win.shell ?? 0)}, web process ${pct(win["web process"] ?? 0)}, network process ${pct(win["network process"] ?? 0)})`);
  console.log(`  Chromium CPU: ${pct(chromium.Chromium ?? 0)}`);
  console.log("\nyardstick: two players in Chromium (the browser face's own WebRTC):");
  console.log(`  host → guest: first picture ${secs(c.hostToGuest)} after the camera's start, ${c.result.rates.toGuest.toFixed(1)} pictures/s shown, ${c.sizes.toGuest}`);
  console.log(`  guest → host: first picture ${secs(c.guestToHost)} after the camera's start, ${c.result.rates.toHost.toFixed(1)} pictures/s shown, ${c.sizes.toHost}`);
  console.log(`  host's Chromium CPU: ${pct(c.result.cpu[0].Chromium ?? 0)}, guest's: ${pct(c.result.cpu[1].Chromium ?? 0)}`);
} finally {
  await cleanupAll();
}
