// The window's call (driven through build/tests/shell/call_probe, GStreamer's test picture in place of the
// page's camera, its test tone in place of the microphone) against headless Chromium with its fake camera
// and microphone, over loopback only: both roles, each side's camera started before or after the other's,
// frames decoded at both ends, sound both ways where the microphones are on, the call ended by either side
// or by a browser that vanishes, and no thread or descriptor left behind by a finished call.
//   node tests/shell/call_chromium.test.mjs build/tests/shell/call_probe
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../ui/package.json"));
const { chromium } = require("playwright-core");

const probePath = process.argv[2];
if (!probePath) {
  console.error("usage: call_chromium.test.mjs CALL_PROBE");
  process.exit(2);
}

// The browser's side follows the table camera's rules: the host offers whenever its connection needs
// negotiation and when asked; a guest asks with "renegotiate"; an answer counts only while an offer is out.
const PEER_PAGE = `<!doctype html><meta charset="utf-8"><video id="remote" autoplay playsinline></video><script>
let pc = null, host = false, stream = null, chain = Promise.resolve();
const send = (o) => window.sendSignal(JSON.stringify(o));
async function offer() {
  for (const kind of ["video", "audio"])
    if (!pc.getTransceivers().some((t) => t.receiver.track?.kind === kind)) pc.addTransceiver(kind, { direction: "recvonly" });
  await pc.setLocalDescription(await pc.createOffer());
  send({ kind: "offer", sdp: { type: pc.localDescription.type, sdp: pc.localDescription.sdp } });
}
window.setup = (isHost) => {
  host = isHost;
  pc = new RTCPeerConnection({ iceServers: [] });
  pc.onicecandidate = (e) => e.candidate && send({ kind: "ice", candidate: e.candidate.toJSON() });
  pc.ontrack = (e) => { document.getElementById("remote").srcObject = e.streams[0] ?? new MediaStream([e.track]); };
  pc.onnegotiationneeded = () => (host ? offer() : send({ kind: "renegotiate" }));
};
window.startCamera = async (audio) => {
  stream = await navigator.mediaDevices.getUserMedia({ video: { width: 640, height: 480 }, audio });
  for (const track of stream.getTracks()) {
    const free = pc.getTransceivers().find((t) => !t.sender.track && t.receiver.track?.kind === track.kind);
    if (free) { free.sender.replaceTrack(track); free.direction = "sendrecv"; } else pc.addTrack(track, stream);
  }
};
window.onSignal = (payload) => (chain = chain.then(async () => {
  const s = JSON.parse(payload);
  if (s.kind === "offer") {
    await pc.setRemoteDescription(s.sdp);
    await pc.setLocalDescription(await pc.createAnswer());
    send({ kind: "answer", sdp: { type: pc.localDescription.type, sdp: pc.localDescription.sdp } });
  } else if (s.kind === "answer") {
    if (pc.signalingState === "have-local-offer") await pc.setRemoteDescription(s.sdp);
  } else if (s.kind === "ice") {
    await pc.addIceCandidate(s.candidate).catch(() => {});
  } else if (s.kind === "renegotiate" && host) await offer();
}).catch((e) => console.log("signal failed: " + e)));
window.received = async () => {
  const v = document.getElementById("remote");
  let frames = 0, sound = 0, energy = 0;
  if (pc) for (const r of (await pc.getStats()).values()) {
    if (r.type === "inbound-rtp" && r.kind === "video") frames = r.framesDecoded;
    if (r.type === "inbound-rtp" && r.kind === "audio") { sound = r.packetsReceived; energy = r.totalAudioEnergy ?? 0; }
  }
  return { state: pc ? pc.connectionState : "none", frames, sound, energy, width: v.videoWidth, height: v.videoHeight };
};
window.hangUp = () => { pc?.close(); pc = null; stream?.getTracks().forEach((t) => t.stop()); stream = null; };
</script>`;

const cleanups = [];
const server = createServer((req, res) => {
  res.writeHead(200, { "Content-Type": "text/html" });
  res.end(PEER_PAGE);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
cleanups.push(() => server.close());
const profile = mkdtempSync(join(tmpdir(), "tm-call-chromium-"));
cleanups.push(() => rmSync(profile, { recursive: true, force: true }));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream", "--autoplay-policy=no-user-gesture-required",
    "--disable-features=WebRtcHideLocalIpsWithMdns", "--allow-loopback-in-peer-connection",
  ],
});
cleanups.push(() => browser.close());

