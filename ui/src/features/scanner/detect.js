// @ts-check
// Finding the card in a frame, on grey levels only (the canvas work is the
// caller's): edge energy per 4 × 4 cell of a 160-pixel-wide copy, the
// best-shaped group of busy cells, its tilt, and a refinement of its box on a
// copy of at most 400 pixels.

/** @typedef {import("./geometry.js").Rect} Rect */

export const DETECT_WIDTH = 160;
export const CELL = 4;
export const REFINE_MAX = 400;
const CARD = 5 / 7;

/** Grey levels of RGBA pixels. */
export function greyLevels(rgba, count) {
  const out = new Float32Array(count);
  for (let i = 0; i < count; i++) out[i] = 0.3 * rgba[i * 4] + 0.59 * rgba[i * 4 + 1] + 0.11 * rgba[i * 4 + 2];
  return out;
}

/** The size of the detection copy of a W × H frame. */
export const detectSize = (W, H) => ({ w: DETECT_WIDTH, h: Math.max(1, Math.round((H / W) * DETECT_WIDTH)) });

const gradient = (g, w, x, y) =>
  Math.abs(g[y * w + x + 1] - g[y * w + x - 1]) + Math.abs(g[(y + 1) * w + x] - g[(y - 1) * w + x]);

/**
 * The detected card of a frame of W × H pixels, from the grey levels of its
 * detection copy (dw × dh), or null.
 * @returns {{ rect: Rect, tilt: number } | null}
 */
export function detectCard(grey, dw, dh, W, H) {
  const cols = Math.floor(dw / CELL);
  const rows = Math.floor(dh / CELL);
  if (cols < 4 || rows < 4) return null;
  const sums = new Float64Array(cols * rows);
  for (let y = 1; y < dh - 1; y++) {
    const r = Math.floor(y / CELL);
    if (r >= rows) break;
    for (let x = 1; x < dw - 1; x++) {
      const c = Math.floor(x / CELL);
      if (c >= cols) break;
      sums[r * cols + c] += gradient(grey, dw, x, y);
    }
  }
  let mean = 0;
  for (const s of sums) mean += s;
  mean /= sums.length;
  let variance = 0;
  for (const s of sums) variance += (s - mean) ** 2;
  const threshold = mean + 0.35 * Math.sqrt(variance / sums.length);
  const set = sums.map((s) => (s > threshold ? 1 : 0));

  const cellW = W / cols;
  const cellH = H / rows;
  const seen = new Uint8Array(cols * rows);
  let best = null;
  for (let start = 0; start < set.length; start++) {
    if (!set[start] || seen[start]) continue;
    const cells = [];
    const stack = [start];
    seen[start] = 1;
    while (stack.length) {
      const i = stack.pop();
      cells.push(i);
      const r = Math.floor(i / cols);
      const c = i % cols;
      for (const [nr, nc] of [[r - 1, c], [r + 1, c], [r, c - 1], [r, c + 1]]) {
        if (nr < 0 || nc < 0 || nr >= rows || nc >= cols) continue;
        const j = nr * cols + nc;
        if (set[j] && !seen[j]) {
          seen[j] = 1;
          stack.push(j);
        }
      }
    }
    if (cells.length < 6) continue;
    cells.sort((a, b) => a - b); // row by row, so "the first found" is the scan order
    const rs = cells.map((i) => Math.floor(i / cols));
    const cs = cells.map((i) => i % cols);
    const minR = Math.min(...rs), maxR = Math.max(...rs), minC = Math.min(...cs), maxC = Math.max(...cs);
    const b = maxC - minC + 1;
    const h = maxR - minR + 1;
    const aspect = (b * cellW) / (h * cellH);
    const area = (b * h) / (cols * rows);
    const fill = cells.length / (b * h);
    const aspectError = Math.min(Math.abs(aspect - CARD) / CARD, Math.abs(aspect - 1 / CARD) / (1 / CARD));
    if (aspectError > 0.55 || fill < 0.62 || area < 0.015 || area > 0.5) continue;
    const score = fill * fill * (1 - 0.5 * aspectError) * Math.min(1, area / 0.15);
    if (best && score <= best.score) continue;
    best = { score, cells, rs, cs, minR, maxR, minC, maxC };
  }
  if (!best) return null;

  const x0 = Math.max(0, (best.minC - 0.5) * cellW);
  const y0 = Math.max(0, (best.minR - 0.5) * cellH);
  const x1 = Math.min(W, (best.maxC + 1.5) * cellW);
  const y1 = Math.min(H, (best.maxR + 1.5) * cellH);
  return { rect: { x: x0, y: y0, w: x1 - x0, h: y1 - y0 }, tilt: tiltOf(best, cols, cellW, cellH) };
}

