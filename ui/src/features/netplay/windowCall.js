// @ts-check
// The table camera's call through the desktop window, for a web view without RTCPeerConnection: the
// window's shell makes the call (its own WebRTC stack) and the page only encodes its camera and microphone
// and draws the other player's picture. The page keeps the camera itself (its pictures read off the track
// by cameraFrames.js and drawn on a canvas the scanner reads; the microphone's sound by microphoneSound.js),
// encodes them with WebCodecs (VP8, Opus) and posts them to the shell; the other player's pictures come
// back, decoded by the shell and sent as JPEG, on one streaming response of the app's own scheme and are
// drawn onto a canvas, and the shell plays their sound itself. Signals still go through the core
// (`netplay_signal`, "netplay://signal"): the shell writes and reads their payloads, this file only
// carries them.

import { SOUND_RATE } from "./microphoneSound.js";

/** @returns {{ postMessage(message: string): void } | null} */
function handler() {
  if (typeof window === "undefined") return null;
  return window.webkit?.messageHandlers?.tallowmereCall ?? null;
}

/** Whether this page has the window's call in place of WebRTC. */
export const hasWindowCall = () =>
  typeof window !== "undefined" &&
  typeof window.RTCPeerConnection !== "function" &&
  handler() !== null &&
  typeof window.VideoEncoder === "function" &&
  typeof window.VideoFrame === "function";

// For a window whose view cannot read or encode a microphone's sound.
export const WINDOW_MIC_NOTE = "The window's call carries video only: your microphone stays off.";

// The largest picture sent: a card on the table reads at this size, and it keeps the encoder in real time.
export const SEND_WIDTH = 1280;
export const SEND_HEIGHT = 720;
const KEY_EVERY_MS = 2000;
const BITRATE = 2_000_000;
const SOUND_BITRATE = 32_000;

/**
 * The size a camera picture is sent at: its own when it fits in `maxWidth` × `maxHeight` (by default the
 * largest picture sent), else scaled down to fit, keeping its shape (even numbers, as the encoder wants).
 * @param {number} width @param {number} height
 */
export function sendSize(width, height, maxWidth = SEND_WIDTH, maxHeight = SEND_HEIGHT) {
  if (!(width > 0 && height > 0)) return { width: 0, height: 0 };
  const scale = Math.min(1, maxWidth / width, maxHeight / height);
  const even = (n) => Math.max(2, 2 * Math.round((n * scale) / 2));
  return { width: even(width), height: even(height) };
}

/**
 * The frame records of the shell's stream: [length, 4 bytes little-endian][flags, 1 = key][data]. Feed it
 * the stream's pieces in order; it returns the whole records they complete.
 */
export function frameReader() {
  // The unread bytes are buffer[start, end); the buffer grows by doubling, so small pieces cost no copies
  // of what is already held.
  let buffer = new Uint8Array(1 << 16);
  let start = 0;
  let end = 0;
  /** @param {Uint8Array} piece @returns {{ key: boolean, data: Uint8Array }[]} */
  return (piece) => {
    if (end + piece.length > buffer.length) {
      const held = end - start;
      let size = buffer.length;
      while (size < held + piece.length) size *= 2;
      const grown = size === buffer.length ? buffer : new Uint8Array(size);
      grown.set(buffer.subarray(start, end), 0);
      buffer = grown;
      start = 0;
      end = held;
    }
    buffer.set(piece, end);
    end += piece.length;
    const out = [];
    while (end - start >= 5) {
      const size = (buffer[start] | (buffer[start + 1] << 8) | (buffer[start + 2] << 16) | (buffer[start + 3] << 24)) >>> 0;
      if (end - start - 5 < size) break;
      out.push({ key: (buffer[start + 4] & 1) === 1, data: buffer.slice(start + 5, start + 5 + size) });
      start += 5 + size;
    }
    if (start === end) start = end = 0;
    return out;
  };
}

