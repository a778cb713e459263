// The dashboard's loads, and its portfolio trend: a 260 × 48 line over the
// portfolio values, oldest first, stretched to its panel.
import { dashboardSummary } from "./commands.js";
import { listSupportedGames } from "../core/commands.js";
import { portfolioValueHistory, wishlistAlertCount } from "../collection/commands.js";

// The four commands of the page's load, sent together, each settled: the
// summary, the portfolio history, the alert count and the game list. The
// start page's are sent at start-up (shell/pages.js).
export const dashboardReplies = () =>
  Promise.allSettled([dashboardSummary(), portfolioValueHistory(), wishlistAlertCount(), listSupportedGames()]);

export const TREND_WIDTH = 260;
export const TREND_HEIGHT = 48;

// Null for fewer than two values. Point i of n sits at x = i / (n − 1) × 260
// and y = 44 − (value − lowest) / range × 40, the range being highest −
// lowest, or 1 when every value is the same. `change` is last − first; the
// line is green when it is not negative.
export function trendLine(values) {
  if (!Array.isArray(values) || values.length < 2) return null;
  const lowest = Math.min(...values);
  const range = Math.max(...values) - lowest || 1;
  const n = values.length;
  const points = values.map((v, i) => {
    const x = (i / (n - 1)) * TREND_WIDTH;
    const y = 44 - ((v - lowest) / range) * 40;
    return `${round(x)},${round(y)}`;
  });
  const change = values[n - 1] - values[0];
  return { points: points.join(" "), change, color: change >= 0 ? "#22c55e" : "#ef4444" };
}

const round = (v) => Math.round(v * 100) / 100;
