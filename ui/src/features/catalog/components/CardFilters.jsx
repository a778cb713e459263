import { forwardRef, useEffect, useState } from "react";
import { colorOf, colorValues, gameDescriptor, gameFormats, inkOn, MAGIC_COLORS } from "../../../lib/games.js";
import { readStored, writeStored } from "../../../lib/storage.js";
import { addSavedSearch, parseSavedSearches, removeSavedSearch, searchPlaceholder, sortsFor, toggleValue } from "../search.js";

const SYNTAX = [
  ["lightning bolt", "name contains all words"], ['!"Sol Ring"', "exact card name"],
  ["t:instant", "type line (t: / type:)"], ["o:draw", "oracle text (o: / oracle:)"],
  ["c:wu", "colors include W and U"], ["c=r", "colors are exactly red"], ["c:m / c:c", "multicolor / colorless"],
  ["id:bg", "color identity (Commander)"], ["cmc<=3", "mana value (cmc: / mv:)"], ["pow>=4", "power (pow: / power:)"],
  ["tou<=2", "toughness (tou: / toughness:)"], ["loy:3", "loyalty (loy: / loyalty:)"], ["r>=rare", "rarity (r: / rarity:)"],
  ["s:2xm", "set code (s: / set:)"], ["f:modern", "legal in a format (f: / legal:)"], ["banned:legacy", "banned in a format"],
  ["restricted:vintage", "restricted in a format"], ["kw:flying", "keyword"], ["-t:creature", "negate any term"],
];


// The search box with its syntax help, the filter row and the saved searches.
// `search` is the page's useCardSearch; the ref reaches the search box.
/** @typedef {{ search: any, sets: any[], rarities: string[], game: string, view: string, onToggleView: () => void }} CardFiltersProps */
/** @type {React.ForwardRefExoticComponent<CardFiltersProps & React.RefAttributes<HTMLInputElement>>} */
const CardFilters = forwardRef(function CardFilters({ search, sets, rarities, game, view, onToggleView }, boxRef) {
  const [showSyntax, setShowSyntax] = useState(false);
  const [saved, setSaved] = useState(() => parseSavedSearches(readStored("tm_saved_searches")));
  const { text, setText, colors, setColors, rarity, setRarity, setCode, setSetCode, format, setFormat, sort, setSort } = search;
  const desc = gameDescriptor(game);
  const isMagic = game === "mtg";
  // A sort the new game has no figure for falls back to the name.
  useEffect(() => {
    if (!sortsFor(game).some(([value]) => value === sort)) setSort("name");
  }, [game, sort, setSort]);

  const storeSaved = (list) => {
    setSaved(list);
    writeStored("tm_saved_searches", JSON.stringify(list));
  };

  return (
    <div className="panel mb-4 space-y-3 p-4">
      <div className="relative">
        <input
          ref={boxRef}
          id="global-card-search"
          aria-label="Search cards"
          className="input pr-10"
          placeholder={searchPlaceholder(game)}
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
                className={`h-7 w-7 rounded-full text-xs font-bold ${on ? "ring-accent" : "opacity-80"}`}
                style={{ background: MAGIC_COLORS[value].hex, color: inkOn(MAGIC_COLORS[value].hex) }}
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
        <select className="input min-w-[9rem] max-w-[16rem] flex-1 basis-0" aria-label="Set" value={setCode} onChange={(e) => setSetCode(e.target.value)}>
          <option value="">All sets</option>
          {sets.map((s) => (
            <option key={s.code} value={s.code}>{s.name} ({String(s.code).toUpperCase()})</option>
          ))}
        </select>
        <select className="input w-auto" aria-label="Sort" title="Sort" value={sort} onChange={(e) => setSort(e.target.value)}>
          {sortsFor(game).map(([value, label]) => (
            <option key={value} value={value}>{label}</option>
          ))}
        </select>
        {/* The set list gives up its width first; where the row still wraps, the two buttons go together. */}
        <span className="flex gap-2 whitespace-nowrap">
          <button className="btn-ghost" title="Toggle grid / list view" onClick={onToggleView}>
            {view === "list" ? "▦ Grid" : "☰ List"}
          </button>
          <button className="btn-ghost" title="Save this search" onClick={() => text.trim() && storeSaved(addSavedSearch(saved, text))}>
            ★ Save
          </button>
        </span>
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
  );
});

export default CardFilters;