/** @param {Uint8Array} bytes */
export function base64(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

let nextCallId = 1;

/**
 * One call through the window. `events`: signal(payload) to send to the peer through the core,
 * state(text) for the connection chip, picture() at the first frame drawn, ended(reason) when the shell
 * ended the call (a pipeline failure).
 * @param {{ host: boolean, iceServers: any[], canvas: () => HTMLCanvasElement | null,
 *   events: { signal: (payload: string) => void, state: (state: string) => void, picture: () => void, ended: (reason: string) => void } }} options
 */
export function openWindowCall({ host, iceServers, canvas, events }) {
  const post = (message) => handler()?.postMessage(JSON.stringify(message));
  const id = nextCallId++;
  let closed = false;
  let wantKey = true;
  /** @type {VideoEncoder | null} */
  let encoder = null;
  /** @type {{ canvas: OffscreenCanvas | HTMLCanvasElement, configured: { width: number, height: number } | null, started: number } | null} */
  let sending = null;
  let lastKeyAt = 0;
  let shown = 0;
  /** @type {ReadableStreamDefaultReader<Uint8Array> | null} */
  let reader = null;
  /** @type {AudioEncoder | null} */
  let soundEncoder = null;
  let speaking = false;

  /** @param {any} message */
  window.__tallowmereCall = (message) => {
    if (closed || !message || (message.id !== undefined && message.id !== id)) return;
    if (message.kind === "opened") receive();
    else if (message.kind === "signal") events.signal(message.payload);
    else if (message.kind === "state") events.state(message.state);
    else if (message.kind === "keyframe") wantKey = true;
    else if (message.kind === "ended") {
      stopSending();
      closed = true;
      events.ended(String(message.reason ?? "the call ended"));
    }
  };

  // The other player's pictures, until the call ends (the shell then ends the stream). The shell decodes
  // the call's video and sends each picture as JPEG: WebKitGTK's own VP8 decoder, beside the camera's
  // picture in the same process, crashed or deadlocked the page. One picture is drawn at a time; those that
  // arrive meanwhile give way to the newest.
  async function receive() {
    /** @type {Uint8Array | null} */
    let waiting = null;
    let drawing = false;
    const draw = async (/** @type {Uint8Array} */ data) => {
      drawing = true;
      try {
        const picture = await createImageBitmap(new Blob([/** @type {BlobPart} */ (data)], { type: "image/jpeg" }));
        const c = closed ? null : canvas();
        if (c) {
          if (c.width !== picture.width || c.height !== picture.height) {
            c.width = picture.width;
            c.height = picture.height;
          }
          c.getContext("2d")?.drawImage(picture, 0, 0);
          shown++;
          if (shown === 1) events.picture();
          if (shown === 1 || shown % 10 === 0) post({ op: "shown", frames: shown });
        }
        picture.close();
      } catch {
        /* a picture that does not decode is skipped */
      }
      drawing = false;
      const next = waiting;
      waiting = null;
      if (next && !closed) draw(next);
    };
    const read = frameReader();
    try {
      const res = await fetch(`/__call/frames/${id}`, { cache: "no-store" });
      if (!res.ok || !res.body) return;
      reader = res.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done || closed) break;
        for (const f of read(value)) {
          if (drawing) waiting = f.data;
          else draw(f.data);
        }
      }
    } catch {
      /* the stream ended with the call */
    }
  }

  /** @param {VideoEncoder | AudioEncoder | null} e */
  const closeEncoder = (e) => {
    try {
      if (e && e.state !== "closed") e.close();
    } catch {
      /* already closed */
    }
  };

  function stopSending() {
    if (!sending) return;
    sending = null;
    closeEncoder(encoder);
    encoder = null;
    closeEncoder(soundEncoder);
    soundEncoder = null;
    speaking = false;
  }

  /**
   * From now on the camera's pictures (`sendFrame`) go to the other player, and with `microphone` its
   * sound too (`sendSound`).
   * @param {{ microphone?: boolean }} [what]
   */
  function startSending({ microphone = false } = {}) {
    stopSending();
    if (closed) return;
    sending = { canvas: typeof OffscreenCanvas === "function" ? new OffscreenCanvas(2, 2) : document.createElement("canvas"), configured: null, started: performance.now() };
    speaking = microphone;
    post({ op: "sending", on: true, microphone });
  }

  /**
   * Encodes 20 ms of the microphone (mono, 48 kHz, `at` microseconds into its recording) and hands it to
   * the shell, while sending with the microphone. Sound is dropped while the encoder is far behind.
   * @param {Float32Array<ArrayBuffer>} samples @param {number} at
   */
  function sendSound(samples, at) {
    if (!sending || !speaking || closed) return;
    if (!soundEncoder) {
      const made = new AudioEncoder({
        output: (chunk) => {
          const data = new Uint8Array(chunk.byteLength);
          chunk.copyTo(data);
          post({ op: "sound", at: Math.max(0, Math.round(chunk.timestamp)), data: base64(data) });
        },
        error: () => {
          if (soundEncoder === made) soundEncoder = null;
        },
      });
      made.configure({ codec: "opus", sampleRate: SOUND_RATE, numberOfChannels: 1, bitrate: SOUND_BITRATE });
      soundEncoder = made;
    }
    if (soundEncoder.encodeQueueSize >= 10) return;
    const piece = new AudioData({ format: "f32-planar", sampleRate: SOUND_RATE, numberOfFrames: samples.length, numberOfChannels: 1, timestamp: at, data: samples });
    try {
      soundEncoder.encode(piece);
    } catch {
      closeEncoder(soundEncoder);
      soundEncoder = null;
    }
    piece.close();
  }

  /**
   * Encodes one camera picture and hands it to the shell, while sending; the caller keeps (and closes) the
   * frame. `drawn`, when given, is the same picture already drawn on a canvas, used when it has the size
   * sent. A picture is dropped while the encoder is two behind: it keeps the call in real time.
   * @param {VideoFrame} frame @param {HTMLCanvasElement | null} [drawn]
   */
  function sendFrame(frame, drawn = null) {
    const s = sending;
    if (!s || closed) return;
    const size = sendSize(frame.displayWidth, frame.displayHeight);
    if (size.width === 0 || (encoder && encoder.encodeQueueSize >= 2)) return;
    if (!encoder || !s.configured || s.configured.width !== size.width || s.configured.height !== size.height) {
      closeEncoder(encoder);
      const made = new VideoEncoder({
        output: (chunk) => {
          const data = new Uint8Array(chunk.byteLength);
          chunk.copyTo(data);
          post({ op: "frame", key: chunk.type === "key", data: base64(data) });
        },
        error: () => {
          if (encoder === made) encoder = null;
        },
      });
      made.configure({ codec: "vp8", width: size.width, height: size.height, bitrate: BITRATE, framerate: 30, latencyMode: "realtime" });
      encoder = made;
      s.configured = size;
      wantKey = true;
    }
    const now = performance.now();
    const key = wantKey || now - lastKeyAt > KEY_EVERY_MS;
    if (key) lastKeyAt = now;
    wantKey = false;
    const timestamp = Math.round((now - s.started) * 1000);
    // A picture larger than what is sent is drawn down to it first (unless the caller has).
    let picture;
    if (frame.displayWidth === size.width && frame.displayHeight === size.height) picture = new VideoFrame(frame, { timestamp });
    else if (drawn && drawn.width === size.width && drawn.height === size.height) picture = new VideoFrame(drawn, { timestamp });
    else {
      s.canvas.width = size.width;
      s.canvas.height = size.height;
      /** @type {CanvasRenderingContext2D} */ (s.canvas.getContext("2d")).drawImage(frame, 0, 0, size.width, size.height);
      picture = new VideoFrame(s.canvas, { timestamp });
    }
    try {
      encoder.encode(picture, { keyFrame: key });
    } catch {
      s.configured = null;
    }
    picture.close();
  }

  post({ op: "open", id, host, iceServers });
  return {
    id,
    /** @param {string} payload a signal from the peer */
    signal: (payload) => !closed && post({ op: "signal", payload }),
    startSending,
    sendFrame,
    sendSound,
    stop() {
      const was = Boolean(sending);
      stopSending();
      if (was && !closed) post({ op: "sending", on: false, microphone: false });
    },
    close() {
      if (closed) return;
      stopSending();
      closed = true;
      reader?.cancel().catch(() => {});
      post({ op: "close" });
    },
  };
}
