// @ts-check
// The camera's pictures one by one, as VideoFrames, for the window's call: read in a worker
// (cameraWorker.js) from a clone of the track, so that the page's own stream stays whole (its settings, its
// stop) and no media player ever plays the camera.

/**
 * Calls `onFrame(frame)` with each picture of `track` until stopped; `onFrame` owns the frame and closes
 * it. Pictures that arrive while the last is still being handled are dropped. `onFailed(text)` once if the
 * track cannot be read.
 * @param {MediaStreamTrack} track
 * @param {{ onFrame: (frame: VideoFrame) => void, onFailed?: (text: string) => void }} handlers
 * @returns {{ stop(): void }}
 */
export function readCameraFrames(track, { onFrame, onFailed }) {
  const worker = new Worker(new URL("./cameraWorker.js", import.meta.url), { type: "module" });
  const copy = track.clone();
  let stopped = false;
  worker.onmessage = ({ data }) => {
    if (data.frame) {
      if (stopped) data.frame.close();
      else {
        try {
          onFrame(data.frame);
        } finally {
          worker.postMessage({ next: true });
        }
      }
    } else if (data.failed && !stopped) onFailed?.(data.failed);
    else if (data.ended) worker.terminate();
  };
  worker.onerror = (e) => {
    if (!stopped) onFailed?.(e.message || "the camera's reader failed");
  };
  worker.postMessage({ track: copy }, [/** @type {any} */ (copy)]);
  return {
    stop() {
      if (stopped) return;
      stopped = true;
      // The worker ends its track and then goes; the page's own tracks are the caller's to stop.
      worker.postMessage({ stop: true });
      setTimeout(() => worker.terminate(), 5000);
    },
  };
}
