// Canvas work of the scanner: capturing a frame, locating the card, cutting
// and cleaning the name strip, fingerprints, and the per-frame pipeline that
// ties them to the recognizer and the name matcher.
import { bandIn, guideRect, nameBand, sizeText } from "./geometry.js";
import { detectCard, detectSize, greyLevels, refineBox, refineRegion, refineSize } from "./detect.js";
import { differenceHash, matchFingerprint } from "./fingerprint.js";
import { cleanStrip, sharpness, stripScale } from "./strip.js";
import { gateStrip, isPlausibleName, joinLorcanaName, worthMatching } from "./text.js";
import { readBlock, readLine } from "./ocr.js";
import { readPhoto } from "./photo.js";

function canvas(w, h) {
  const c = document.createElement("canvas");
  c.width = Math.max(1, Math.round(w));
  c.height = Math.max(1, Math.round(h));
  return c;
}

const context = (c) => c.getContext("2d", { willReadFrequently: true });

function sourceSize(source) {
  return {
    w: source.videoWidth || source.naturalWidth || source.width,
    h: source.videoHeight || source.naturalHeight || source.height,
  };
}

// The grey levels of `rect` of `source` drawn at w × h.
function greyOf(source, rect, w, h) {
  const c = canvas(w, h);
  const ctx = context(c);
  if (!ctx) return null;
  ctx.drawImage(source, rect.x, rect.y, rect.w, rect.h, 0, 0, c.width, c.height);
  return { grey: greyLevels(ctx.getImageData(0, 0, c.width, c.height).data, c.width * c.height), w: c.width, h: c.height };
}

/** The card in a picture (video, image or canvas), refined, or null. */
export function locateCard(source) {
  const { w: W, h: H } = sourceSize(source);
  const d = detectSize(W, H);
  const small = greyOf(source, { x: 0, y: 0, w: W, h: H }, d.w, d.h);
  if (!small) return null;
  const found = detectCard(small.grey, small.w, small.h, W, H);
  if (!found) return null;
  const region = refineRegion(found.rect, W, H);
  if (region.w < 8 || region.h < 8) return found;
  const size = refineSize(region);
  const copy = greyOf(source, region, size.w, size.h);
  if (!copy) return found;
  return { rect: refineBox(found.rect, region, copy.grey, copy.w, copy.h), tilt: found.tilt };
}

let lastContrast = 0;

/** The cleaned, enlarged strip of `rect`, and its contrast and sharpness. */
export function cleanRegion(source, rect, scale = stripScale(rect.h)) {
  const c = canvas(rect.w * scale, rect.h * scale);
  const ctx = context(c);
  if (!ctx) return { canvas: c, contrast: lastContrast, sharpness: Infinity };
  ctx.drawImage(source, rect.x, rect.y, rect.w, rect.h, 0, 0, c.width, c.height);
  const image = ctx.getImageData(0, 0, c.width, c.height);
  lastContrast = cleanStrip(image.data, c.width, c.height, rect.h);
  ctx.putImageData(image, 0, 0);
  return { canvas: c, contrast: lastContrast, sharpness: sharpness(image.data, c.width, c.height) };
}

// One draw from a large picture to 17 × 16 samples a few source pixels per cell, so fine detail
// aliases and two views of the same card hash far apart (an upright card can then match its own
// picture turned sideways). Halving step by step lets each cell average the whole of its area.
function fingerprint(source, x, y, w, h) {
  let from = source;
  while (w > 68 || h > 64) {
    const step = canvas(Math.max(17, Math.round(w / 2)), Math.max(16, Math.round(h / 2)));
    const stepContext = context(step);
    if (!stepContext) return differenceHash(null);
    stepContext.drawImage(from, x, y, w, h, 0, 0, step.width, step.height);
    [from, x, y, w, h] = [step, 0, 0, step.width, step.height];
  }
  const c = canvas(17, 16);
  const ctx = context(c);
  if (!ctx) return differenceHash(null);
  ctx.drawImage(from, x, y, w, h, 0, 0, 17, 16);
  return differenceHash(ctx.getImageData(0, 0, 17, 16).data);
}

/** Three fingerprints of a card picture: whole, and inset by 3% and 6%. */
export function cardImageHashes(image) {
  const { w, h } = sourceSize(image);
  return [0, 0.03, 0.06].map((f) => fingerprint(image, f * w, f * h, w - 2 * f * w, h - 2 * f * h));
}

function rotated(source, degrees) {
  const { w, h } = sourceSize(source);
  const c = canvas(h, w);
  const ctx = context(c);
  if (!ctx) return null;
  ctx.translate(c.width / 2, c.height / 2);
  ctx.rotate((degrees * Math.PI) / 180);
  ctx.drawImage(source, -w / 2, -h / 2);
  return c;
}

// The detected card turned upright (91 × 128, or 128 × 91 for a quarter turn).
function uprightCard(source, card, turn) {
  const quarter = Math.abs(turn) === 90;
  const c = canvas(quarter ? 128 : 91, quarter ? 91 : 128);
  const ctx = context(c);
  if (!ctx) return c;
  const t = (Math.abs(card.tilt) * Math.PI) / 180;
  const sw = card.rect.w / Math.max(1, Math.cos(t) + (Math.sin(t) * card.rect.w) / Math.max(1, card.rect.h));
  const sh = card.rect.h / Math.max(1, Math.cos(t) + (Math.sin(t) * card.rect.h) / Math.max(1, card.rect.w));
  const cx = card.rect.x + card.rect.w / 2;
  const cy = card.rect.y + card.rect.h / 2;
  ctx.translate(c.width / 2, c.height / 2);
  ctx.rotate(((-card.tilt + turn) * Math.PI) / 180);
  const tw = quarter ? c.height : c.width;
  const th = quarter ? c.width : c.height;
  ctx.drawImage(source, cx - sw / 2, cy - sh / 2, sw, sh, -tw / 2, -th / 2, tw, th);
  return c;
}

