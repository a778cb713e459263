// The clock of the background's two animations: the corner glow's breathing (`heat`, on the body's
// ::after) and the six rising sparks (`rise`, on `.embers i`). index.css declares them whole (keyframes,
// durations, delays, easing); left to the engine they would be drawn at the display's rate, and each of
// those frames is a repaint of the window (a software-drawn window spends most of a core on them). Here
// they are held paused and moved on together, all of them in one frame, at a rate that fits them: a
// spark 3 px wide rises about 100 px a second, so SPARK_FPS frames a second move it a few pixels each.
// Each frame places every animation at the time it would have reached running on its own, so the look,
// the easing and the sparks' order are the declared ones, only drawn less often.
// The glow is the costly one to draw (a gradient over a corner of the window, with the page above it
// painted again), and its breath is slow and eased: most of a half-breath changes its brightest pixel by
// less than one colour level in a twelfth of a second. So it is looked at on each of the sparks' frames
// (painted without a compositor, on a frame of its own between two of them: below) and moves on only when its breath
// has gone on by at least GLOW_STEP of its range since it was last drawn: what is on screen is never more
// than GLOW_STEP of the breath (and what it does in one frame) away from the declared one, in the dark
// theme about one colour level at its brightest pixel, less in the light one. Where the breath is
// steepest (its start, eased) that is every second frame; near its turns, once in a second or two.
// Painted without a compositor, the sparks are not moved through their animations: each time set on an
// animation makes the engine run its display clock for a few of the display's frames, a wake-up of both of
// its processes each, which costs a software-drawn window more than the spark's repaint. There the sheet
// takes the `rise` animations away (html[data-sparks-placed]) and places each spark from --rise, how far
// it is through its run, on the same path as the keyframes; the clock reads that from each animation's
// own timing (duration, delay), taken before they go, so the sparks keep the declared pace and order.
// The glow likewise: its `heat` animation goes (html[data-glow-placed]) and the body's --breath, its
// breath eased as the engine eases it, sets its opacity and scale.
// The interface lies above the sparks: a spark wholly under an opaque part of it (a panel) is not seen,
// and, painted without a compositor, moving it there only makes the engine paint that part again. So a spark is not moved on while
// both where it was last drawn and where it would go lie under one (it is marked data-held meanwhile);
// it goes on from its own time as soon as either is in sight, so it comes out where it would have.
// Nothing ticks while the document is hidden (the window minimised, hidden or on another workspace):
// the animations hold where they are and go on from the current time when it shows again. With the
// system's reduced-motion preference the sheet makes them end at once (the sparks out of sight, the glow
// still) and the clock stays stopped; it restarts when the preference is lifted.
export const SPARK_FPS = 12;
export const GLOW_STEP = 1 / 20;
// How far (px) a spark's repaint reaches past its box (its glow), and how far it rises at most in a frame.
const SPARK_REACH = 8;
const SPARK_RISE = 12;
const BOXES_A_FRAME = 8;

const DRIVEN = new Set(["rise", "heat"]);

let running = false;
let timer = 0;
let origin = 0;
let sparks = [];
// While the sparks are placed (painted without a compositor): each spark and how far through its run
// it is at a time; else null.
let placed = null;
let glows = [];
// Each spark's run (how far through it it is at a time) and how far it was when last drawn (undefined:
// not drawn by this clock yet).
let sparkRuns = [];
let drawnRise = [];
let glowPlaced = false; // the glow's breath set through --breath (painted without a compositor)
let breath = null;
let slot = 0; // which tick of the sparks' frame the next one is
let sparkHalf = []; // the tick each spark moves on: 0, or 1 when it waits
let glowDrawn = null; // how far the glow's breath was when it was last moved
let reducedMotion = null;
// Whether the engine paints the page without a compositor (the desktop window without a GPU says so):
// then each frame repaints the moved boxes, and the sparks and the glow are kept apart (below). An engine
// that composites moves layers instead; one frame for all of them costs it least.
let apart = false;

