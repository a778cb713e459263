// The fingerprints of the chosen deck's pictures, which let the camera
// recognise a card by its picture; rebuilt whenever the deck changes, and a
// rebuild drops the run it replaces.
import { useEffect, useState } from "react";
import { convertFileSrc } from "../../../bridge/index.js";
import { isKnownPrintingId } from "../../../lib/cardIds.js";
import { cacheImage } from "../../catalog/commands.js";
import { getDeck } from "../../decks/commands.js";
import { cardImageHashes } from "../../scanner/frame.js";
import { deckPictureCards, printingsPerCard } from "../remotePlay.js";
import { deckPrintingVariants } from "../commands.js";

const EMPTY = { entries: [], building: false, ready: false, done: 0, total: 0, printings: 0, missing: [], error: null };

function loadPicture(src) {
  return new Promise((resolve) => {
    if (!src) return resolve(null);
    const img = new Image();
    img.crossOrigin = "anonymous";
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = src;
  });
}

async function pictureOf(id, card) {
  if (!isKnownPrintingId(id)) return null;
  try {
    return await loadPicture(convertFileSrc(await cacheImage(id, "small")));
  } catch {
    return id === card.scryfall_id ? loadPicture(card.image_small) : null;
  }
}

export function usePictureIndex(deckId) {
  const [index, setIndex] = useState(EMPTY);
  useEffect(() => {
    if (deckId == null) {
      setIndex(EMPTY);
      return undefined;
    }
    let live = true;
    (async () => {
      try {
        const detail = await getDeck(deckId);
        const cards = deckPictureCards(detail.entries);
        if (!live) return;
        setIndex({ ...EMPTY, building: true, total: cards.length });
        const variants = await deckPrintingVariants(deckId).catch(() => []);
        const groups = printingsPerCard(cards, variants);
        const entries = [];
        const missing = [];
        let printings = 0;
        for (let i = 0; i < cards.length && live; i++) {
          let counted = 0;
          for (const id of groups[i]) {
            const img = await pictureOf(id, cards[i]);
            if (!live || !img) continue;
            counted++;
            for (const hash of cardImageHashes(img)) entries.push({ hash, card: cards[i] });
          }
          if (counted === 0) missing.push(cards[i].name);
          printings += counted;
          if (live) setIndex((old) => ({ ...old, done: i + 1, printings, missing: [...missing] }));
        }
        if (!live) return;
        setIndex((old) => ({
          ...old,
          entries,
          building: false,
          ready: true,
          error: entries.length === 0 ? "no card images available offline" : null,
        }));
      } catch (err) {
        if (live) setIndex({ ...EMPTY, ready: true, error: err instanceof Error ? err.message : String(err) });
      }
    })();
    return () => {
      live = false;
    };
  }, [deckId]);
  return index;
}
