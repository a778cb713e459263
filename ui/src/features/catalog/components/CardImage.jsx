// @ts-check
import { memo, useEffect, useState } from "react";
import { ManaCost } from "../../../components/ui.jsx";
import { PLACEHOLDER } from "./imageAddress.js";
import { knownAddress as immediate, pictureAddress } from "./pictureAddress.js";

// `named`: a small placeholder leads with the card's name (a table of play, where the player must
// recognise the card), not with its printing (a strip of one card's printings).
/** @param {{ card: any, size?: "small" | "normal", className?: string, preview?: boolean, named?: boolean }} props */
function CardImageInner({ card, size = "normal", className = "", preview = true, named = false }) {
  const [address, setAddress] = useState(() => immediate(card, size));
  const [failed, setFailed] = useState(false);
  const id = card?.scryfall_id;

  useEffect(() => {
    setFailed(false);
    const now = immediate(card, size);
    setAddress(now);
    if (now !== null) return undefined;
    let current = true;
    pictureAddress(card, size).then((src) => {
      if (current) setAddress(src);
    });
    return () => {
      current = false;
    };
    // The picture depends on the printing and size only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, size]);

  if (address === null) {
    return <div className={`aspect-[5/7] w-full animate-pulse rounded-[4.5%] bg-raised ${className}`} data-testid="card-image-loading" />;
  }
  if (address === PLACEHOLDER || failed) return <CardPlaceholder card={card} compact={size === "small"} named={named} className={className} />;
  return (
    <img
      src={address}
      alt={card?.name ?? ""}
      loading="lazy"
      draggable={false}
      data-card-image={preview ? address : undefined}
      onError={() => setFailed(true)}
      className={`aspect-[5/7] w-full rounded-[4.5%] object-cover ${className}`}
    />
  );
}

// A card without its picture. The compact form, for thumbnails, shows where the printing comes from
// (all printings of a card share the name); `named`, the name first with the printing under it.
export function CardPlaceholder({ card, compact = false, named = false, className = "" }) {
  if (compact && !named) {
    return (
      <div
        data-testid="card-placeholder"
        title={card?.name ?? undefined}
        className={`flex aspect-[5/7] w-full flex-col items-center justify-center gap-0.5 rounded-[4.5%] border border-line bg-gradient-to-b from-raised to-panel px-1 text-center ${className}`}
      >
        <div className="max-w-full truncate text-[11px] font-semibold uppercase tracking-wider">{card?.set_code}</div>
        {card?.collector_number && <div className="max-w-full truncate text-[10px] text-faint">#{card.collector_number}</div>}
      </div>
    );
  }
  if (compact) {
    return (
      <div
        data-testid="card-placeholder"
        title={card?.name ?? undefined}
        className={`flex aspect-[5/7] w-full flex-col items-center justify-center gap-0.5 overflow-hidden rounded-[4.5%] border border-line bg-gradient-to-b from-raised to-panel px-1 text-center ${className}`}
      >
        <div className="line-clamp-3 max-w-full break-words text-[10px] font-semibold leading-tight">{card?.name}</div>
        {card?.set_code && (
          <div className="max-w-full truncate text-[9px] uppercase tracking-wider text-faint">
            {card.set_code}{card.collector_number ? ` #${card.collector_number}` : ""}
          </div>
        )}
      </div>
    );
  }
  return (
    <div
      data-testid="card-placeholder"
      className={`flex aspect-[5/7] w-full flex-col justify-between rounded-[4.5%] border border-line bg-gradient-to-b from-raised to-panel px-2.5 pb-2.5 pt-1.5 text-left ${className}`}
    >
      <div>
        {/* The first line stays in view when the card lies under another in a stack. */}
        <div className="line-clamp-2 text-[13px] font-semibold leading-4">{card?.name}</div>
        <div className="mt-1">
          <ManaCost cost={card?.mana_cost} />
        </div>
      </div>
      <div>
        <div className="line-clamp-2 text-[11px] text-muted">{card?.type_line}</div>
        <div className="mt-1 text-[10px] uppercase tracking-wider text-faint">{card?.set_code?.toUpperCase()}</div>
      </div>
    </div>
  );
}

const CardImage = memo(
  CardImageInner,
  (a, b) =>
    a.card?.scryfall_id === b.card?.scryfall_id && a.size === b.size && a.className === b.className && a.preview === b.preview &&
    a.named === b.named,
);

export default CardImage;
