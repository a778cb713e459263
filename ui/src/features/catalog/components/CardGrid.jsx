import CardImage from "./CardImage.jsx";

const GRID = "grid grid-cols-3 gap-3 md:grid-cols-4 lg:grid-cols-5 xl:grid-cols-6 2xl:grid-cols-8";

// Result pictures; a click opens the card.
export default function CardGrid({ cards, onOpen }) {
  return (
    <div className={GRID} data-testid="card-grid">
      {cards.map((card) => (
        <button key={card.scryfall_id} className="card-lift text-left" title={card.name} onClick={() => onOpen(card)}>
          <CardImage card={card} size="normal" />
        </button>
      ))}
    </div>
  );
}

// Blank pulsing tiles where the first results will appear.
export function CardGridLoading({ count = 18 }) {
  return (
    <div className={GRID} data-testid="cards-loading" aria-busy="true">
      <span className="sr-only" role="status">Searching cards…</span>
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="aspect-[5/7] w-full animate-pulse rounded-[4.5%] border border-line bg-raised" />
      ))}
    </div>
  );
}
