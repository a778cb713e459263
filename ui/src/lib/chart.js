// Geometry of the small SVG line chart: 640 units wide unless told, margins
// 56/16/16/28; `left` widens the left margin for longer axis labels.
export const CHART_WIDTH = 640;
const LEFT = 56, RIGHT = 16, TOP = 16, BOTTOM = 28;

export function chartGeometry(points, height = 200, { width = CHART_WIDTH, left = LEFT } = {}) {
  const plotW = width - left - RIGHT;
  const plotH = height - TOP - BOTTOM;
  if (!points || points.length === 0) return null;
  const values = points.map((p) => p.value);
  let min = Math.min(...values);
  let max = Math.max(...values);
  if (min === max) {
    min = min * 0.95;
    max = max === 0 ? 1 : max * 1.05;
  }
  const span = max - min || 1;
  const n = points.length;
  const xy = points.map((p, i) => ({
    x: n === 1 ? left + plotW / 2 : left + (plotW * i) / (n - 1),
    y: TOP + plotH - ((p.value - min) / span) * plotH,
    label: p.label,
    value: p.value,
  }));
  const grid = [0, 1, 2, 3, 4].map((k) => {
    const value = min + (span * k) / 4;
    return { value, y: TOP + plotH - ((value - min) / span) * plotH };
  });
  return { min, max, span, plotW, plotH, xy, grid, left, right: width - RIGHT, top: TOP, bottom: TOP + plotH };
}
