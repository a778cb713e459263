// @ts-check
// The scanner dialog's one status line, by priority.
import { counted } from "../../lib/format.js";

/**
 * @param {{ error: string | null, engineLoading: boolean, framesRead: number,
 *   last: { text: string, matches: number, confidence: number | null } | null }} s
 */
export function statusLine({ error, engineLoading, framesRead, last }) {
  if (error) return `⚠ OCR ${error}`;
  if (engineLoading) return "Loading OCR engine…";
  if (!last) return framesRead ? "Engine ran but read no text — adjust framing/lighting so the name fills the band." : "Engine ready — hold a card in the band (no frame read yet).";
  if (!last.text) return "Engine ran but read no text — adjust framing/lighting so the name fills the band.";
  const conf = last.confidence == null ? "" : ` · ${Math.round(last.confidence)}% conf`;
  return `Last read: “${last.text}”${conf} · ${counted(last.matches, "match", "matches")}`;
}
