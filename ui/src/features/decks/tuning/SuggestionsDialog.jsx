// @ts-check
import { useEffect, useState } from "react";
import { ColorPips, Modal, Spinner } from "../../../components/ui.jsx";
import { errorText } from "../../../bridge/transport.js";
import { money } from "../../../lib/format.js";
import { MAGIC_COLORS } from "../../../lib/games.js";
import CardImage from "../../catalog/components/CardImage.jsx";
import { ownedOracleQuantities } from "../../collection/commands.js";
import { deckSuggestions } from "../commands.js";
import { ownedBadge, roleLabel, SUGGESTIONS_PER_ROLE } from "./tuningText.js";

// The deck's colour identity inside the sentence: its pips with the colours'
// names, so a lone pip never reads as a stray glyph.
function IdentityChip({ colors }) {
  const list = colors ?? [];
  const names = list.map((c) => MAGIC_COLORS[c]?.name ?? c).join(" / ");
  return (
    <span className="chip inline-flex items-center gap-1.5" data-testid="suggestions-identity">
      {list.length > 0 && <ColorPips colors={list} />}
      <span>{list.length > 0 ? names : "Colorless"}</span>
    </span>
  );
}

// "Suggested upgrades": popular cards that fit the deck, by the role they
// would play, each addable with one click.
export default function SuggestionsDialog({ deckId, onClose, addOne }) {
  const [answer, setAnswer] = useState(null); // {suggestions, owned} | {error}
  const [added, setAdded] = useState(() => new Set());
  const [adding, setAdding] = useState(() => new Set());

  useEffect(() => {
    let current = true;
    setAnswer(null);
    Promise.all([deckSuggestions(deckId, SUGGESTIONS_PER_ROLE), ownedOracleQuantities()]).then(
      ([suggestions, owned]) => current && setAnswer({ suggestions, owned: owned ?? {} }),
      (err) => current && setAnswer({ error: errorText(err) }),
    );
    return () => {
      current = false;
    };
  }, [deckId]);

  const add = async (card) => {
    const id = card.scryfall_id;
    setAdding((s) => new Set(s).add(id));
    const done = await addOne(card);
    setAdding((s) => {
      const next = new Set(s);
      next.delete(id);
      return next;
    });
    if (done) setAdded((s) => new Set(s).add(id));
  };

  const groups = answer?.suggestions?.groups ?? [];
  return (
    <Modal open onClose={onClose} title="Suggested upgrades" xl>
      {!answer && (
        <div className="flex justify-center py-10"><Spinner label="Finding suggestions…" /></div>
      )}
      {answer?.error && <div className="text-sm text-red-400">{answer.error}</div>}
      {answer?.suggestions && (
        <div className="flex flex-col gap-6" data-testid="suggestions">
          <p className="flex flex-wrap items-center gap-1.5 text-sm text-muted">
            Popular cards (EDHREC rank) fitting <IdentityChip colors={answer.suggestions.color_identity} /> and this deck's
            format, excluding cards already in the deck.
          </p>
          {groups.length === 0 && (
            <p className="py-6 text-center text-sm text-muted">
              No suggestions found — sync the card database to populate EDHREC rankings, or loosen the deck's color identity.
            </p>
          )}
          {groups.map((group) => (
            <section key={group.role} data-testid={`suggestions-${group.role}`}>
              <h3 className="mb-2 font-display text-lg tracking-wide">{roleLabel(group.role)}</h3>
              <div className="grid grid-cols-3 gap-3 sm:grid-cols-4 lg:grid-cols-6 xl:grid-cols-8">
                {group.cards.map((card) => {
                  const owned = answer.owned[card.oracle_id] ?? 0;
                  const done = added.has(card.scryfall_id);
                  return (
                    <div key={card.scryfall_id} className="flex flex-col gap-1.5">
                      <div className="relative">
                        <CardImage card={card} size="normal" />
                        {owned > 0 && (
                          <span title={`You own ${owned}`} className="absolute bottom-1.5 left-1.5 rounded bg-black/80 px-1.5 py-0.5 text-[10px] font-semibold text-green-300">
                            {ownedBadge(owned)}
                          </span>
                        )}
                      </div>
                      <div className="truncate text-xs font-medium" title={card.name}>{card.name}</div>
                      <div className="flex items-center justify-between gap-1">
                        <span className="text-xs text-muted">{money(card.usd)}</span>
                        <button
                          className="btn-ghost px-2 py-0.5 text-xs"
                          disabled={done || adding.has(card.scryfall_id)}
                          onClick={() => add(card)}
                        >
                          {done ? "✓ Added" : "+ Add"}
                        </button>
                      </div>
                    </div>
                  );
                })}
              </div>
            </section>
          ))}
        </div>
      )}
    </Modal>
  );
}
