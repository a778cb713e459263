import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { Dices } from "lucide-react";
import { listSets, listRarities, searchCards, randomCard, getActiveGame } from "../bridge/index.js";
import { count, money } from "../lib/format.js";
import { colorOf, colorValues, gameDescriptor, gameFormats, rarityClass, MAGIC_COLORS } from "../lib/games.js";
import { addSavedSearch, buildSearchRequest, pageInfo, parseSavedSearches, removeSavedSearch, toggleValue } from "../lib/search.js";
import { readStored, writeStored } from "../lib/storage.js";
import { EmptyState, ErrorBanner, ManaCost, Modal, PageBody, PageHeader, Spinner } from "../components/ui.jsx";
import CardImage from "../cards/CardImage.jsx";

const CardDetail = lazy(() => import("../cards/CardDetail.jsx"));

const SORTS = [
  ["name", "Sort: Name"], ["cmc", "Mana value ↑"], ["cmc_desc", "Mana value ↓"], ["price", "Price ↓"],
  ["price_asc", "Price ↑"], ["rarity", "Rarity"], ["released", "Newest"],
];

const SYNTAX = [
  ["lightning bolt", "name contains all words"], ['!"Sol Ring"', "exact card name"],
  ["t:instant", "type line (t: / type:)"], ["o:draw", "oracle text (o: / oracle:)"],
  ["c:wu", "colors include W and U"], ["c=r", "colors are exactly red"], ["c:m / c:c", "multicolor / colorless"],
  ["id:bg", "color identity (Commander)"], ["cmc<=3", "mana value (cmc: / mv:)"], ["pow>=4", "power (pow: / power:)"],
  ["tou<=2", "toughness (tou: / toughness:)"], ["loy:3", "loyalty (loy: / loyalty:)"], ["r>=rare", "rarity (r: / rarity:)"],
  ["s:2xm", "set code (s: / set:)"], ["f:modern", "legal in a format (f: / legal:)"], ["banned:legacy", "banned in a format"],
  ["restricted:vintage", "restricted in a format"], ["kw:flying", "keyword"], ["-t:creature", "negate any term"],
];

const PLACEHOLDER = 'Search — try  t:instant cmc<=3 c:wu  or  !"Sol Ring"  (press / anywhere)';

