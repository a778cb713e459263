// @ts-check
import { useCallback, useEffect, useRef, useState } from "react";
import { Shield, Swords } from "lucide-react";
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { getPrintings, relatedCards, getCard, cardRulings, priceHistoryFor } from "../commands.js";
import { count, money, usd, parseJsonObject, parseLegalities } from "../../../lib/format.js";
import { colorOf, rarityClass } from "../../../lib/games.js";
import { priceTrend, formatChange } from "../search.js";
import { tcgplayerSearchUrl, cardmarketSearchUrl } from "../../../lib/shops.js";
import { Badge, ManaCost } from "../../../components/ui.jsx";
import LineChart from "../../../components/LineChart.jsx";
import CardImage from "./CardImage.jsx";
import CardActions from "../../collection/components/CardActions.jsx";
import AddToDeck from "../../decks/components/AddToDeck.jsx";
import { openLink } from "../../../overlays/openLink.js";

const LEGALITY_FORMATS = ["standard", "pioneer", "modern", "legacy", "vintage", "commander", "pauper"];
const LEGALITY_LOOK = {
  legal: ["good", ""],
  banned: ["bad", " · banned"],
  restricted: ["warn", " · restricted"],
  not_legal: ["default", " · not legal"],
};

// Two equal halves of the 240 px column, so both shops sit on one row.
const SHOP_BUTTON = "btn-ghost justify-center px-2 text-xs";

const asList = (value) => (Array.isArray(value) ? value : []);

const Dot = ({ color }) => <span className="inline-block h-2 w-2 rounded-full" style={{ background: color }} />;

