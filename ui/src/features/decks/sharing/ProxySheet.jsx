import { proxyCopies, proxyCopiesWanted } from "./deckList.js";
import CardImage from "../../catalog/components/CardImage.jsx";
import { count, counted } from "../../../lib/format.js";
import { useRef } from "react";
import { useDialogFocus } from "../../../components/ui.jsx";
import { useShortcut } from "../../../shell/keyboard.js";

// The sheet is paper whatever the window's look: the palette roles the shared picture's placeholder
// (and its loading state) paint with are set to ink on white here, so a card without a picture prints
// as a readable outline with its name, cost and type instead of dark text on a dark card.
const PAPER_PALETTE = {
  "--c-panel": "255 255 255",
  "--c-raised": "246 246 246",
  "--c-border": "120 120 120",
  "--c-text": "0 0 0",
  "--c-muted": "64 64 64",
  "--c-faint": "90 90 90",
};

// A full-window sheet of actual-size proxies (2.5 × 3.5 inches) of the main
// deck, one per copy. Printing shows the sheet alone.
export default function ProxySheet({ detail, onClose }) {
  const copies = proxyCopies(detail.entries);
  const wanted = proxyCopiesWanted(detail.entries);
  useShortcut("close", () => onClose());
  // The sheet holds the keyboard: nothing of the editor under it takes the focus or opens.
  const layer = useRef(null);
  const keepFocus = useDialogFocus(true, layer);
  return (
    <div
      ref={layer}
      role="dialog"
      aria-modal="true"
      aria-label="Proxies"
      tabIndex={-1}
      onKeyDown={keepFocus}
      className="fixed inset-0 z-[60] overflow-y-auto bg-white text-black outline-none print:static print:overflow-visible"
      style={PAPER_PALETTE}
      data-testid="proxy-layer"
    >
      <div className="no-print sticky top-0 z-10 flex items-center gap-3 border-b border-gray-200 bg-white px-6 py-3 shadow-sm">
        <button className="rounded-md bg-black px-3 py-1.5 text-sm font-medium text-white hover:bg-gray-800" onClick={() => window.print()}>
          Print
        </button>
        <button className="rounded-md border border-gray-300 px-3 py-1.5 text-sm hover:bg-gray-100" onClick={onClose}>
          Close
        </button>
        <span className="text-sm font-medium">{counted(copies.length, "proxy", "proxies")} · {detail.deck.name}</span>
        <span className="text-xs text-gray-500">Cards print at actual size (2.5″ × 3.5″).</span>
        {wanted > copies.length && (
          <span className="text-xs font-medium text-gray-700" data-testid="proxy-cut">
            The sheet holds the first {counted(copies.length, "copy", "copies")} of {count(wanted)}.
          </span>
        )}
      </div>
      {copies.length === 0 ? (
        <p className="p-10 text-center text-gray-600">Nothing to print — add cards to the mainboard first.</p>
      ) : (
        <div className="proxy-sheet flex flex-wrap content-start gap-0 p-4 print:p-0" data-testid="proxy-sheet">
          {copies.map((c) => (
            <div
              key={c.key}
              data-testid="proxy"
              className="flex items-center justify-center overflow-hidden print:border print:border-gray-300"
              style={{ width: "2.5in", height: "3.5in", breakInside: "avoid", pageBreakInside: "avoid" }}
            >
              {/* The shared picture: the cached file, else the card's address, else its text placeholder. */}
              <CardImage card={c.card} size="normal" preview={false} className="h-full !rounded-none" />
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