export default function CardsPage() {
  const [params] = useSearchParams();
  const q = params.get("q");
  const [text, setText] = useState(q ?? "");
  const [colors, setColors] = useState([]);
  const [rarity, setRarity] = useState("");
  const [setCode, setSetCode] = useState("");
  const [format, setFormat] = useState("");
  const [sort, setSort] = useState("name");
  const [cards, setCards] = useState([]);
  const [total, setTotal] = useState(0);
  const [offset, setOffset] = useState(0);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState(null);
  const [sets, setSets] = useState([]);
  const [rarities, setRarities] = useState([]);
  const [game, setGame] = useState("mtg");
  const [view, setView] = useState(() => (readStored("tm_cards_view") === "list" ? "list" : "grid"));
  const [saved, setSaved] = useState(() => parseSavedSearches(readStored("tm_saved_searches")));
  const [showSyntax, setShowSyntax] = useState(false);
  const [opened, setOpened] = useState(null);
  const counter = useRef(0);

  useEffect(() => {
    if (q !== null) setText(q);
  }, [q]);

  useEffect(() => {
    listSets().then((s) => setSets(s ?? []), () => {});
    listRarities().then((r) => setRarities(r ?? []), () => {});
    getActiveGame().then((g) => g && setGame(g), () => {});
  }, []);

  const runSearch = useCallback(
    async (atOffset) => {
      const n = ++counter.current;
      setLoading(true);
      try {
        const reply = await searchCards(buildSearchRequest({ text, colors, rarity, setCode, format, sort, offset: atOffset }));
        if (n !== counter.current) return;
        setCards(reply?.cards ?? []);
        setTotal(reply?.total ?? 0);
        setOffset(atOffset);
        setError(null);
      } catch (err) {
        if (n !== counter.current) return;
        setError(String(err));
      } finally {
        if (n === counter.current) setLoading(false);
      }
    },
    [text, colors, rarity, setCode, format, sort],
  );

  useEffect(() => {
    const t = setTimeout(() => runSearch(0), 200);
    return () => clearTimeout(t);
  }, [runSearch]);

  const openRandom = async () => {
    try {
      setOpened(await randomCard());
    } catch (err) {
      setError(String(err));
    }
  };

  const storeSaved = (list) => {
    setSaved(list);
    writeStored("tm_saved_searches", JSON.stringify(list));
  };

  const toggleView = () => {
    const next = view === "list" ? "grid" : "list";
    setView(next);
    writeStored("tm_cards_view", next);
  };

  const desc = gameDescriptor(game);
  const isMagic = game === "mtg";
  const pager = pageInfo(offset, total);

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PageHeader
        title="Cards"
        subtitle={`${count(total)} cards match your search`}
        actions={
          <button className="btn-ghost" title="Open a random card" onClick={openRandom}>
            <Dices size={16} /> Random
          </button>
        }
      />
      <PageBody>
        <div className="panel mb-4 space-y-3 p-4">
          <div className="relative">
            <input
              id="global-card-search"
              className="input pr-10"
              placeholder={PLACEHOLDER}
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
            <button
              className="absolute right-2 top-1/2 h-6 w-6 -translate-y-1/2 rounded-full border border-line text-xs text-muted hover:text-ink"
              title="Search syntax help"
              aria-label="Search syntax help"
              onClick={() => setShowSyntax((s) => !s)}
            >
              ?
            </button>
          </div>
          {showSyntax && (
            <div className="rounded-lg border border-line bg-raised p-3 text-sm" data-testid="syntax-help">
              <div className="mb-2 font-semibold">Search syntax</div>
              <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1">
                {SYNTAX.map(([query, description]) => (
                  <div key={query} className="contents">
                    <dt className="font-mono text-ember">{query}</dt>
                    <dd className="text-muted">{description}</dd>
                  </div>
                ))}
              </dl>
              <p className="mt-2 text-xs text-faint">Combine terms with spaces (all must match). The dropdown filters below apply on top of your query.</p>
            </div>
          )}
          <div className="flex flex-wrap items-center gap-2">
            <div className="flex items-center gap-1" title={desc.colorLabel} data-testid="color-filter">
              {colorValues(game).map((value) => {
                const on = colors.includes(value);
                return isMagic ? (
                  <button
                    key={value}
                    aria-pressed={on}
                    title={MAGIC_COLORS[value].name}
                    className={`h-7 w-7 rounded-full text-xs font-bold text-[#0b0e14] ${on ? "ring-accent" : "opacity-80"}`}
                    style={{ background: MAGIC_COLORS[value].hex }}
                    onClick={() => setColors((c) => toggleValue(c, value))}
                  >
                    {value}
                  </button>
                ) : (
                  <button key={value} aria-pressed={on} className={`chip ${on ? "ring-accent text-ink" : ""}`} onClick={() => setColors((c) => toggleValue(c, value))}>
                    <span className="inline-block h-2 w-2 rounded-full" style={{ background: colorOf(game, value) }} /> {value}
                  </button>
                );
              })}
            </div>
            <select className="input w-auto" aria-label="Rarity" value={rarity} onChange={(e) => setRarity(e.target.value)}>
              <option value="">All rarities</option>
              {rarities.map((r) => (
                <option key={r} value={r} className="capitalize">{r.replace(/_/g, " ")}</option>
              ))}
            </select>
            <select className="input w-auto" aria-label="Format" title="Filter to cards legal in a format" value={format} onChange={(e) => setFormat(e.target.value)}>
              <option value="">All formats</option>
              {gameFormats(game).map((f) => (
                <option key={f.key} value={f.key}>Legal: {f.label}</option>
              ))}
            </select>
            <select className="input w-auto max-w-[16rem]" aria-label="Set" value={setCode} onChange={(e) => setSetCode(e.target.value)}>
              <option value="">All sets</option>
              {sets.map((s) => (
                <option key={s.code} value={s.code}>{s.name} ({String(s.code).toUpperCase()})</option>
              ))}
            </select>
            <select className="input w-auto" aria-label="Sort" title="Sort" value={sort} onChange={(e) => setSort(e.target.value)}>
              {SORTS.map(([value, label]) => (
                <option key={value} value={value}>{label}</option>
              ))}
            </select>
            <button className="btn-ghost" title="Toggle grid / list view" onClick={toggleView}>
              {view === "list" ? "▦ Grid" : "☰ List"}
            </button>
            <button className="btn-ghost" title="Save this search" onClick={() => text.trim() && storeSaved(addSavedSearch(saved, text))}>
              ★ Save
            </button>
          </div>
          {saved.length > 0 && (
            <div className="flex flex-wrap items-center gap-1.5 text-xs" data-testid="saved-searches">
              <span className="text-muted">Saved:</span>
              {saved.map((s) => (
                <span key={s.text} className="chip">
                  <button className="hover:text-ink" onClick={() => setText(s.text)}>{s.name}</button>
                  <button className="text-faint hover:text-red-400" aria-label={`Remove ${s.name}`} onClick={() => storeSaved(removeSavedSearch(saved, s.text))}>✕</button>
                </span>
              ))}
            </div>
          )}
        </div>

        <div className="mb-4">
          <ErrorBanner error={error} />
        </div>

        {cards.length === 0 && loading && (
          <div className="flex justify-center py-12"><Spinner label="Searching cards…" /></div>
        )}
        {cards.length === 0 && !loading && (
          <EmptyState title="No cards found" hint="Try a different name or clear your filters." icon="◈" />
        )}
        {cards.length > 0 && view === "grid" && (
          <div className="grid grid-cols-3 gap-3 md:grid-cols-4 lg:grid-cols-5 xl:grid-cols-6 2xl:grid-cols-8" data-testid="card-grid">
            {cards.map((card) => (
              <button key={card.scryfall_id} className="card-lift text-left" title={card.name} onClick={() => setOpened(card)}>
                <CardImage card={card} size="normal" />
              </button>
            ))}
          </div>
        )}
        {cards.length > 0 && view === "list" && (
          <table className="w-full text-sm" data-testid="card-table">
            <thead className="text-left text-xs uppercase tracking-wider text-muted">
              <tr>
                <th className="py-2">Name</th><th>Cost</th><th>Type</th><th>Set</th><th>Rarity</th><th className="text-right">Price</th>
              </tr>
            </thead>
            <tbody>
              {cards.map((card) => (
                <tr key={card.scryfall_id} className="table-row cursor-pointer" data-card-image={card.image_normal ?? undefined} onClick={() => setOpened(card)}>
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
        )}

        {pager.showPager && (
          <div className="mt-6 flex items-center justify-center gap-3 text-sm" data-testid="pager">
            <button className="btn-ghost" disabled={!pager.hasPrev} onClick={() => runSearch(pager.prevOffset)}>← Prev</button>
            <span className="text-muted">Page {pager.page} / {pager.pages}</span>
            <button className="btn-ghost" disabled={!pager.hasNext} onClick={() => runSearch(pager.nextOffset)}>Next →</button>
          </div>
        )}
      </PageBody>

      <Modal open={!!opened} onClose={() => setOpened(null)} title={opened?.name} wide>
        {opened && (
          <Suspense fallback={<Spinner />}>
            <CardDetail key={opened.scryfall_id} card={opened} onClose={() => setOpened(null)} />
          </Suspense>
        )}
      </Modal>
    </div>
  );
}
