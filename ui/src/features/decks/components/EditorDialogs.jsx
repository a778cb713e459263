// @ts-check
// The deck editor's card dialogs: adding cards by search, and choosing the
// printing (art) of an entry.
import { useEffect, useState } from "react";
import { Modal, Spinner } from "../../../components/ui.jsx";
import { counted, money } from "../../../lib/format.js";
import { readStored, writeStored } from "../../../lib/storage.js";
import CardImage from "../../catalog/components/CardImage.jsx";
import CardSearch from "../../catalog/components/CardSearch.jsx";
import { getPrintings } from "../../catalog/commands.js";

const CATEGORY_CHOICES = {
  yugioh: [["mainboard", "Main deck"], ["extra", "Extra deck"], ["sideboard", "Sideboard"]],
  other: [["mainboard", "Mainboard"], ["sideboard", "Sideboard"], ["maybeboard", "Maybeboard"], ["commander", "Commander"], ["companion", "Companion"]],
};

export function AddCardsDialog({ category, deck, onClose, onPick }) {
  const [chosen, setChosen] = useState(category ?? "mainboard");
  const [legalOnly, setLegalOnly] = useState(() => readStored("tm_deck_legal_only") !== "false");
  const [alsoCollect, setAlsoCollect] = useState(() => readStored("tm_deck_also_collect") === "true");
  useEffect(() => {
    if (category) setChosen(category);
  }, [category]);
  const casual = !deck?.format || deck.format === "casual";
  const choices = deck?.game === "yugioh" ? CATEGORY_CHOICES.yugioh : CATEGORY_CHOICES.other;
  const toggle = (key, set) => (e) => {
    set(e.target.checked);
    writeStored(key, String(e.target.checked));
  };
  return (
    <Modal open={!!category} onClose={onClose} title={`Add to ${chosen}`}>
      <div className="space-y-3">
        <label className="flex items-center gap-2 text-sm">
          Category
          <select className="input w-auto" aria-label="Category" value={chosen} onChange={(e) => setChosen(e.target.value)}>
            {choices.map(([k, l]) => <option key={k} value={k}>{l}</option>)}
          </select>
        </label>
        <div className="flex flex-wrap gap-4 text-sm">
          {!casual && (
            <label className="flex items-center gap-1.5">
              <input type="checkbox" checked={legalOnly} onChange={toggle("tm_deck_legal_only", setLegalOnly)} /> {deck.format}-legal only
            </label>
          )}
          <label className="flex items-center gap-1.5">
            <input type="checkbox" checked={alsoCollect} onChange={toggle("tm_deck_also_collect", setAlsoCollect)} /> Also add to my collection
          </label>
        </div>
        <CardSearch format={!casual && legalOnly ? deck.format : undefined} onPick={(card) => onPick(card, chosen, alsoCollect)} />
        <p className="text-xs text-faint">Cards are added one at a time — pick repeatedly to increase quantity.</p>
      </div>
    </Modal>
  );
}

export function ChooseArtDialog({ entry, onClose, onPick }) {
  const [printings, setPrintings] = useState(null);
  const [error, setError] = useState(null);
  const oracleId = entry?.card?.oracle_id;
  useEffect(() => {
    if (!oracleId) return undefined;
    let live = true;
    setPrintings(null);
    setError(null);
    getPrintings(oracleId).then(
      (list) => live && setPrintings(list),
      (err) => live && setError(String(err)),
    );
    return () => {
      live = false;
    };
  }, [oracleId]);
  if (!entry) return null;
  const current = entry.card.scryfall_id;
  return (
    <Modal open onClose={onClose} title={`Choose art — ${entry.card.name}`} wide>
      {error ? (
        <div className="text-sm text-red-400">{error}</div>
      ) : printings === null ? (
        <Spinner label="Loading printings…" />
      ) : (
        <div className="space-y-3">
          <div className="text-sm text-muted">
            {counted(printings.length, "printing")} — click one to use its art.
          </div>
          <div className="grid grid-cols-3 gap-3 md:grid-cols-5" data-testid="printing-choices">
            {printings.map((p) => (
              <button
                key={p.scryfall_id}
                title={`${p.set_name || p.set_code} #${p.collector_number}`}
                className={`rounded-lg p-1 text-left ${p.scryfall_id === current ? "ring-accent" : "hover:bg-hover"}`}
                onClick={() => {
                  onClose();
                  if (p.scryfall_id !== current) onPick(p.scryfall_id);
                }}
              >
                <CardImage card={p} size="small" preview={false} />
                <div className="mt-1 text-[11px] uppercase text-muted">{p.set_code} · #{p.collector_number}</div>
                <div className="text-xs">{money(p.usd)}</div>
              </button>
            ))}
          </div>
        </div>
      )}
    </Modal>
  );
}
