// The Collection page's four optional panels, each behind a header toggle. A
// panel exists only while its toggle is on: showing it loads fresh data,
// hiding it drops its state (and the sealed panel's progress listener).
//
//   const [open, setOpen] = useState(NO_PANELS);
//   <PanelToggles open={open} onChange={setOpen} />   in the page header
//   <CollectionPanels open={open} />                   below the tiles
import InsightsPanel from "./InsightsPanel.jsx";
import SealedPanel from "./SealedPanel.jsx";
import SetCompletionPanel from "./SetCompletionPanel.jsx";
import TradeBinderPanel from "./TradeBinderPanel.jsx";

// In the order the panels show.
export const PANELS = [
  { key: "insights", show: "Insights", hide: "Hide insights", Panel: InsightsPanel },
  { key: "sets", show: "Sets", hide: "Hide sets", Panel: SetCompletionPanel },
  { key: "sealed", show: "Sealed", hide: "Hide sealed", Panel: SealedPanel },
  { key: "trade", show: "Trade", hide: "Hide trade", Panel: TradeBinderPanel },
];

export const NO_PANELS = Object.freeze({ insights: false, sets: false, sealed: false, trade: false });

export function PanelToggles({ open, onChange }) {
  return (
    <div className="flex overflow-hidden rounded-lg border border-line text-xs" role="group" aria-label="Panels">
      {PANELS.map(({ key, show, hide }) => (
        <button
          key={key}
          className={`whitespace-nowrap border-l border-line px-3 py-1.5 first:border-l-0 ${
            open[key] ? "bg-raised font-medium text-accent" : "text-muted hover:bg-hover hover:text-ink"
          }`}
          aria-pressed={open[key]}
          onClick={() => onChange({ ...open, [key]: !open[key] })}
        >
          {open[key] ? hide : show}
        </button>
      ))}
    </div>
  );
}

export default function CollectionPanels({ open }) {
  return (
    <>
      {PANELS.filter(({ key }) => open[key]).map(({ key, Panel }) => (
        <Panel key={key} />
      ))}
    </>
  );
}
