// @ts-check
import { normalizeSpace } from "./text.js";

/** The lines of a block reading (Tesseract's blocks → paragraphs → lines); the plain text split at line feeds when the blocks hold none. */
export function blockLines(data) {
  const lines = [];
  for (const block of data?.blocks ?? [])
    for (const para of block.paragraphs ?? [])
      for (const line of para.lines ?? []) {
        const text = normalizeSpace(line.text);
        if (text) lines.push({ text, confidence: line.confidence ?? 0 });
      }
  if (lines.length || !data?.text) return lines;
  return String(data.text)
    .split("\n")
    .map(normalizeSpace)
    .filter(Boolean)
    .map((text) => ({ text, confidence: data.confidence ?? 0 }));
}
