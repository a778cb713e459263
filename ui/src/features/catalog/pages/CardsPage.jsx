// @ts-check
import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { useLocation, useSearchParams } from "react-router-dom";
import { Dices } from "lucide-react";
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { usePageReady } from "../../../shell/ready.js";
import { getActiveGame } from "../../core/commands.js";
import { listSets, listRarities, randomCard } from "../commands.js";
import { counted, plural } from "../../../lib/format.js";
import { readStored, writeStored } from "../../../lib/storage.js";
import { EmptyState, ErrorBanner, Modal, PageBody, PageHeader, Spinner } from "../../../components/ui.jsx";
import { useCardSearch } from "../hooks/useCardSearch.js";
import { termsWithoutNumber } from "../search.js";
import CardFilters from "../components/CardFilters.jsx";
import CardGrid, { CardGridLoading } from "../components/CardGrid.jsx";
import CardTable, { CardTableLoading } from "../components/CardTable.jsx";
import Pager from "../components/Pager.jsx";

const CardDetail = lazy(() => import("../components/CardDetail.jsx"));

export default function CardsPage() {
  const [params] = useSearchParams();
  const location = useLocation();
  const search = useCardSearch(params.get("q"));
  const sets = useCommandValue(listSets, [], { initial: [], quiet: true }).value ?? [];
  const rarities = useCommandValue(listRarities, [], { initial: [], quiet: true }).value ?? [];
  const game = useCommandValue(getActiveGame, [], { initial: "mtg", keep: true, quiet: true }).value || "mtg";
  const random = useCommand(randomCard, { quiet: true });
  const [randomError, setRandomError] = useState(null);
  const [view, setView] = useState(() => (readStored("tm_cards_view") === "list" ? "list" : "grid"));
  const [opened, setOpened] = useState(null);
  const box = useRef(null);

  // The "/" shortcut opens this page asking for the search box.
  useEffect(() => {
    if (location.state?.focus === "search") box.current?.focus();
  }, [location.key, location.state]);

  usePageReady("cards", search.settled);

  // The banner shows the newest failure: a search answer clears a failed Random.
  useEffect(() => setRandomError(null), [search.answer]);
  const openRandom = async () => {
    const outcome = await random.run();
    if (outcome.ok) setOpened(outcome.value);
    else if (outcome.error) setRandomError(outcome.error);
  };

  const toggleView = () => {
    const next = view === "list" ? "grid" : "list";
    setView(next);
    writeStored("tm_cards_view", next);
  };

  const { cards, settled, loading } = search;
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PageHeader
        title="Cards"
        subtitle={settled ? `${counted(search.total, "card")} ${plural(search.total, "matches", "match")} your search` : "Searching…"}
        actions={
          <button className="btn-ghost" title="Open a random card" onClick={openRandom}>
            <Dices size={16} /> Random
          </button>
        }
      />
      <PageBody>
        <CardFilters ref={box} search={search} sets={sets} rarities={rarities} game={game} view={view} onToggleView={toggleView} />

        <div className="mb-4">
          <ErrorBanner error={randomError ?? search.error} />
          {termsWithoutNumber(search.text).length > 0 && (
            <p className="mt-1 text-sm text-muted" role="status" data-testid="search-needs-number">
              {termsWithoutNumber(search.text).map((t) => `“${t}”`).join(", ")} {termsWithoutNumber(search.text).length === 1 ? "needs" : "need"} a number
              (for example cmc&gt;=3); until then {termsWithoutNumber(search.text).length === 1 ? "it is" : "they are"} left out of the search.
            </p>
          )}
        </div>

        {!settled && (view === "grid" ? <CardGridLoading /> : <CardTableLoading />)}
        {settled && cards.length === 0 && loading && (
          <div className="flex justify-center py-12"><Spinner label="Searching cards…" /></div>
        )}
        {settled && cards.length === 0 && !loading && (
          <EmptyState title="No cards found" hint="Try a different name or clear your filters." icon="◈" />
        )}
        {cards.length > 0 && (view === "grid" ? <CardGrid cards={cards} onOpen={setOpened} /> : <CardTable cards={cards} onOpen={setOpened} />)}

        <Pager offset={search.offset} total={search.total} onGo={search.goTo} />
      </PageBody>

      <Modal open={!!opened} onClose={() => setOpened(null)} title={opened?.name} wide>
        {opened && (
          <Suspense fallback={<Spinner />}>
            <CardDetail key={opened.scryfall_id} card={opened} />
          </Suspense>
        )}
      </Modal>
    </div>
  );
}
