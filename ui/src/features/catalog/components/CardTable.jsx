import { ManaCost } from "../../../components/ui.jsx";
import { money } from "../../../lib/format.js";
import { rarityClass } from "../../../lib/games.js";
import { previewAttributes } from "./pictureAddress.js";

const COLUMNS = (
  <thead className="text-left text-xs uppercase tracking-wider text-muted">
    <tr>
      <th className="py-2">Name</th><th>Cost</th><th>Type</th><th>Set</th><th>Rarity</th><th className="text-right">Price</th>
    </tr>
  </thead>
);

// Results as rows; hovering a row previews its picture, a click opens the card.
export default function CardTable({ cards, onOpen }) {
  return (
    <table className="w-full text-sm" data-testid="card-table">
      {COLUMNS}
      <tbody>
        {cards.map((card) => (
          <tr key={card.scryfall_id} className="table-row cursor-pointer" {...previewAttributes(card)} onClick={() => onOpen(card)}>
            <td className="py-2">{card.name}</td>
            <td><ManaCost cost={card.mana_cost} /></td>
            <td className="text-muted">{card.type_line}</td>
            <td className="uppercase text-muted">{card.set_code}</td>
            <td className={`capitalize ${rarityClass(card.rarity)}`}>{card.rarity}</td>
            <td className="text-right">{money(card.usd)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

const Bar = ({ width }) => <div className="h-3 animate-pulse rounded bg-raised" style={{ width }} />;

// Blank pulsing rows where the first results will appear.
export function CardTableLoading({ count = 10 }) {
  return (
    <table className="w-full text-sm" data-testid="cards-loading" aria-busy="true">
      <caption className="sr-only" role="status">Searching cards…</caption>
      {COLUMNS}
      <tbody>
        {Array.from({ length: count }, (_, i) => (
          <tr key={i} className="border-b border-line/60">
            <td className="py-3 pr-4"><Bar width="60%" /></td>
            <td className="pr-4"><Bar width="2.5rem" /></td>
            <td className="pr-4"><Bar width="70%" /></td>
            <td className="pr-4"><Bar width="2rem" /></td>
            <td className="pr-4"><Bar width="3rem" /></td>
            <td><div className="flex justify-end"><Bar width="3rem" /></div></td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
