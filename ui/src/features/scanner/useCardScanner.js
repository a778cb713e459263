// The scanning loop as a hook: while `active`, one frame at a time from a
// playing video element (or a canvas a camera is drawn on) through scanFrame, paced by what was read.
import { useEffect, useRef } from "react";
import { scanFrame } from "./frame.js";
import { runScanLoop } from "./pacing.js";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * @param {HTMLVideoElement | HTMLCanvasElement | null} video
 * @param {{ active: boolean, match: (text: string, limit: number) => Promise<any[]>, game: string,
 *   limit?: number, gapMs?: number, withCrop?: boolean, detectTap?: boolean, wholeCard?: boolean,
 *   hashIndex?: any[], onResult?: (r: any) => void, onError?: (text: string) => void }} options
 */
export function useCardScanner(video, options) {
  const { active, gapMs = 600, limit = 6, detectTap = false } = options;
  // Every other option is read afresh for each frame.
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    if (!active) return undefined;
    let running = true;
    runScanLoop({
      isActive: () => running,
      frameReady: () =>
        Boolean(video && ("videoWidth" in video ? video.videoWidth > 0 && !video.paused && !video.ended : video.width > 0)),
      scan: () => {
        const o = latest.current;
        return scanFrame({
          video,
          limit,
          detectTap,
          match: o.match,
          game: o.game,
          withCrop: Boolean(o.withCrop),
          wholeCard: Boolean(o.wholeCard),
          hashIndex: o.hashIndex ?? [],
        });
      },
      onResult: (r) => latest.current.onResult?.(r),
      onError: (text) => latest.current.onError?.(text),
      gapMs,
      sleep,
    });
    return () => {
      running = false;
    };
  }, [active, gapMs, limit, detectTap, video]);
}
