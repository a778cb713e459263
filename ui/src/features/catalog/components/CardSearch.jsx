// @ts-check
import { useEffect, useRef, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { money } from "../../../lib/format.js";
import { ManaCost, Spinner } from "../../../components/ui.jsx";
import { searchCards } from "../commands.js";
import { previewAttributes } from "./pictureAddress.js";

const DELAY_MS = 220;

// A search box with a live result list for picking one card. Only the newest
// lookup's answer fills the list.
export default function CardSearch({ onPick, placeholder = "Search cards by name, type or text…", label = "Search cards", autoFocus = true, format = undefined }) {
  const [text, setText] = useState("");
  const [results, setResults] = useState([]);
  const [waiting, setWaiting] = useState(false); // typed, the lookup not sent yet
  const lookup = useCommand(searchCards, { quiet: true, latestOnly: true });
  const timer = useRef(null);

  useEffect(() => () => clearTimeout(timer.current), []);

  const onChange = (value) => {
    setText(value);
    clearTimeout(timer.current);
    const trimmed = value.trim();
    if (trimmed.length < 2) {
      lookup.drop();
      setResults([]);
      setWaiting(false);
      return;
    }
    setWaiting(true);
    timer.current = setTimeout(async () => {
      setWaiting(false);
      const query = { text: trimmed, limit: 40 };
      if (format) query.format = format;
      const outcome = await lookup.run(query);
      if (outcome.ok) setResults(outcome.value?.cards ?? []);
    }, DELAY_MS);
  };

  const searching = waiting || lookup.loading;
  const long = text.trim().length >= 2;
  return (
    <div>
      <input className="input" aria-label={label} autoFocus={autoFocus} placeholder={placeholder} value={text} onChange={(e) => onChange(e.target.value)} />
      {lookup.error && <div className="mt-1 text-xs text-red-400">{lookup.error}</div>}
      {searching && (
        <div className="mt-2">
          <Spinner label="Searching…" />
        </div>
      )}
      {long && !searching && results.length === 0 && <div className="mt-2 text-sm text-muted">No cards found.</div>}
      {results.length > 0 && (
        <ul className="mt-2 max-h-80 overflow-y-auto rounded-lg border border-line">
          {results.map((card) => (
            <li key={card.scryfall_id} {...previewAttributes(card)}>
              <button className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-hover" onClick={() => onPick?.(card)}>
                <span className="flex-1 truncate">{card.name}</span>
                <span className="text-[10px] uppercase text-faint">{card.set_code?.toUpperCase()}</span>
                <ManaCost cost={card.mana_cost} />
                <span className="w-20 text-right text-muted">{money(card.usd)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