export default function CardDetail({ card }) {
  const [current, setCurrent] = useState(card);
  useEffect(() => setCurrent(card), [card]);

  // Every load below is quiet: a part that fails to load is left out.
  const oracleId = card?.oracle_id;
  const byOracle = oracleId ? [oracleId] : null;
  const printings = asList(useCommandValue(getPrintings, byOracle, { initial: [], quiet: true }).value);
  const related = asList(useCommandValue(relatedCards, byOracle, { initial: [], quiet: true }).value);

  const printingId = current?.scryfall_id;
  const byPrinting = printingId ? [printingId] : null;
  const history = useCommandValue(priceHistoryFor, byPrinting, { initial: [] });
  // The extra fields stay from the previous printing until the next arrive.
  const full = useCommandValue(getCard, byPrinting, { keep: true, quiet: true }).value;
  const extra = full ?? {};

  const rulingsCall = useCommand(cardRulings, { quiet: true });
  const [rulings, setRulings] = useState(null); // null: not loaded
  useEffect(() => setRulings(null), [oracleId]);

  const game = extra.game || "mtg";
  const isMagic = game === "mtg";
  const attrs = parseJsonObject(extra.attributes);
  const trend = priceTrend(asList(history.value));
  const historyFailed = history.error !== null;
  const rulingsLoading = rulingsCall.loading;

  const showRulings = async () => {
    const outcome = await rulingsCall.run(printingId);
    if (outcome.ok) setRulings(asList(outcome.value));
    else if (outcome.error) setRulings([]);
  };

  const openShop = openLink;
  const legalities = parseLegalities(current?.legalities).filter(([f]) => LEGALITY_FORMATS.includes(f));

  return (
    <div className="grid gap-6 md:grid-cols-[240px_1fr]" data-testid="card-detail">
      <div className="flex flex-col gap-3">
        <div data-preview-avoid>
          <CardImage card={current} size="normal" preview={false} />
        </div>
        <div className="space-y-1 text-sm">
          <div className="flex justify-between"><span className="text-muted">Non-foil</span><span>{money(current?.usd)}</span></div>
          <div className="flex justify-between"><span className="text-muted">Foil</span><span>{money(current?.usd_foil)}</span></div>
        </div>
        {trend.change !== null ? (
          <div data-testid="price-trend">
            <div className="flex items-center justify-between text-xs">
              <span className="uppercase tracking-wider text-muted">Price trend (USD)</span>
              <span className={trend.change >= 0 ? "text-green-400" : "text-red-400"}>{formatChange(trend.change)}</span>
            </div>
            <LineChart points={trend.points} height={120} format={usd} />
          </div>
        ) : (
          historyFailed && <div className="text-xs text-faint" data-testid="price-trend-unavailable">Price history unavailable.</div>
        )}
        <div className="grid grid-cols-2 gap-2" data-testid="shops">
          <button className={SHOP_BUTTON} title="Search this card on TCGplayer" onClick={() => openShop(tcgplayerSearchUrl(game, current?.name ?? ""))}>
            Buy · TCGplayer
          </button>
          <button className={SHOP_BUTTON} title="Search this card on Cardmarket" onClick={() => openShop(cardmarketSearchUrl(game, current?.name ?? ""))}>
            Cardmarket
          </button>
        </div>
        {printings.length > 1 && (
          <PrintingsStrip count={printings.length}>
              {printings.map((p) => {
                const on = p.scryfall_id === current?.scryfall_id;
                return (
                  <button
                    key={p.scryfall_id}
                    title={`${p.set_name ?? p.set_code} #${p.collector_number}`}
                    className={`w-16 shrink-0 rounded-[4.5%] transition-opacity ${on ? "ring-accent" : "opacity-60 hover:opacity-100"}`}
                    onClick={() => setCurrent(p)}
                  >
                    <CardImage card={p} size="small" preview={false} />
                  </button>
                );
              })}
          </PrintingsStrip>
        )}
      </div>

      <div className="selectable min-w-0 space-y-4">
        <div className="flex flex-wrap items-center gap-2">
          {isMagic && <ManaCost cost={current?.mana_cost} />}
          {game === "lorcana" && <span className="chip" title="Ink cost">◈ {current?.cmc}</span>}
          {current?.rarity && <span className={`text-xs capitalize ${rarityClass(current.rarity)}`}>{current.rarity}</span>}
          <Badge>{current?.set_name ?? current?.set_code}</Badge>
          {current?.collector_number && <Badge>#{current.collector_number}</Badge>}
        </div>
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <span>{current?.type_line}</span>
          {isMagic && extra.power != null && extra.toughness != null && <span className="chip">{extra.power}/{extra.toughness}</span>}
          {extra.loyalty != null && <span className="chip">✦ {extra.loyalty}</span>}
        </div>

        {game === "lorcana" && <LorcanaPanel attrs={attrs} />}
        {game === "pokemon" && <PokemonPanel attrs={attrs} />}
        {game === "yugioh" && <YugiohPanel attrs={attrs} />}

        {current?.oracle_text && <p className="whitespace-pre-line text-sm leading-relaxed">{current.oracle_text}</p>}

        {isMagic && related.length > 0 && (
          <div>
            <div className="mb-1 text-xs uppercase tracking-wider text-muted">Related cards</div>
            <div className="flex flex-wrap gap-1.5">
              {related.map((r, i) => (
                <span key={i} className="chip" title={r.type_line ?? undefined} data-card-image={r.image_small ?? undefined}>
                  {r.name} · {String(r.component ?? "").replace(/_/g, " ")}
                </span>
              ))}
            </div>
          </div>
        )}

        {isMagic && (
          <div data-testid="rulings">
            {rulings === null ? (
              <button className="text-sm text-ember hover:underline disabled:opacity-60" disabled={rulingsLoading} onClick={showRulings}>
                {rulingsLoading ? "Loading rulings…" : "Show rulings"}
              </button>
            ) : rulings.length === 0 ? (
              <div className="text-sm text-muted">No rulings found (or offline).</div>
            ) : (
              <div>
                <div className="mb-1 text-xs uppercase tracking-wider text-muted">Rulings ({rulings.length})</div>
                <ul className="space-y-1.5 text-sm">
                  {rulings.map((r, i) => (
                    <li key={i}>
                      {r.published_at && <span className="mr-2 text-faint">{r.published_at}</span>}
                      {r.comment}
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </div>
        )}

        {legalities.length > 0 && (
          <div className="flex flex-wrap gap-1.5" data-testid="legalities">
            {legalities.map(([format, legality]) => {
              const [tone, suffix] = LEGALITY_LOOK[legality] ?? ["default", ""];
              return (
                <Badge key={format} tone={tone}>
                  {/* One box for the whole label: as separate flex items the suffix would lose its blank. */}
                  <span>
                    <span className="capitalize">{format}</span>
                    {suffix}
                  </span>
                </Badge>
              );
            })}
          </div>
        )}

        {current && (
          <CardActions
            card={current}
            deckPicker={(quantity, onAdded) => <AddToDeck card={current} game={game} quantity={quantity} onAdded={onAdded} />}
          />
        )}

      </div>
    </div>
  );
}

function LorcanaPanel({ attrs }) {
  const inks = Array.isArray(attrs.inks) ? attrs.inks : attrs.ink ? [attrs.ink] : [];
  const stats = /** @type {[key: string, icon: React.ReactNode, tip: string][]} */ ([
    ["strength", <Swords key="s" size={13} />, "Strength"],
    ["willpower", <Shield key="w" size={13} />, "Willpower"],
    ["lore", "◆", "Lore"],
    ["move_cost", "Move", "Move cost"],
  ]).filter(([k]) => attrs[k] != null);
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm">
      {inks.map((ink) => (
        <span key={ink} className="chip"><Dot color={colorOf("lorcana", ink)} /> {ink}</span>
      ))}
      {attrs.inkwell === true && <span className="chip" title="Can be put into the inkwell for ink">◈ Inkwell</span>}
      {attrs.inkwell === false && <span className="chip" title="Cannot be inked">Non-inkable</span>}
      {stats.map(([k, icon, tip]) => (
        <span key={k} className="chip" title={tip}>{icon} {String(attrs[k])}</span>
      ))}
      {Array.isArray(attrs.classifications) && <span className="text-muted">{attrs.classifications.join(" · ")}</span>}
    </div>
  );
}

function PokemonPanel({ attrs }) {
  const types = Array.isArray(attrs.types) ? attrs.types : [];
  const weaknesses = Array.isArray(attrs.weaknesses) ? attrs.weaknesses : [];
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm">
      {attrs.hp != null && attrs.hp !== "" && <span className="chip" title="Hit points">HP {String(attrs.hp)}</span>}
      {types.map((t) => (
        <span key={t} className="chip"><Dot color={colorOf("pokemon", t)} /> {t}</span>
      ))}
      {Array.isArray(attrs.retreat_cost) && <span className="chip" title="Retreat cost">Retreat {attrs.retreat_cost.length}</span>}
      {attrs.evolves_from && <span className="text-muted">Evolves from {attrs.evolves_from}</span>}
      {weaknesses.length > 0 && (
        <span className="text-muted">Weakness: {weaknesses.map((w) => `${w?.type} ${w?.value}`).join(", ")}</span>
      )}
    </div>
  );
}

function YugiohPanel({ attrs }) {
  const ban = attrs.banlist_info?.ban_tcg;
  const line = [attrs.race, attrs.archetype ? `${attrs.archetype} archetype` : null].filter(Boolean).join(" · ");
  return (
    <div className="space-y-1.5 text-sm">
      <div className="flex flex-wrap items-center gap-2">
        {attrs.attribute && <span className="chip"><Dot color={colorOf("yugioh", attrs.attribute)} /> {attrs.attribute}</span>}
        {attrs.level != null && <span className="chip" title="Level / Rank">★ {String(attrs.level)}</span>}
        {attrs.linkval != null && <span className="chip" title="Link rating">LINK-{String(attrs.linkval)}</span>}
        {attrs.atk != null && <span className="chip">ATK {String(attrs.atk)}</span>}
        {attrs.def != null && <span className="chip">DEF {String(attrs.def)}</span>}
        {ban && <span className="chip bg-red-500/15 text-red-300">{String(ban)}</span>}
      </div>
      {line && <div className="text-muted">{line}</div>}
    </div>
  );
}

// The printings in a row that scrolls sideways. While more lie beyond an edge, that edge fades and
// the heading says how to reach them.
function PrintingsStrip({ count: total, children }) {
  const strip = useRef(null);
  const [more, setMore] = useState({ left: false, right: false });
  const measure = useCallback(() => {
    const el = strip.current;
    if (!el) return;
    const next = { left: el.scrollLeft > 1, right: el.scrollLeft + el.clientWidth < el.scrollWidth - 1 };
    setMore((old) => (old.left === next.left && old.right === next.right ? old : next));
  }, []);
  useEffect(() => {
    measure();
    const observer = new ResizeObserver(measure);
    if (strip.current) observer.observe(strip.current);
    return () => observer.disconnect();
  }, [measure, total]);
  const scrollBy = (dir) => strip.current?.scrollBy({ left: dir * 200, behavior: "smooth" });
  return (
    <div>
      <div className="mb-1 flex items-center justify-between text-xs text-muted">
        <span>Printings ({count(total)})</span>
        {(more.left || more.right) && (
          <span className="flex items-center gap-1" data-testid="printings-scroll">
            <button className="rounded px-1 hover:bg-hover disabled:opacity-30" aria-label="Earlier printings" disabled={!more.left} onClick={() => scrollBy(-1)}>‹</button>
            <span className="text-faint">scroll for more</span>
            <button className="rounded px-1 hover:bg-hover disabled:opacity-30" aria-label="More printings" disabled={!more.right} onClick={() => scrollBy(1)}>›</button>
          </span>
        )}
      </div>
      <div className="relative">
        <div ref={strip} onScroll={measure} className="thin-scroll flex gap-2 overflow-x-auto p-0.5 pb-1.5" data-testid="printings">
          {children}
        </div>
        {more.left && <div className="pointer-events-none absolute inset-y-0 left-0 w-6 bg-gradient-to-r from-panel to-transparent" />}
        {more.right && <div className="pointer-events-none absolute inset-y-0 right-0 w-8 bg-gradient-to-l from-panel to-transparent" />}
      </div>
    </div>
  );
}
