// @ts-check
// The scanner dialog's one status line, by priority; and what the camera view
// says when the camera cannot start.
import { counted } from "../../lib/format.js";
import { NO_CAMERA_API } from "../../lib/camera.js";

export const NO_CAMERA = "No camera found — you can still scan from a photo below.";

/**
 * A camera that failed to start: `missing` when there is none to open (no
 * camera interface, or no video device), which the view says in one line;
 * else the browser's own message (a denied permission, a busy device).
 * @param {unknown} err
 * @returns {{ missing: boolean, message: string }}
 */
export function cameraFailure(err) {
  const message = err instanceof Error ? err.message : String(err);
  const name = err && typeof err === "object" && "name" in err ? String(err.name) : "";
  return { missing: message === NO_CAMERA_API || name === "NotFoundError" || name === "DevicesNotFoundError", message };
}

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