const stillWanted = () => document.visibilityState !== "hidden" && !reducedMotion?.matches;

/**
 * How far the glow's breath is (0 at its least, 1 at its fullest) at a time, eased as the sheet eases it:
 * a copy of its timing on an effect of no element and no timeline, so the engine does the easing and the
 * turns.
 */
export function breathOf(animation) {
  return progressOf(animation, animation.effect.getKeyframes()[0]?.easing ?? "linear");
}

/**
 * How far an animation is through its current iteration (0 to 1) at a time, before its delay 0, with
 * `easing` (its first keyframe's; "linear": its own) applied: the same copy of its timing.
 */
export function progressOf(animation, easing = "linear") {
  const timing = animation.effect.getTiming();
  const copy = new Animation(
    new KeyframeEffect(null, null, {
      duration: timing.duration,
      delay: timing.delay,
      direction: timing.direction,
      iterations: timing.iterations,
      fill: "both",
      // Two keyframes: the first one's easing is the easing of the whole iteration.
      easing: easing === "linear" ? timing.easing : easing,
    }),
    // On no timeline: placed at a time, it is not an animation to update on the engine's next frames
    // (on the document's, each time set would run the engine's display clock, as a driven one does).
    null,
  );
  return (time) => {
    copy.currentTime = time;
    return copy.effect.getComputedTiming().progress ?? 0;
  };
}

// Which sparks move on which frame, painted without a compositor. The engine repaints each moved box,
// unless there are more than ten of them: then it paints one box around them all, which is most of the
// window. The boxes are cut into bands by height (each spark at about the height of another is cut in
// two or three), so six sparks make six to a dozen boxes. So the sparks go on one frame while their boxes
// stay within BOXES_A_FRAME (some room left: a spark that shrinks makes three boxes of its own), and the
// others a third of a frame later, on a frame of their own; each frame costs the window a few
// milliseconds whatever it moves, so most of the time there is no second one. The glow moves on a third
// frame: beside its tall box, even one spark would be painted in one box with it.
function spreadSparks() {
  const boxes = sparkElements().map((element) => {
    const box = element?.getBoundingClientRect?.();
    // What its repaint may take this frame: its box and glow, and the box where it goes.
    if (!box) return null;
    const reach = SPARK_REACH;
    return [box.left - reach, box.top - reach - SPARK_RISE, box.right + reach, box.bottom + reach];
  });
  sparkHalf = halvesByBoxes(boxes, BOXES_A_FRAME);
}

/**
 * How many boxes the engine makes of these ([left, top, right, bottom]): cut into bands at every top and
 * bottom, the boxes of a band joined where they meet, a band joined to the next one where they are alike.
 */
export function boxesOf(list) {
  const edges = [...new Set(list.flatMap(([, top, , bottom]) => [top, bottom]))].sort((a, b) => a - b);
  let count = 0;
  let above = "";
  for (let i = 0; i + 1 < edges.length; i += 1) {
    const spans = list
      .filter(([, top, , bottom]) => top <= edges[i] && bottom >= edges[i + 1])
      .map(([left, , right]) => [left, right])
      .sort((a, b) => a[0] - b[0]);
    const joined = [];
    for (const span of spans) {
      const last = joined[joined.length - 1];
      if (last && span[0] <= last[1]) last[1] = Math.max(last[1], span[1]);
      else joined.push([...span]);
    }
    const key = JSON.stringify(joined);
    if (key !== above) count += joined.length;
    above = key;
  }
  return count;
}

/**
 * The tick of the frame each spark moves on: 0 while the boxes of the sparks on it stay within
 * `most`, else 1. `boxes` are [left, top, right, bottom], or null (moves on 0).
 */
export function halvesByBoxes(boxes, most) {
  const first = [];
  return boxes.map((box) => {
    if (!box) return 0;
    if (boxesOf([...first, box]) > most) return 1;
    first.push(box);
    return 0;
  });
}

