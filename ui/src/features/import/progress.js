import { counted } from "../../lib/format.js";

// How far the phase of a "sync://progress" payload is, in whole percent, or null while its total is
// not known (before the first payload, and while cards are imported).
export function progressPercent(payload) {
  const total = Number(payload?.total) || 0;
  const processed = Number(payload?.processed) || 0;
  return total > 0 ? Math.min(100, Math.round((processed / total) * 100)) : null;
}

// What the set-up screen shows for the last "sync://progress" payload.
export function progressView(payload) {
  if (!payload) return { phase: "Starting", right: "", width: 15, message: "Working…" };
  const phaseText = String(payload.phase ?? "");
  const phase = phaseText ? phaseText[0].toUpperCase() + phaseText.slice(1) : "Starting";
  const processed = Number(payload.processed) || 0;
  const pct = progressPercent(payload);
  let right = "";
  if (payload.phase === "import") right = counted(processed, "card");
  else if (pct !== null) right = `${pct}%`;
  const width = pct !== null ? pct : payload.phase === "import" ? 100 : 15;
  return { phase, right, width, message: payload.message || "Working…" };
}
