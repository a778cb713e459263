// @ts-check
import { useCommandValue } from "../../../bridge/useCommand.js";
import { collectionInsights } from "../commands.js";
import { count, money } from "../../../lib/format.js";
import { MAGIC_COLORS } from "../../../lib/games.js";
import { Panel, Spinner } from "../../../components/ui.jsx";
import { barRows } from "./panelMath.js";

// The insights value each copy as the Estimated Value tile does; the table's column is the full price.
const ADJUSTED = <span className="text-[11px] text-faint" title="Each copy at its price for its condition">condition-adjusted</span>;

const COLOR_SWATCHES = {
  White: MAGIC_COLORS.W.hex,
  Blue: MAGIC_COLORS.U.hex,
  Black: MAGIC_COLORS.B.hex,
  Red: MAGIC_COLORS.R.hex,
  Green: MAGIC_COLORS.G.hex,
  Multicolor: "#d4af37",
  Colorless: "#9ca3af",
  Lands: "#8b5a2b",
};
const RARITY_SWATCHES = {
  common: "#9ca3af",
  uncommon: "#c0c7d1",
  rare: "#d4af37",
  mythic: "#f97316",
  special: "#a855f7",
  bonus: "#a855f7",
};
const TYPE_SWATCH = "#3b82f6";
const OTHER_RARITY = "#3b82f6";

const capitalised = (text) => (text ? text[0].toUpperCase() + text.slice(1) : text);

// Value by colour, type and rarity, and the most valuable entries of the
// collection. Loaded when shown.
export default function InsightsPanel() {
  const insights = useCommandValue(collectionInsights, [12], { quiet: true });
  const data = insights.value;
  if (insights.error) {
    return (
      <Panel title="Insights">
        <p className="text-sm text-red-400" role="alert">{insights.error}</p>
      </Panel>
    );
  }
  if (!data) {
    return (
      <Panel title="Insights">
        <Spinner label="Crunching insights…" />
      </Panel>
    );
  }
  if (data.by_color.length === 0 && data.top_cards.length === 0) {
    return (
      <Panel title="Insights">
        <p className="text-sm text-muted">Add cards to your collection to see value breakdowns.</p>
      </Panel>
    );
  }
  return (
    // Two columns only where a row of the top cards keeps room for its name beside its five figures.
    <div className="grid gap-5 xl:grid-cols-2" data-testid="insights-panel">
      <Panel title="Value by Color" action={ADJUSTED}>
        <BarRows rows={data.by_color} swatch={(label) => COLOR_SWATCHES[label] ?? "#9ca3af"} />
      </Panel>
      <Panel title="Value by Type" action={ADJUSTED}>
        <BarRows rows={data.by_type} swatch={() => TYPE_SWATCH} />
      </Panel>
      <Panel title="Value by Rarity" action={ADJUSTED}>
        <BarRows
          rows={data.by_rarity}
          swatch={(label) => RARITY_SWATCHES[String(label).toLowerCase()] ?? OTHER_RARITY}
          label={capitalised}
        />
      </Panel>
      <Panel title="Most Valuable Cards" action={ADJUSTED}>
        <TopCards cards={data.top_cards} />
      </Panel>
    </div>
  );
}

function BarRows({ rows, swatch, label = (l) => l }) {
  if (rows.length === 0) return <p className="text-sm text-muted">No data.</p>;
  return (
    <ul className="space-y-2">
      {barRows(rows).map((r) => (
        <li key={r.label} className="grid grid-cols-[12px_110px_1fr_auto_auto] items-center gap-2 text-sm">
          <span className="h-3 w-3 rounded-full border border-black/30" style={{ background: swatch(r.label) }} />
          <span className="truncate" title={label(r.label) || "—"}>{label(r.label) || "—"}</span>
          <span className="h-2 overflow-hidden rounded-full bg-raised">
            <span className="block h-full rounded-full" style={{ width: r.width, background: swatch(r.label) }} />
          </span>
          <span className="w-10 text-right text-xs text-faint">{count(r.count)}</span>
          <span className="w-24 text-right">{money(r.value)}</span>
        </li>
      ))}
    </ul>
  );
}

function TopCards({ cards }) {
  if (cards.length === 0) return <p className="text-sm text-muted">No priced cards yet.</p>;
  return (
    <ul className="divide-y divide-line text-sm">
      {cards.map((c, i) => (
        <li key={`${c.scryfall_id}-${i}`} className="flex items-center gap-2 py-1.5">
          <span className="text-faint">{count(c.quantity)}×</span>
          <span className="min-w-0 flex-1 truncate" title={c.name}>{c.name}</span>
          {/* Fixed columns, so the sets and prices of the rows line up. */}
          <span className="w-11 shrink-0">{c.foil && <span className="chip">Foil</span>}</span>
          <span className="w-10 shrink-0 truncate text-xs uppercase text-faint">{c.set_code}</span>
          <span className="w-20 shrink-0 text-right text-xs tabular-nums text-muted">{money(c.unit_usd)} ea</span>
          <span className="w-20 shrink-0 text-right tabular-nums text-ember">{money(c.total_usd)}</span>
        </li>
      ))}
    </ul>
  );
}