const sparkElements = () => (placed ? placed.map((p) => p.element) : sparks.map((a) => a.effect.target));

// Hands the sparks from their animations to --rise (the sheet then takes the animations away); the glow
// to --breath below.
function placeSparks(risen) {
  placed = risen.map((a) => ({ element: a.effect.target, progress: progressOf(a) }));
  sparks = [];
  document.documentElement.setAttribute("data-sparks-placed", "");
}

// Gives the sparks back to the sheet's animations (they come back new, from the sheet's own start).
function unplaceSparks() {
  if (!placed) return;
  document.documentElement.removeAttribute("data-sparks-placed");
  for (const { element } of placed) element.style.removeProperty("--rise");
  placed = null;
}

/**
 * Whether a box ([left, top, right, bottom]) is wholly under an opaque layer of the page: `layers` are the
 * elements at its centre from the topmost one up to the interface's root, each { rect: [left, top, right,
 * bottom], opaque (its background fills it without alpha), radius (its largest corner's), opacity }. One
 * whose rect, less its rounded corners, holds the box covers it, unless it or a layer above it in the list
 * (its ancestors, which it is painted within) is translucent.
 */
export function coveredBy(box, layers) {
  const [left, top, right, bottom] = box;
  return layers.some(
    ({ rect, opaque, radius }, n) =>
      opaque &&
      rect[0] + radius <= left &&
      rect[1] + radius <= top &&
      rect[2] - radius >= right &&
      rect[3] - radius >= bottom &&
      layers.slice(n).every((layer) => layer.opacity >= 1),
  );
}

const opaqueColour = (colour) => {
  const parts = colour.match(/[\d.]+/g);
  return !!parts && !colour.startsWith("color(") && (parts.length === 3 || Number(parts[3]) >= 1);
};

const CORNERS = ["TopLeft", "TopRight", "BottomLeft", "BottomRight"];

