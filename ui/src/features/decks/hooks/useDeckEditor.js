// The deck editor's state: the loaded deck with the owned quantities, custom
// categories and tags, and the card edits with their undo and redo stacks.
// Every edit goes to the core and is followed by a full reload. The owned
// quantities (the whole collection's, large on a big collection) are asked
// for at every reload too, but only the first load waits for them: a later
// reload shows the deck with the quantities it has and takes the new ones
// when they come.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../../bridge/transport.js";
import { ownedOracleQuantities } from "../../collection/commands.js";
import {
  getDeck, listDeckCategories, listDeckTags, moveDeckCard, replaceDeckCards, setDeckCard, setDeckCardCategory,
  setDeckCardPrinting, setDeckCardTags,
} from "../commands.js";
import { pushSnapshot, restoreSnapshot, snapshotOf } from "../undo.js";
import { ignoreFailure } from "../../../lib/ignoreFailure.js";

export function useDeckEditor(deckId) {
  const [loaded, setLoaded] = useState(null); // {detail, owned, categories, tags}
  const [error, setError] = useState(null);
  const [undo, setUndo] = useState([]);
  const [redo, setRedo] = useState([]);
  const latest = useRef(0);
  const entriesRef = useRef([]);

  const ownedRef = useRef(null); // the last owned quantities read, null before the first
  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    // Sent in the order the page always sent them.
    const deck = getDeck(deckId);
    const owned = ownedOracleQuantities().then((o) => o ?? {});
    ignoreFailure(owned, "a reload overtaken by a newer one drops its failure");
    const deckParts = Promise.all([deck, listDeckCategories(deckId), listDeckTags(deckId)]);
    ignoreFailure(deckParts, "a reload overtaken by a newer one drops its failure");
    try {
      const known = ownedRef.current;
      const [[detail, categories, tags], first] = await Promise.all([deckParts, known ? known : owned]);
      if (ticket !== latest.current) return;
      entriesRef.current = detail.entries;
      ownedRef.current = first;
      setLoaded({ detail, owned: first, categories, tags });
      setError(null);
      if (!known) return;
      const fresh = await owned;
      if (ticket !== latest.current) return;
      ownedRef.current = fresh;
      setLoaded((l) => (l ? { ...l, owned: fresh } : l));
    } catch (err) {
      if (ticket === latest.current) setError(errorText(err));
    }
  }, [deckId]);
  // Another deck's quantities are read anew.
  useEffect(() => {
    ownedRef.current = null;
  }, [deckId]);

  useEffect(() => {
    reload();
  }, [reload]);

  // A card edit: snapshot first, then the command, then the reload. A failed
  // edit leaves its message on the page and takes its snapshot back. Resolves
  // to whether the edit was made.
  const edit = useCallback(
    async (run) => {
      const snapshot = snapshotOf(entriesRef.current);
      let before = null;
      let redoBefore = null;
      setUndo((s) => ((before = s), pushSnapshot(s, snapshot)));
      setRedo((s) => ((redoBefore = s), []));
      try {
        await run();
      } catch (err) {
        setUndo(before ?? []);
        setRedo(redoBefore ?? []);
        setError(errorText(err));
        return false;
      }
      await reload();
      return true;
    },
    [reload],
  );

  // Undo and redo: the current rows go on the other stack, the deck is put back
  // to the popped snapshot, labels included.
  const travel = useCallback(
    async (from, setFrom, setTo) => {
      if (from.length === 0) return;
      const target = from[from.length - 1];
      const current = snapshotOf(entriesRef.current);
      setFrom(from.slice(0, -1));
      setTo((s) => pushSnapshot(s, current));
      try {
        await restoreSnapshot(deckId, target, { replaceDeckCards, setDeckCardCategory, setDeckCardTags });
      } catch (err) {
        setError(errorText(err));
        return;
      }
      await reload();
    },
    [deckId, reload],
  );

  const actions = {
    setQuantity: (entry, quantity) =>
      edit(() => setDeckCard({ deck_id: deckId, scryfall_id: entry.card.scryfall_id, category: entry.category, quantity })),
    addPrinting: (scryfallId, category, quantity) =>
      edit(() => setDeckCard({ deck_id: deckId, scryfall_id: scryfallId, category, quantity })),
    move: (entry, to) => (entry.category === to ? Promise.resolve() : edit(() => moveDeckCard(deckId, entry.card.scryfall_id, entry.category, to))),
    changePrinting: (entry, toId) =>
      toId === entry.card.scryfall_id ? Promise.resolve() : edit(() => setDeckCardPrinting(deckId, entry.category, entry.card.scryfall_id, toId)),
    undo: () => travel(undo, setUndo, setRedo),
    redo: () => travel(redo, setRedo, setUndo),
  };

  return { loaded, error, setError, reload, actions, canUndo: undo.length > 0, canRedo: redo.length > 0 };
}
