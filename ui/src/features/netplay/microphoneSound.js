// @ts-check
// The microphone's sound for the window's call, as mono samples at 48 kHz in pieces of 20 ms: the window's
// web view reads no audio track with MediaStreamTrackProcessor, so the samples come through Web Audio (an
// AudioWorklet, soundWorklet.js, off the page's thread). The track itself is read, not a clone, so that
// disabling it (the microphone button) sends silence as a browser does.

export const SOUND_RATE = 48000;

/** Whether this view can take a microphone's sound for the window's call. */
export const canReadMicrophone = () =>
  typeof window !== "undefined" && typeof window.AudioContext === "function" && typeof window.AudioWorkletNode === "function" && typeof window.AudioEncoder === "function";

/**
 * Calls `onSamples(samples, at)` with each 20 ms of `track` (mono, 48 kHz; `at` in microseconds since
 * reading started) until stopped. `onFailed(text)` once if the track cannot be read. The track is the
 * caller's to stop.
 * @param {MediaStreamTrack} track
 * @param {{ onSamples: (samples: Float32Array<ArrayBuffer>, at: number) => void, onFailed?: (text: string) => void }} handlers
 * @returns {{ stop(): void }}
 */
export function readMicrophone(track, { onSamples, onFailed }) {
  let stopped = false;
  /** @type {AudioContext | null} */
  let context = null;
  const start = async () => {
    context = new AudioContext({ sampleRate: SOUND_RATE });
    await context.audioWorklet.addModule(new URL("./soundWorklet.js", import.meta.url));
    if (stopped) return;
    const source = context.createMediaStreamSource(new MediaStream([track]));
    const node = new AudioWorkletNode(context, "microphone-samples", { numberOfOutputs: 1, outputChannelCount: [1] });
    node.port.onmessage = ({ data }) => {
      if (!stopped) onSamples(data.samples, data.at);
    };
    // The node sends nothing to the speakers (its output is silence); it is joined to them because a
    // context runs only what leads to its destination.
    source.connect(node).connect(context.destination);
    await context.resume();
  };
  start().catch((e) => {
    if (!stopped) onFailed?.((e && /** @type {any} */ (e).message) || String(e));
  });
  return {
    stop() {
      if (stopped) return;
      stopped = true;
      context?.close().catch(() => {});
    },
  };
}