// The layers of the interface at a box's centre (coveredBy), or null where the interface is not there.
function layersAt(box) {
  const root = document.getElementById("root");
  let element = document.elementFromPoint?.((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
  if (!root || !element || !root.contains(element)) return null;
  const layers = [];
  for (; element && element !== root.parentElement; element = element.parentElement) {
    const style = getComputedStyle(element);
    const rect = element.getBoundingClientRect();
    layers.push({
      rect: [rect.left, rect.top, rect.right, rect.bottom],
      opaque: opaqueColour(style.backgroundColor),
      radius: Math.max(...CORNERS.map((corner) => parseFloat(style[`border${corner}Radius`]) || 0)),
      opacity: Number(style.opacity),
    });
  }
  return layers;
}

// Where a spark is drawn at a point of its run: its box and glow, from its place before it rises (its
// layout box) along the path of `rise` (up by 92 % of the window, shrinking to 0.4).
function sparkBox(element, rise) {
  const x = element.offsetLeft + element.offsetWidth / 2;
  const y = element.offsetTop + element.offsetHeight / 2 - rise * 0.92 * innerHeight;
  const reach = (element.offsetWidth / 2) * (1 - 0.6 * rise) + SPARK_REACH;
  return [x - reach, y - reach, x + reach, y + reach];
}

function underThePage(element, rise) {
  const box = sparkBox(element, rise);
  const layers = layersAt(box);
  return !!layers && coveredBy(box, layers);
}

// Whether a spark is held this time (read before any spark moves: a read after a change would make the
// engine lay the page out again first).
function sparkHeld(i, now) {
  // Only where each moved box is painted again: a compositor moves the spark's own layer instead, and
  // there finding what covers it costs more than it saves.
  if (!apart) return false;
  const element = sparkElements()[i];
  const rise = sparkRuns[i]?.(now);
  return (
    !!element &&
    rise !== undefined &&
    drawnRise[i] !== undefined &&
    underThePage(element, drawnRise[i]) &&
    underThePage(element, rise)
  );
}

function moveSpark(i, now, held) {
  const element = sparkElements()[i];
  if (element && held !== element.hasAttribute("data-held")) element.toggleAttribute("data-held", held);
  if (held) return;
  const rise = sparkRuns[i]?.(now);
  drawnRise[i] = rise;
  if (placed) placed[i].element.style.setProperty("--rise", String(rise ?? placed[i].progress(now)));
  else sparks[i].currentTime = now;
}

function moveGlow(now) {
  const level = breath(now);
  if (glowDrawn !== null && Math.abs(level - glowDrawn) < GLOW_STEP) return;
  if (glowPlaced) document.body.style.setProperty("--breath", String(level));
  else for (const a of glows) a.currentTime = now;
  glowDrawn = level;
}

// The breath is read from the animation's timing before it goes (resume).
function placeGlow() {
  glowPlaced = true;
  glows = [];
  document.documentElement.setAttribute("data-glow-placed", "");
}

function unplaceGlow() {
  if (!glowPlaced) return;
  document.documentElement.removeAttribute("data-glow-placed");
  document.body.style.removeProperty("--breath");
  glowPlaced = false;
  breath = null;
}

// Painted without a compositor, a frame of the sparks' time is three ticks: the sparks, the ones that
// wait, and the glow, each tick a frame only when it moves something.
const SLOTS = 3;

function tick() {
  timer = 0;
  // Seen here first, a change of the preference may bring no change event after it (the engine may
  // count it as known once read).
  if (!stillWanted()) return stop();
  const now = performance.now() - origin;
  if (slot === 0 && apart) spreadSparks();
  if (slot < 2) {
    const count = placed ? placed.length : sparks.length;
    const moving = [...Array(count).keys()].filter((i) => (sparkHalf[i] ?? 0) === slot);
    const held = moving.map((i) => sparkHeld(i, now));
    moving.forEach((i, n) => moveSpark(i, now, held[n]));
  }
  if ((glows.length || glowPlaced) && (slot === 2 || !apart)) moveGlow(now);
  slot = apart ? (slot + 1) % SLOTS : 0;
  timer = setTimeout(tick, 1000 / SPARK_FPS / (apart ? SLOTS : 1));
}

function resume() {
  if (timer || !stillWanted()) return;
  // Read each time the clock starts again, not only at its first start.
  apart = window.__TALLOWMERE__?.paintsWithoutCompositor === true;
  if (!apart) {
    unplaceSparks();
    unplaceGlow();
  }
  // The sheet's animations, taken over from the engine; found anew each time, as the reduced-motion
  // sheet (or a change of theme) may have replaced them.
  const driven = document.getAnimations().filter((a) => DRIVEN.has(a.animationName));
  for (const a of driven) a.pause();
  sparks = driven.filter((a) => a.animationName === "rise");
  // Placed already (shown again after being hidden): the sheet has no `rise` animations now.
  if (apart && !placed && sparks.length) placeSparks(sparks);
  glows = driven.filter((a) => a.animationName === "heat");
  // Placed already, the breath read from its animation's timing is kept.
  if (glows.length) breath = breathOf(glows[0]);
  else if (!glowPlaced) breath = null;
  if (apart && !glowPlaced && glows.length) placeGlow();
  glowDrawn = null;
  slot = 0;
  sparkHalf = [];
  sparkRuns = placed ? placed.map((p) => p.progress) : sparks.map((a) => progressOf(a));
  drawnRise = [];
  tick();
}

function stop() {
  clearTimeout(timer);
  timer = 0;
  // With reduced motion the sheet's animations end at once, the sparks out of sight; hidden, they hold.
  if (reducedMotion?.matches) {
    for (const element of document.querySelectorAll(".embers i[data-held]")) element.removeAttribute("data-held");
    unplaceSparks();
    unplaceGlow();
  }
}

function pauseUnseen() {
  if (stillWanted()) return resume();
  stop();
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
