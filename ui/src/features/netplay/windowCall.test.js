import { afterEach, describe, expect, it, vi } from "vitest";
import { base64, frameReader, hasWindowCall, openWindowCall, sendSize } from "./windowCall.js";

/** One record of the shell's frame stream. */
function record(bytes, key) {
  const out = new Uint8Array(5 + bytes.length);
  const n = bytes.length;
  out.set([n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, (n >> 24) & 0xff, key ? 1 : 0]);
  out.set(bytes, 5);
  return out;
}

describe("the window's call: frames, sizes and the layer's presence", () => {
  it("sends a camera picture at its own size up to 1280×720, else scaled to fit in shape", () => {
    const cases = [
      [[640, 480], [640, 480]],
      [[1280, 720], [1280, 720]],
      [[1920, 1080], [1280, 720]],
      [[2560, 1440], [1280, 720]],
      [[1440, 1080], [960, 720]],
      [[720, 1280], [406, 720]],
      [[0, 0], [0, 0]],
    ];
    for (const [[w, h], [ew, eh]] of cases) expect(sendSize(w, h), `${w}×${h}`).toEqual({ width: ew, height: eh });
  });

  it("reads the frame records however the stream cuts them", () => {
    const a = Uint8Array.from([1, 2, 3]);
    const b = Uint8Array.from({ length: 70000 }, (_, i) => i % 251);
    const stream = new Uint8Array([...record(a, true), ...record(b, false), ...record(new Uint8Array(0), false)]);
    for (const cut of [1, 7, 4096, 65537, stream.length]) {
      const read = frameReader();
      const got = [];
      for (let at = 0; at < stream.length; at += cut) got.push(...read(stream.subarray(at, at + cut)));
      expect(got.length, `pieces of ${cut}`).toBe(3);
      expect(got[0]).toEqual({ key: true, data: a });
      expect(got[1].key).toBe(false);
      expect(Buffer.from(got[1].data).equals(Buffer.from(b)), `pieces of ${cut}`).toBe(true);
      expect(got[2].data.length).toBe(0);
    }
  });

  it("writes Base64 the shell reads, for frames longer than one piece", () => {
    const bytes = Uint8Array.from({ length: 100000 }, (_, i) => (i * 7) % 256);
    expect(Buffer.from(base64(bytes), "base64").equals(Buffer.from(bytes))).toBe(true);
    expect(base64(new Uint8Array(0))).toBe("");
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("is there only in a view without WebRTC that has the window's handler and a video encoder", () => {
    const handlers = { tallowmereCall: { postMessage() {} } };
    const cases = [
      { name: "the window", rtc: undefined, webkit: { messageHandlers: handlers }, codecs: true, expected: true },
      { name: "a browser", rtc: function RTCPeerConnection() {}, webkit: undefined, codecs: true, expected: false },
      { name: "the window with WebRTC of its own", rtc: function RTCPeerConnection() {}, webkit: { messageHandlers: handlers }, codecs: true, expected: false },
      { name: "a view with neither", rtc: undefined, webkit: undefined, codecs: true, expected: false },
      { name: "the window without WebCodecs", rtc: undefined, webkit: { messageHandlers: handlers }, codecs: false, expected: false },
    ];
    vi.stubGlobal("window", globalThis);
    for (const c of cases) {
      vi.stubGlobal("RTCPeerConnection", c.rtc);
      vi.stubGlobal("webkit", c.webkit);
      vi.stubGlobal("VideoEncoder", c.codecs ? function VideoEncoder() {} : undefined);
      vi.stubGlobal("VideoFrame", c.codecs ? function VideoFrame() {} : undefined);
      expect(hasWindowCall(), c.name).toBe(c.expected);
    }
  });

  it("opens its call with the role and servers, carries signals both ways and ignores another call's messages", () => {
    const posted = [];
    vi.stubGlobal("window", globalThis);
    vi.stubGlobal("webkit", { messageHandlers: { tallowmereCall: { postMessage: (m) => posted.push(JSON.parse(m)) } } });
    vi.stubGlobal("fetch", () => new Promise(() => {}));
    const events = { signal: vi.fn(), state: vi.fn(), picture: vi.fn(), ended: vi.fn() };
    const servers = [{ urls: "stun:127.0.0.1:3478" }];
    const call = openWindowCall({ host: true, iceServers: servers, canvas: () => null, events });
    expect(posted[0]).toEqual({ op: "open", id: call.id, host: true, iceServers: servers });
    call.signal('{"kind":"renegotiate"}');
    expect(posted[1]).toEqual({ op: "signal", payload: '{"kind":"renegotiate"}' });
    window.__tallowmereCall({ kind: "signal", payload: "x" });
    window.__tallowmereCall({ kind: "state", state: "connecting" });
    window.__tallowmereCall({ kind: "ended", id: call.id + 1, reason: "not ours" });
    expect(events.signal).toHaveBeenCalledWith("x");
    expect(events.state).toHaveBeenCalledWith("connecting");
    expect(events.ended).not.toHaveBeenCalled();
    window.__tallowmereCall({ kind: "ended", id: call.id, reason: "pipeline failed" });
    expect(events.ended).toHaveBeenCalledWith("pipeline failed");
    // An ended call sends nothing more.
    call.signal('{"kind":"renegotiate"}');
    expect(posted.length).toBe(2);
  });

  it("sends the microphone's sound only while sending with it, each packet at its own time", () => {
    const posted = [];
    vi.stubGlobal("window", globalThis);
    vi.stubGlobal("webkit", { messageHandlers: { tallowmereCall: { postMessage: (m) => posted.push(JSON.parse(m)) } } });
    vi.stubGlobal("fetch", () => new Promise(() => {}));
    vi.stubGlobal("OffscreenCanvas", function OffscreenCanvas() {});
    // An encoder that gives each piece back at once as a three-byte packet of the piece's time.
    vi.stubGlobal("AudioData", function AudioData(init) { Object.assign(this, init, { close() {} }); });
    vi.stubGlobal("AudioEncoder", function AudioEncoder({ output }) {
      Object.assign(this, {
        state: "unconfigured",
        encodeQueueSize: 0,
        configure: (config) => Object.assign(this, { state: "configured", config }),
        encode: (piece) => output({ byteLength: 3, timestamp: piece.timestamp, copyTo: (to) => to.set([1, 2, 3]) }),
        close: () => (this.state = "closed"),
      });
    });
    const call = openWindowCall({ host: false, iceServers: [], canvas: () => null, events: { signal() {}, state() {}, picture() {}, ended() {} } });
    const sounds = () => posted.filter((m) => m.op === "sound");
    const piece = new Float32Array(960);
    call.sendSound(piece, 0);
    call.startSending();
    call.sendSound(piece, 20000);
    expect(sounds()).toEqual([]);
    call.startSending({ microphone: true });
    call.sendSound(piece, 40000);
    call.sendSound(piece, 60000);
    expect(sounds()).toEqual([
      { op: "sound", at: 40000, data: "AQID" },
      { op: "sound", at: 60000, data: "AQID" },
    ]);
    call.stop();
    call.sendSound(piece, 80000);
    expect(sounds().length).toBe(2);
    expect(posted.filter((m) => m.op === "sending")).toEqual([
      { op: "sending", on: true, microphone: false },
      { op: "sending", on: true, microphone: true },
      { op: "sending", on: false, microphone: false },
    ]);
  });
});
