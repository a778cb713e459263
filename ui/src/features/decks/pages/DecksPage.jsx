// @ts-check
// The deck list ("/decks") and, with a deck id in the route, the deck editor.
import { Suspense, useCallback, useEffect, useState } from "react";
import { Link, useParams } from "react-router-dom";
import { convertFileSrc, openDialog } from "../../../bridge/index.js";
import { ColorPips, EmptyState, ErrorBanner, PageBody, PageHeader, Spinner } from "../../../components/ui.jsx";
import { CameraIcon } from "../../../components/ContextMenu.jsx";
import { dateTime, parseJsonList } from "../../../lib/format.js";
import { errorToast, showToast } from "../../../overlays/host.js";
import { loadedOnUse } from "../../../shell/loadedOnUse.js";
import { usePageReady } from "../../../shell/ready.js";
import { clearDeckCover, listDecks, setDeckCover } from "../commands.js";
import { capitalise, useActiveFormats } from "../hooks/useActiveFormats.js";
import { CompareDialog, ImportCodeDialog, ImportDeckDialog, NewDeckDialog } from "../components/DeckListDialogs.jsx";
import { useDataChanged } from "../../../lib/dataChanged.js";

// The deck editor's files; the page's own entry loads them beside the list's.
export const editor = loadedOnUse(() => import("../components/DeckEditor.jsx"));

export default function DecksPage() {
  const { deckId } = useParams();
  if (deckId !== undefined) {
    return (
      <Suspense fallback={<div className="flex flex-1 items-center justify-center"><Spinner label="Loading deck…" /></div>}>
        <editor.page key={deckId} deckId={Number(deckId)} />
      </Suspense>
    );
  }
  return <DeckList />;
}

const IMAGE_FILTER = { name: "Image", extensions: ["png", "jpg", "jpeg", "webp", "gif"] };

function DeckList() {
  const [decks, setDecks] = useState(null);
  const [error, setError] = useState(null);
  const [dialog, setDialog] = useState(null); // "new" | "import" | "code" | "compare"
  const formats = useActiveFormats();

  const load = useCallback(async () => {
    try {
      setDecks(await listDecks());
      setError(null);
    } catch (err) {
      setError(String(err));
    }
  }, []);
  useEffect(() => {
    load();
  }, [load]);
  useDataChanged(load);
  usePageReady("decks", decks !== null);

  const setCover = async (deck) => {
    try {
      const path = await openDialog({ multiple: false, filters: [IMAGE_FILTER], for: "set_deck_cover" });
      if (typeof path !== "string") return;
      await setDeckCover(deck.id, path);
      showToast("Cover photo updated");
      load();
    } catch (err) {
      errorToast(err);
    }
  };
  const removeCover = async (deck) => {
    try {
      await clearDeckCover(deck.id);
      load();
    } catch (err) {
      errorToast(err);
    }
  };

  const close = () => setDialog(null);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PageHeader
        title="Decks"
        subtitle="Build, tune and validate your decks"
        actions={
          <>
            {decks && decks.length >= 2 && <button className="btn-ghost" onClick={() => setDialog("compare")}>Compare</button>}
            <button className="btn-ghost" onClick={() => setDialog("code")}>Import code</button>
            <button className="btn-ghost" onClick={() => setDialog("import")}>Import</button>
            <button className="btn-primary" onClick={() => setDialog("new")}>+ New deck</button>
          </>
        }
      />
      <PageBody>
        <ErrorBanner error={error} />
        {decks === null && !error && <div className="flex justify-center py-12"><Spinner label="Loading decks…" /></div>}
        {decks !== null && decks.length === 0 && (
          <EmptyState
            title="No decks yet"
            hint="Create your first deck or import a decklist from Archidekt/Moxfield."
            icon="▦"
            action={<button className="btn-primary mt-2" onClick={() => setDialog("new")}>+ New deck</button>}
          />
        )}
        {decks !== null && decks.length > 0 && (
          <div className="grid grid-cols-2 gap-4 md:grid-cols-3 xl:grid-cols-4 2xl:grid-cols-5" data-testid="deck-grid">
            {decks.map((d) => (
              <DeckTile key={d.id} deck={d} onSetCover={() => setCover(d)} onRemoveCover={() => removeCover(d)} />
            ))}
          </div>
        )}
      </PageBody>
      <NewDeckDialog open={dialog === "new"} onClose={close} formats={formats} />
      <ImportDeckDialog open={dialog === "import"} onClose={close} formats={formats} />
      <ImportCodeDialog open={dialog === "code"} onClose={close} />
      {dialog === "compare" && decks && <CompareDialog open onClose={close} decks={decks} />}
    </div>
  );
}

function DeckTile({ deck, onSetCover, onRemoveCover }) {
  const initial = deck.name ? deck.name[0].toUpperCase() : "?";
  const stop = (action) => (e) => {
    e.preventDefault();
    e.stopPropagation();
    action();
  };
  return (
    <Link to={`/decks/${deck.id}`} className="group relative block aspect-square overflow-hidden rounded-xl border border-line bg-panel" data-testid="deck-tile">
      {deck.cover_image ? (
        <img src={convertFileSrc(deck.cover_image)} alt="" className="h-full w-full object-cover transition-transform duration-300 group-hover:scale-105" />
      ) : (
        <div className="flex h-full w-full items-center justify-center bg-gradient-to-br from-raised to-black/60">
          <span className="font-display text-7xl text-accent opacity-30">{initial}</span>
        </div>
      )}
      <div className="absolute inset-x-0 bottom-0 bg-gradient-to-t from-black/90 via-black/60 to-transparent p-3 pt-10">
        <div className="truncate font-display text-lg text-white">{deck.name}</div>
        <div className="mt-1 flex flex-wrap items-center gap-2 text-xs text-white/70">
          <ColorPips colors={parseJsonList(deck.color_identity)} />
          <span className="chip">{capitalise(deck.format)}</span>
          <span>{dateTime(deck.updated_at)}</span>
        </div>
      </div>
      <div className="absolute right-2 top-2 flex gap-1 opacity-0 transition-opacity group-hover:opacity-100">
        {deck.cover_image && (
          <button className="rounded-full bg-black/60 px-2 py-1 text-xs text-white" title="Remove cover photo" aria-label="Remove cover photo" onClick={stop(onRemoveCover)}>
            ✕
          </button>
        )}
        <button className="rounded-full bg-black/60 p-1.5 text-white" title="Set a cover photo" aria-label="Set a cover photo" onClick={stop(onSetCover)}>
          <CameraIcon size={14} />
        </button>
      </div>
    </Link>
  );
}
