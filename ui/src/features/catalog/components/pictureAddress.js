// @ts-check
// Where a card picture is shown from, for every place that shows one (tiles, the hover preview, the
// deck picture): the image cache's copy where the cache has it or can fetch it, else the picture's
// web address, else PLACEHOLDER (the page draws its own). Offline the cache is the only source that
// loads, so it always comes first; each answer is remembered for the run.
import { convertFileSrc, isDesktopShell } from "../../../bridge/index.js";
import { cacheImage } from "../commands.js";
import { imageKey, rememberAddress } from "./imageCache.js";
import { immediateAddress, PLACEHOLDER } from "./imageAddress.js";

/** The address known at once without asking the core, or null when the image cache must be asked. */
export const knownAddress = (card, size) => immediateAddress(card, size, isDesktopShell());

/**
 * @param {{ scryfall_id?: string, image_small?: string | null, image_normal?: string | null } | null | undefined} card
 * @param {"small" | "normal"} size
 * @returns {Promise<string>} an address, or PLACEHOLDER
 */
export async function pictureAddress(card, size) {
  const now = knownAddress(card, size);
  if (now !== null) return now;
  const key = imageKey(card?.scryfall_id, size);
  const own = size === "small" ? card?.image_small : card?.image_normal;
  let address;
  try {
    address = convertFileSrc(await cacheImage(card?.scryfall_id, size));
  } catch {
    address = own || PLACEHOLDER;
  }
  rememberAddress(key, address);
  return address;
}

/**
 * The attributes that let the hover preview show a row's card large: its printing (for the image
 * cache), its web address and its name (for the placeholder when no picture loads).
 * @param {{ scryfall_id?: string, name?: string, image_normal?: string | null, image_small?: string | null } | null | undefined} card
 */
export function previewAttributes(card) {
  if (!card?.scryfall_id && !card?.image_normal) return {};
  return {
    "data-card-image": card.image_normal ?? card.image_small ?? "",
    "data-card-id": card.scryfall_id ?? undefined,
    "data-card-name": card.name ?? undefined,
  };
}