function overview(source, card, band) {
  const { w, h } = sourceSize(source);
  const c = canvas(260, (260 * h) / w);
  const ctx = context(c);
  if (!ctx) return undefined;
  const s = c.width / w;
  ctx.drawImage(source, 0, 0, c.width, c.height);
  ctx.lineWidth = 2;
  if (card) {
    ctx.strokeStyle = "#22c55e";
    ctx.strokeRect(card.rect.x * s, card.rect.y * s, card.rect.w * s, card.rect.h * s);
  }
  ctx.strokeStyle = "#f59e0b";
  ctx.strokeRect(band.x * s, band.y * s, band.w * s, band.h * s);
  return c.toDataURL("image/jpeg", 0.7);
}

function grabFrame(video) {
  const { w, h } = sourceSize(video);
  const c = canvas(w, h);
  context(c)?.drawImage(video, 0, 0, w, h);
  return c;
}

/**
 * Reads one frame: fingerprint match first (when an index is given), then
 * the name strip through the quality gates and the recognizer, then the
 * matcher; optionally the frame turned a quarter each way, and the whole card
 * as a last resort.
 */
export async function scanFrame({ video, limit, detectTap, match, game, withCrop, wholeCard, hashIndex }) {
  const frame = grabFrame(video);
  const band = nameBand(game);
  const diag = { contrast: 0, sharpness: 0, skipped: null, detected: false };
  let best = { text: "", confidence: 0 };
  const orientations = [{ source: frame, turn: 0 }];
  if (detectTap) for (const turn of [-90, 90]) orientations.push({ source: null, turn });

  for (const o of orientations) {
    const upright = o.turn === 0;
    const source = o.source ?? rotated(frame, o.turn);
    if (!source) continue;
    const { w: W, h: H } = sourceSize(source);
    const card = locateCard(source);
    const strip = bandIn(card ? card.rect : guideRect(W, H), band);
    if (upright) {
      diag.detected = Boolean(card);
      if (card) {
        diag.cardPx = sizeText(card.rect);
        diag.tilt = Math.round(card.tilt * 10) / 10;
      }
      diag.bandPx = sizeText(strip);
      if (withCrop) diag.overview = overview(source, card, strip);

      if (card && hashIndex?.length) {
        let kept = null;
        for (const turn of [0, 180, 90, -90]) {
          const cut = uprightCard(source, card, turn);
          const m = matchFingerprint(fingerprint(cut, 0, 0, cut.width, cut.height), hashIndex);
          if (m && (!kept || m.distance < kept.match.distance)) kept = { match: m, turn, cut };
        }
        if (kept) {
          const m = kept.match;
          diag.hash = { distance: m.distance, margin: m.margin, rejected: m.rejected, name: m.card.name, orient: kept.turn };
          if (withCrop) diag.hashCrop = kept.cut.toDataURL("image/jpeg", 0.8);
          if (!m.rejected) {
            return {
              text: m.card.name,
              matches: [m.card],
              tapped: Math.abs(kept.turn) === 90,
              confidence: Math.round(100 - (m.distance / 256) * 100),
              diag,
            };
          }
        }
      }
    }

    const cleaned = cleanRegion(source, strip);
    let readBand = true;
    if (upright) {
      diag.contrast = Math.round(cleaned.contrast);
      diag.sharpness = Math.round(cleaned.sharpness);
      if (withCrop) diag.crop = cleaned.canvas.toDataURL("image/png");
      diag.skipped = gateStrip(cleaned.contrast, cleaned.sharpness);
      if (diag.skipped) {
        if (!(card && wholeCard)) return { text: "", matches: [], tapped: false, confidence: 0, diag };
        readBand = false;
      }
    }
    if (readBand) {
      const read = band.mode === "block" ? joinLorcanaName(await readBlock(cleaned.canvas)) : await readLine(cleaned.canvas);
      if (read.confidence > best.confidence || (!best.text && read.text)) best = read;
      if (worthMatching(read.text, read.confidence)) {
        const matches = await match(read.text, limit);
        if (matches?.length) return { text: read.text, matches, tapped: !upright, confidence: read.confidence, diag };
      }
    }

    if (upright && card && wholeCard) {
      const scale = Math.min(4, Math.max(1, 900 / card.rect.h));
      const whole = cleanRegion(source, card.rect, scale);
      if (withCrop) diag.crop = whole.canvas.toDataURL("image/png");
      diag.wholeCard = true;
      const lines = (await readBlock(whole.canvas)).filter((l) => isPlausibleName(l.text) && l.text.length <= 48);
      for (const line of lines) {
        const matches = await match(line.text, limit);
        if (matches?.length) return { text: line.text, matches, tapped: false, confidence: line.confidence, diag };
      }
      if (lines[0] && lines[0].confidence > best.confidence) best = lines[0];
    }
  }
  return { text: best.text, matches: [], tapped: false, confidence: best.confidence, diag };
}

/** The name on a still picture that shows one card filling the frame. */
export function recognizePhoto(image, width, height, game) {
  return readPhoto((rect) => readLine(cleanRegion(image, rect).canvas), width, height, game);
}
