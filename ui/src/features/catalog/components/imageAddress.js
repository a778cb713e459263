import { isKnownPrintingId } from "../../../lib/cardIds.js";
import { cachedAddress, imageKey, rememberAddress } from "./imageCache.js";

export const PLACEHOLDER = "placeholder";

// The address a card picture can be shown from without asking the core, or
// null when the image cache must be asked. An id the core never assigns is
// not handed to the cache (it becomes a file name there): placeholder. A card
// known only by its id (another player's table) can only come from the cache.
export function immediateAddress(card, size, inShell) {
  const id = card?.scryfall_id;
  const own = size === "small" ? card?.image_small : card?.image_normal;
  const key = imageKey(id, size);
  const hit = cachedAddress(key);
  if (hit) return hit;
  if (!own) return card?.image_small === undefined && card?.image_normal === undefined && isKnownPrintingId(id) ? null : PLACEHOLDER;
  if (!inShell) {
    rememberAddress(key, own);
    return own;
  }
  if (!isKnownPrintingId(id)) return PLACEHOLDER;
  return null;
}
