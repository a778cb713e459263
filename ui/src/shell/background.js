// The clock of the background's two animations: the corner glow's breathing (`heat`, on the body's
// ::after) and the six rising sparks (`rise`, on `.embers i`). index.css declares them whole (keyframes,
// durations, delays, easing); left to the engine they would be drawn at the display's rate, and each of
// those frames is a repaint of the window (a software-drawn window spends most of a core on them). Here
// they are held paused and moved on together, all of them in one frame, at a rate that fits them: a
// spark 3 px wide rises about 100 px a second, so SPARK_FPS frames a second move it a few pixels each;
// the glow's 7 s breath changes less than one percent between two of its GLOW_FPS frames. Each frame
// places every animation at the time it would have reached running on its own, so the look, the easing
// and the sparks' order are the declared ones, only drawn less often.
// Nothing ticks while the document is hidden (the window minimised, hidden or on another workspace):
// the animations hold where they are and go on from the current time when it shows again. With the
// system's reduced-motion preference the sheet makes them end at once (the sparks out of sight, the glow
// still) and the clock stays stopped; it restarts when the preference is lifted.
export const SPARK_FPS = 12;
export const GLOW_FPS = 6;

const DRIVEN = new Set(["rise", "heat"]);

let running = false;
let timer = 0;
let origin = 0;
let ticks = 0;
let driven = [];
let reducedMotion = null;

const stillWanted = () => document.visibilityState !== "hidden" && !reducedMotion?.matches;

function tick() {
  timer = 0;
  if (!stillWanted()) return;
  const now = performance.now() - origin;
  // The glow moves on every (SPARK_FPS / GLOW_FPS)-th frame, on the same frames as the sparks.
  const glowToo = ticks % Math.max(1, Math.round(SPARK_FPS / GLOW_FPS)) === 0;
  for (const a of driven) if (glowToo || a.animationName !== "heat") a.currentTime = now;
  ticks += 1;
  timer = setTimeout(tick, 1000 / SPARK_FPS);
}

function resume() {
  if (timer || !stillWanted()) return;
  // The sheet's animations, taken over from the engine; found anew each time, as the reduced-motion
  // sheet (or a change of theme) may have replaced them.
  driven = document.getAnimations().filter((a) => DRIVEN.has(a.animationName));
  for (const a of driven) a.pause();
  ticks = 0;
  tick();
}

function pauseUnseen() {
  if (stillWanted()) return resume();
  clearTimeout(timer);
  timer = 0;
}

/** Starts the clock once (later calls do nothing); the animations move from their first frame on. */
export function startBackground() {
  if (running || typeof document === "undefined" || typeof document.getAnimations !== "function") return;
  running = true;
  origin = performance.now();
  reducedMotion = window.matchMedia?.("(prefers-reduced-motion: reduce)") ?? null;
  document.addEventListener("visibilitychange", pauseUnseen);
  reducedMotion?.addEventListener?.("change", pauseUnseen);
  resume();
}
