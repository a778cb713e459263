// Draws the deck picture on a fresh off-screen canvas and encodes it as PNG.
import { PLACEHOLDER } from "../../catalog/components/imageAddress.js";
import { deckCounts, valueScope } from "../deckView.js";
import { pictureAddress } from "../../catalog/components/pictureAddress.js";
import { COLORS, FONTS, TILE_HEIGHT, TILE_WIDTH, NAME_LINE, MARGIN, pictureEntries, pictureSize, pictureSubtitle, tilePosition, wrapWords } from "./deckPicture.js";

/** An image that may be read back, or null when it has no address or fails to load. */
function loadImage(address) {
  if (!address || address === PLACEHOLDER) return Promise.resolve(null);
  return new Promise((resolve) => {
    const img = new Image();
    img.crossOrigin = "anonymous";
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = address;
  });
}

function draw(detail, entries, images) {
  const { width, height } = pictureSize(entries.length);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  ctx.fillStyle = COLORS.background;
  ctx.fillRect(0, 0, width, height);
  ctx.textBaseline = "alphabetic";
  ctx.font = FONTS.title;
  ctx.fillStyle = COLORS.title;
  ctx.fillText(detail.deck.name, 28, 62);
  ctx.font = FONTS.subtitle;
  ctx.fillStyle = COLORS.subtitle;
  ctx.fillText(pictureSubtitle(detail.deck, detail.stats, valueScope(deckCounts(detail.entries))), 28, 92);

  entries.forEach((entry, i) => {
    const { x, y } = tilePosition(i);
    const img = images[i];
    if (img) {
      ctx.drawImage(img, x, y, TILE_WIDTH, TILE_HEIGHT);
    } else {
      ctx.fillStyle = COLORS.emptyTile;
      ctx.fillRect(x, y, TILE_WIDTH, TILE_HEIGHT);
      ctx.font = FONTS.name;
      ctx.fillStyle = COLORS.text;
      // Below the quantity badge when there is one, so the badge hides no letters.
      const top = y + 22 + (entry.quantity > 1 ? NAME_LINE + 4 : 0);
      wrapWords(entry.card.name, (t) => ctx.measureText(t).width).forEach((line, n) => ctx.fillText(line, x + 8, top + n * NAME_LINE));
    }
    ctx.strokeStyle = COLORS.outline;
    ctx.lineWidth = 1;
    ctx.strokeRect(x + 0.5, y + 0.5, TILE_WIDTH - 1, TILE_HEIGHT - 1);
    if (entry.quantity > 1) {
      ctx.fillStyle = COLORS.badge;
      ctx.fillRect(x + 6, y + 6, 34, 20);
      ctx.font = FONTS.badge;
      ctx.fillStyle = COLORS.text;
      ctx.fillText(`${entry.quantity}x`, x + 11, y + 20);
    }
  });

  ctx.font = FONTS.footer;
  ctx.fillStyle = COLORS.footer;
  ctx.fillText("Made with Tallowmere TCG", MARGIN, height - 28);
  return canvas;
}

// The PNG's data address, or null when the canvas cannot be read back.
function encode(canvas) {
  try {
    const url = canvas.toDataURL("image/png");
    return url.startsWith("data:image/png") ? url : null;
  } catch {
    return null;
  }
}

/**
 * The deck picture as Base64 PNG data. A card image that makes the canvas
 * unreadable costs only the images: the second pass draws names instead.
 * @param {{ deck: { name: string, format: string }, entries: any[], stats: any }} detail
 * @returns {Promise<string>}
 */
export async function deckPicturePng(detail) {
  const entries = pictureEntries(detail.entries);
  // The image cache's copy first, so a deck drawn offline keeps the pictures its pages show.
  const images = await Promise.all(entries.map(async (e) => loadImage(await pictureAddress(e.card, "small"))));
  const url = encode(draw(detail, entries, images)) ?? encode(draw(detail, entries, entries.map(() => null)));
  if (!url) throw new Error("Could not generate the deck image.");
  return url.slice(url.indexOf(",") + 1);
}
