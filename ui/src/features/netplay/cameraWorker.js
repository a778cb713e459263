// @ts-check
// Reads a camera track's pictures off the page's thread, for the window's call (cameraFrames.js): the
// window's web view shows a camera only through its own media player, which can lock up the page, so the
// pictures are taken from the track itself (MediaStreamTrackProcessor, which this view has in workers only).
//   in:  {track}: the track to read (a clone of the page's, handed over); {next: true}: the page is done
//        with the last picture; {stop: true}: stop reading and end the track
//   out: {frame}: a picture (a VideoFrame, handed over), at most one the page has not finished with, the
//        rest dropped; {failed: text}: the track cannot be read; {ended: true}: no more pictures

/** @param {any} message @param {Transferable[]} [transfer] */
const post = (message, transfer = []) => /** @type {any} */ (self).postMessage(message, transfer);

/** @type {ReadableStreamDefaultReader<VideoFrame> | null} */
let reader = null;
/** @type {MediaStreamTrack | null} */
let reading = null;
let pageBusy = false;

self.onmessage = async (/** @type {MessageEvent} */ { data }) => {
  if (data.next) {
    pageBusy = false;
    return;
  }
  if (data.stop) {
    reader?.cancel().catch(() => {});
    reading?.stop();
    return;
  }
  const track = /** @type {MediaStreamTrack} */ (data.track);
  reading = track;
  try {
    const Processor = /** @type {any} */ (self).MediaStreamTrackProcessor;
    if (typeof Processor !== "function") throw new Error("This view cannot read a camera's pictures.");
    reader = new Processor({ track }).readable.getReader();
    for (;;) {
      const { done, value } = await /** @type {ReadableStreamDefaultReader<VideoFrame>} */ (reader).read();
      if (done) break;
      if (pageBusy) {
        value.close();
        continue;
      }
      pageBusy = true;
      post({ frame: value }, [value]);
    }
  } catch (e) {
    post({ failed: (e && /** @type {any} */ (e).message) || String(e) });
  }
  track.stop();
  post({ ended: true });
};
