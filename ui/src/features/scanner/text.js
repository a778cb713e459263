// @ts-check
// Judging what the recognizer read: the plausibility of a name, the quality
// gates in front of the recognizer, and the joining of Lorcana's two-line names.

export const MIN_CONTRAST = 42;
export const MIN_SHARPNESS = 2;
export const MIN_CONFIDENCE = 55;
/** The letters the recognizer may answer with. */
export const NAME_WHITELIST = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ',-";

/** At least 4 ASCII letters in all, and a run of 3 or more. */
export function isPlausibleName(text) {
  const s = String(text ?? "");
  const letters = s.match(/[A-Za-z]/g)?.length ?? 0;
  return letters >= 4 && /[A-Za-z]{3}/.test(s);
}

/**
 * Why a strip never reaches the recognizer: "contrast" below 42 grey levels,
 * else "sharpness" when its rounded sharpness is below 2; null when it passes.
 * @returns {"contrast" | "sharpness" | null}
 */
export function gateStrip(contrast, sharpness) {
  if (contrast < MIN_CONTRAST) return "contrast";
  if (Math.round(sharpness) < MIN_SHARPNESS) return "sharpness";
  return null;
}

/** Whether a reading goes to the name matcher. */
export const worthMatching = (text, confidence) => isPlausibleName(text) && confidence >= MIN_CONFIDENCE;

/** Whitespace runs as one space, trimmed. */
export const normalizeSpace = (s) => String(s ?? "").replace(/\s+/g, " ").trim();

const SUBTITLE_END = /[•«·‧]/;

function stripTail(line) {
  let s = line;
  for (;;) {
    const next = s.replace(/[^A-Za-z]+$/, "").replace(/\s+[A-Za-z]$/, "");
    if (next === s) return s;
    s = next;
  }
}

/**
 * A Lorcana name from the lines of a block reading: the name and its
 * subtitle, joined with " - ". The search ends at the first line with a
 * bullet (the type line) and after two kept lines; lines that are mostly not
 * letters are skipped.
 * @param {{ text: string, confidence: number }[]} lines
 * @returns {{ text: string, confidence: number }}
 */
export function joinLorcanaName(lines) {
  const kept = [];
  for (const line of lines) {
    const text = line.text ?? "";
    if (text.trim() === "") continue;
    if (SUBTITLE_END.test(text)) break;
    const letters = text.match(/[A-Za-z]/g)?.length ?? 0;
    const visible = text.replace(/\s/g, "").length;
    if (letters < 2 || letters < 0.6 * visible) continue;
    const rest = stripTail(text.trim());
    if (rest !== "") kept.push(rest);
    if (kept.length === 2) break;
  }
  const k = Math.max(1, kept.length);
  const first = lines.slice(0, k);
  const confidence = first.length ? Math.round(first.reduce((n, l) => n + (l.confidence ?? 0), 0) / first.length) : 0;
  return { text: kept.join(" - "), confidence };
}