// The card's in-plane rotation from its four extreme cells: the edge angle
// closest to 0 among those at least a cell wide and within ±45°.
function tiltOf(group, cols, cellW, cellH) {
  const at = (k) => ({ x: (group.cs[k] + 0.5) * cellW, y: (group.rs[k] + 0.5) * cellH });
  const firstIndex = (pick) => {
    let k = 0;
    for (let i = 1; i < group.cells.length; i++) if (pick(i, k)) k = i;
    return k;
  };
  const top = at(firstIndex((i, k) => group.rs[i] < group.rs[k]));
  const right = at(firstIndex((i, k) => group.cs[i] > group.cs[k]));
  const bottom = at(firstIndex((i, k) => group.rs[i] > group.rs[k]));
  const left = at(firstIndex((i, k) => group.cs[i] < group.cs[k]));
  let tilt = null;
  for (const [p, q] of [[left, top], [top, right], [bottom, left], [right, bottom]]) {
    const dx = q.x - p.x;
    if (Math.abs(dx) < cellW) continue;
    const angle = (Math.atan((q.y - p.y) / dx) * 180) / Math.PI;
    if (Math.abs(angle) > 45) continue;
    if (tilt === null || Math.abs(angle) < Math.abs(tilt)) tilt = angle;
  }
  return tilt ?? 0;
}

/** The region around a rough box that refinement looks at, inside the frame. */
export function refineRegion(rect, W, H) {
  const m = Math.min(120, Math.max(20, 0.15 * Math.max(rect.w, rect.h)));
  const x = Math.max(0, rect.x - m);
  const y = Math.max(0, rect.y - m);
  return { x, y, w: Math.min(W, rect.x + rect.w + m) - x, h: Math.min(H, rect.y + rect.h + m) - y };
}

/** The scale and size of the region's refinement copy. */
export function refineSize(region) {
  const scale = Math.min(1, REFINE_MAX / Math.max(region.w, region.h));
  return { scale, w: Math.max(8, Math.round(region.w * scale)), h: Math.max(8, Math.round(region.h * scale)) };
}

function bounds(profile) {
  let max = 0;
  for (const v of profile) max = Math.max(max, v);
  const limit = 0.18 * max;
  let first = -1;
  let last = -1;
  for (let i = 0; i < profile.length; i++) {
    if (profile[i] >= limit) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return { first, last };
}

/**
 * The rough box tightened to where the edge energy of the region's copy
 * (grey, w × h) rises above 18% of its peak, per column and per
 * row; the rough box when the bounds are not proper or the area changes by
 * more than the allowed factor (0.25 to 1.6).
 * @returns {Rect}
 */
export function refineBox(rough, region, grey, w, h) {
  if (region.w < 8 || region.h < 8) return rough;
  const colSum = new Float64Array(w);
  const rowSum = new Float64Array(h);
  for (let y = 1; y < h - 1; y++) {
    for (let x = 1; x < w - 1; x++) {
      const g = gradient(grey, w, x, y);
      colSum[x] += g;
      rowSum[y] += g;
    }
  }
  const cb = bounds(colSum);
  const rb = bounds(rowSum);
  if (!(cb.last > cb.first) || !(rb.last > rb.first)) return rough;
  const sx = region.w / w;
  const sy = region.h / h;
  const refined = {
    x: region.x + cb.first * sx,
    y: region.y + rb.first * sy,
    w: (cb.last - cb.first + 1) * sx,
    h: (rb.last - rb.first + 1) * sy,
  };
  const ratio = (refined.w * refined.h) / (rough.w * rough.h);
  return ratio >= 0.25 && ratio <= 1.6 ? refined : rough;
}
