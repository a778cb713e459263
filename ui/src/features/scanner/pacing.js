// @ts-check
// The pacing of the scanning loop: quick after a read, backing off linearly to
// the longest pause over eight misses.

export const MAX_MISSES = 8;
export const QUICK_PAUSE_MS = 80;

/** The miss count after a frame: reset by any text or match, else one more up to 8. */
export function nextMisses(misses, result) {
  const read = (result?.matches?.length ?? 0) > 0 || Boolean(result?.text);
  return read ? 0 : Math.min(MAX_MISSES, misses + 1);
}

/** The pause after a processed frame. */
export function pauseAfter(misses, gapMs) {
  return Math.min(gapMs, QUICK_PAUSE_MS + (misses * (gapMs - QUICK_PAUSE_MS)) / MAX_MISSES);
}

export const IDLE_REPORT_ROUNDS = 4;
export const IDLE_TEXT = "camera isn't delivering frames — is the local camera preview playing?";

/**
 * Runs the scanning loop until `isActive()` turns false: one frame at a time,
 * each pause measured from the end of the previous frame. No callback runs
 * once the loop has been deactivated.
 * @param {{
 *   isActive: () => boolean,
 *   frameReady: () => boolean,
 *   scan: () => Promise<any>,
 *   onResult: (r: any) => void,
 *   onError: (text: string) => void,
 *   gapMs: number,
 *   sleep: (ms: number) => Promise<void>,
 * }} loop
 */
export async function runScanLoop({ isActive, frameReady, scan, onResult, onError, gapMs, sleep }) {
  let misses = 0;
  let idle = 0;
  while (isActive()) {
    let pause = gapMs;
    if (frameReady()) {
      idle = 0;
      try {
        const result = await scan();
        misses = nextMisses(misses, result);
        pause = pauseAfter(misses, gapMs);
        if (isActive()) onResult(result);
      } catch (err) {
        pause = pauseAfter(misses, gapMs);
        if (isActive()) onError(err instanceof Error ? err.message : String(err));
      }
    } else {
      idle += 1;
      if (idle === IDLE_REPORT_ROUNDS) onError(IDLE_TEXT);
    }
    if (!isActive()) return;
    await sleep(pause);
  }
}
