// @ts-check
// The card detail's "+ Deck": the chosen quantity of the shown printing into a
// deck of the user's and one of its categories.
import { useEffect, useState } from "react";
import { errorToast } from "../../../overlays/host.js";
import { listDecks, setDeckCard } from "../commands.js";
import { extraDeckCategory } from "../deckView.js";
import { ignoreFailure } from "../../../lib/ignoreFailure.js";

function categoriesFor(game) {
  return [
    ["mainboard", "Main"],
    ...(game === "yugioh" ? [["extra", "Extra"]] : []),
    ["sideboard", "Side"],
    ...(game !== "yugioh" ? [["maybeboard", "Maybe"]] : []),
    ...(game === "mtg" ? [["commander", "Commander"]] : []),
  ];
}

export default function AddToDeck({ card, game, quantity, onAdded }) {
  const [decks, setDecks] = useState([]);
  const [deckId, setDeckId] = useState("");
  const [category, setCategory] = useState("mainboard");
  useEffect(() => {
    let live = true;
    ignoreFailure(listDecks().then((list) => live && setDecks(list)), "the menu then offers only a new deck");
    return () => {
      live = false;
    };
  }, []);

  const add = async () => {
    try {
      await setDeckCard({
        deck_id: Number(deckId),
        scryfall_id: card.scryfall_id,
        category: extraDeckCategory(game, card.type_line, category),
        quantity,
      });
      onAdded("Added to deck");
    } catch (err) {
      errorToast(err);
    }
  };

  return (
    <div className="flex flex-wrap items-center gap-2" data-testid="add-to-deck">
      <select className="input h-8 w-auto px-2 py-1" aria-label="Deck" value={deckId} onChange={(e) => setDeckId(e.target.value)}>
        <option value="">Select deck…</option>
        {decks.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
      </select>
      <select className="input h-8 w-auto px-2 py-1" aria-label="Deck category" value={category} onChange={(e) => setCategory(e.target.value)}>
        {categoriesFor(game).map(([k, l]) => <option key={k} value={k}>{l}</option>)}
      </select>
      <button className="btn-ghost py-1" disabled={deckId === ""} onClick={add}>+ Deck</button>
    </div>
  );
}