// The probe: its lines as they come, and a wait for the first that passes a test.
const probe = spawn(probePath, [], { stdio: ["pipe", "pipe", "inherit"] });
cleanups.push(() => probe.stdin.end());
const lines = [];
let waiters = [];
createInterface({ input: probe.stdout }).on("line", (text) => {
  const line = JSON.parse(text);
  lines.push(line);
  if (line.signal && page) page.evaluate((p) => window.onSignal(p), line.signal).catch(() => {});
  for (const w of [...waiters]) if (w.test(line)) { waiters = waiters.filter((x) => x !== w); w.done(line); }
});
const tell = (op) => probe.stdin.write(JSON.stringify(op) + "\n");
const probeLine = (test, what, seconds = 60) =>
  new Promise((done, fail) => {
    const seen = lines.find(test);
    if (seen) return done(seen);
    const timer = setTimeout(() => fail(new Error(`the probe never reported ${what}: ${JSON.stringify(lines.slice(-12))}`)), seconds * 1000);
    waiters.push({ test, done: (l) => { clearTimeout(timer); done(l); } });
  });
const census = async () => {
  lines.length = 0;
  tell({ op: "census" });
  return probeLine((l) => "threads" in l, "its census");
};

let page = null;
async function waitInPage(test, what, seconds = 60) {
  const until = Date.now() + seconds * 1000;
  let last;
  for (;;) {
    last = await page.evaluate(() => window.received());
    if (test(last)) return last;
    if (Date.now() > until) throw new Error(`Chromium never had ${what}: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 100)); // polling the browser's statistics, not a wait for time
  }
}

// Each case: who hosts, whose camera starts first, whether the second camera starts only after the call
// has connected (a renegotiation that turns a receive-only line into a sending one), who hangs up, and
// whether both microphones are on with the cameras.
const cases = [
  { name: "window hosts, browser camera first", windowHosts: true, first: "browser", secondAfterConnect: true, hangUp: "window", sound: true },
  { name: "window hosts, window camera first", windowHosts: true, first: "window", secondAfterConnect: false, hangUp: "browser" },
  { name: "window guest, browser camera first", windowHosts: false, first: "browser", secondAfterConnect: false, hangUp: "window" },
  { name: "window guest, window camera first", windowHosts: false, first: "window", secondAfterConnect: true, hangUp: "browser", sound: true },
  // The browser's page goes without a word (a crashed or killed peer): nothing more reaches the window's
  // call, which shows "disconnected", then fails and ends.
  { name: "window hosts, the browser vanishes", windowHosts: true, first: "browser", secondAfterConnect: false, hangUp: "vanish" },
];

let baseline = null;
let failed = 0;
const started = Date.now();
try {
  for (const c of cases) {
    const t0 = Date.now();
    try {
      page = await browser.newPage();
      const said = [];
      page.on("console", (m) => said.push(m.text()));
      page.said = said;
      await page.exposeFunction("sendSignal", (payload) => tell({ op: "signal", payload }));
      const origin = `http://127.0.0.1:${server.address().port}/`;
      await page.goto(origin);
      await page.evaluate((host) => window.setup(host), !c.windowHosts);
      lines.length = 0;
      tell({ op: "start", host: c.windowHosts, iceServers: [{ urls: "stun:127.0.0.1:9" }] });
      await probeLine((l) => l.started, "a started call");
      const startBrowser = () => page.evaluate((audio) => window.startCamera(audio), Boolean(c.sound));
      const startWindow = () => tell({ op: "sending", on: true, microphone: Boolean(c.sound) });
      const [one, two] = c.first === "browser" ? [startBrowser, startWindow] : [startWindow, startBrowser];
      await one();
      if (c.secondAfterConnect) {
        await probeLine((l) => l.state === "connected", "a connected call");
        await waitInPage((r) => r.state === "connected", "a connected call");
        // The first camera's picture arrives before the second camera starts.
        if (c.first === "browser") await probeLine((l) => l.decoded >= 10, "ten decoded frames");
        else await waitInPage((r) => r.frames >= 10, "ten decoded frames");
      }
      await two();
      const decoded = await probeLine((l) => l.decoded >= 10, "ten decoded frames");
      assert.equal(decoded.width, 640, c.name);
      assert.equal(decoded.height, 480, c.name);
      const seen = await waitInPage((r) => r.frames >= 10 && r.width > 0, "ten decoded frames");
      assert.deepEqual([seen.width, seen.height], [320, 240], c.name);
      if (c.sound) {
        // A second of the browser's sound decoded by the window's call, and of the window's tone in the browser.
        await probeLine((l) => l.heard >= 50, "the browser's sound");
        const heard = await waitInPage((r) => r.sound >= 50 && r.energy > 0, "the window's sound");
        assert.ok(heard.energy > 0, c.name);
      } else {
        // Neither side offers sound without a microphone: nothing is heard.
        assert.equal(lines.filter((l) => l.heard).length, 0, c.name);
        assert.equal((await page.evaluate(() => window.received())).sound, 0, c.name);
      }

      // Hanging up: the window's side ends its call; the browser's side closes its connection, which the
      // window sees as its connection going away.
      if (c.hangUp === "vanish") {
        lines.length = 0;
        await page.close();
        page = null;
        await probeLine((l) => l.state === "disconnected", "the silent peer's call disconnected", 30);
        await probeLine((l) => l.state === "failed", "the silent peer's call failed", 30);
        const ended = await probeLine((l) => l.failed, "the silent peer's call ended", 30);
        assert.match(ended.failed, /stopped answering/, c.name);
        tell({ op: "stop" });
        await probeLine((l) => l.stopped, "a stopped call");
      } else if (c.hangUp === "window") {
        tell({ op: "stop" });
        await probeLine((l) => l.stopped, "a stopped call");
        await page.evaluate(() => window.hangUp());
      } else {
        // The browser's side goes first; the window's call ends when its session does.
        await page.evaluate(() => window.hangUp());
        tell({ op: "stop" });
        await probeLine((l) => l.stopped, "a stopped call");
      }
      await page?.close();
      page = null;
      // GStreamer's thread pools keep an idle thread for a while after its task ends: the count comes back
      // down to the first call's once they have let theirs go; a call that leaks never does.
      let counted = await census();
      if (!baseline) baseline = counted;
      const until = Date.now() + 60000;
      while (counted.threads > baseline.threads || counted.fds > baseline.fds) {
        if (Date.now() > until)
          assert.fail(`${c.name}: ${counted.threads} threads and ${counted.fds} descriptors after the call, ${baseline.threads} and ${baseline.fds} after the first`);
        await new Promise((r) => setTimeout(r, 500)); // polling the probe's counts, not a wait for time
        counted = await census();
      }
      console.log(`ok  ${c.name} (${((Date.now() - t0) / 1000).toFixed(1)} s; ${counted.threads} threads, ${counted.fds} fds)`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${c.name}: ${e.stack || e}${page?.said?.length ? `\n  the browser said: ${page.said.join("\n  ")}` : ""}`);
      if (page) await page.close().catch(() => {});
      page = null;
      tell({ op: "stop" });
    }
  }
  // A signal that is not JSON, or not one of the four kinds, is dropped and the probe goes on.
  lines.length = 0;
  tell({ op: "start", host: true, iceServers: [] });
  await probeLine((l) => l.started, "a started call");
  for (const payload of ["", "not json", "[]", '{"kind":"hello"}', '{"kind":"answer","sdp":{"type":"answer","sdp":"v=0"}}'])
    tell({ op: "signal", payload });
  tell({ op: "stop" });
  await probeLine((l) => l.stopped, "a stopped call after junk signals");
  assert.equal(lines.filter((l) => l.failed).length, 0, "junk signals fail nothing");
  console.log("ok  junk signals are dropped");
} finally {
  for (const c of cleanups.reverse()) await Promise.resolve(c()).catch(() => {});
}
console.log(`${cases.length + 1 - failed} passed, ${failed} failed (${((Date.now() - started) / 1000).toFixed(1)} s)`);
process.exit(failed ? 1 : 0);
