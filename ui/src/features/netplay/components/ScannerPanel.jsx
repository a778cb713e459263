// @ts-check
import { count, counted } from "../../../lib/format.js";
import { MIN_CONTRAST, MIN_SHARPNESS } from "../../scanner/text.js";
import { confirmingText, lastReadText } from "../remotePlay.js";

// The camera scanner of a connected table (`scanner`, from useTableScanner): the auto-add and diagnostics
// boxes, and while it scans, what it last read or is confirming, how the deck's pictures are matched, and
// what it sees.
export default function ScannerPanel({ scanner, deckId, index }) {
  const { autoAdd, setAutoAdd, showDiag, setShowDiag, scanning, scan, pending } = scanner;
  return (
    <section className="panel space-y-1.5 px-3 py-2 text-sm">
      <div className="flex flex-wrap items-center gap-3">
        <label className="flex items-center gap-1.5">
          <input type="checkbox" checked={autoAdd} onChange={(e) => setAutoAdd(e.target.checked)} />
          Auto-add cards from the camera to my battlefield <span className="text-faint">(a card turned sideways is added tapped)</span>
        </label>
        {scanning && (
          <span className="chip">
            <span className="h-2 w-2 animate-pulse rounded-full bg-green-400" /> scanning
          </span>
        )}
        <label className="ml-auto flex items-center gap-1.5 text-muted">
          <input type="checkbox" checked={showDiag} onChange={(e) => setShowDiag(e.target.checked)} /> Show what the scanner sees
        </label>
      </div>
      {scanning && (
        <>
          <p className="text-xs" data-testid="scanner-status">
            {scan.error
              ? `Scanner engine error: ${scan.error}`
              : pending.count > 0
                ? confirmingText(pending)
                : scan.result
                  ? lastReadText(scan.result)
                  : "Last read: — · 0 matches"}
          </p>
          <PictureIndexLine deckId={deckId} index={index} />
          {showDiag && <ScanDiagnostics diag={scan.result?.diag} />}
        </>
      )}
    </section>
  );
}

function PictureIndexLine({ deckId, index }) {
  if (deckId == null) {
    return (
      <p className="text-xs text-muted">
        No deck selected — picture matching is off, so cards are being recognized by reading their names. Pick a deck above to turn it on.{" "}
        <span className="text-faint">(The deck list only shows decks for the game selected in the sidebar.)</span>
      </p>
    );
  }
  if (index.building) return <p className="text-xs text-muted">preparing card recognition… {index.done}/{index.total}</p>;
  if (!index.ready) return null;
  if (index.error) return <p className="text-xs text-amber-400">picture matching unavailable ({index.error}) — falling back to reading card names</p>;
  const missing = index.missing.length;
  return (
    <p className="text-xs text-muted" data-testid="picture-index">
      recognizing against {count(index.total - missing)} of {counted(index.total, "card")} in this deck
      {index.printings > index.total && ` (${index.printings} printings, so the copy you own is recognized whichever version it is)`}
      {missing > 0 && (
        <span className="text-amber-400" title={index.missing.join("\n")}> — {missing} have no image cached and won't be recognized (hover to list)</span>
      )}
    </p>
  );
}

const stripTone = (h) => (h >= 28 ? "text-green-400" : h >= 16 ? "text-amber-400" : "text-red-400");

function ScanDiagnostics({ diag }) {
  if (!diag) return <div className="text-xs text-faint">waiting…</div>;
  const stripHeight = Number(String(diag.bandPx ?? "0×0").split("×")[1]) || 0;
  const hash = diag.hash;
  const turn = hash && hash.orient !== 0 ? (Math.abs(hash.orient) === 180 ? "upside down" : "sideways") : null;
  return (
    <div className="flex flex-wrap gap-3 rounded-lg border border-line bg-raised/50 p-2 text-xs" data-testid="scan-diag">
      <div className="w-44 shrink-0">
        {diag.overview ? <img src={diag.overview} alt="" className="w-full rounded" /> : <span className="text-faint">waiting…</span>}
        <div className="mt-1 text-[10px]"><span className="text-green-400">card found</span> · <span className="text-amber-400">strip read</span></div>
      </div>
      {diag.hashCrop && (
        <div className="w-20 shrink-0">
          <img src={diag.hashCrop} alt="" className="w-full rounded" />
          <div className="mt-1 text-[10px] text-faint">what gets matched</div>
        </div>
      )}
      <div className="w-40 shrink-0">{diag.crop ? <img src={diag.crop} alt="" className="w-full rounded" /> : <span className="text-faint">waiting…</span>}</div>
      <div className="min-w-[12rem] flex-1 space-y-0.5">
        <div>contrast {diag.contrast} <span className="text-faint">(needs ≥{MIN_CONTRAST})</span> · sharpness {diag.sharpness} <span className="text-faint">(needs ≥{MIN_SHARPNESS})</span></div>
        <div>{diag.skipped ? <span className="text-amber-400">skipped: {diag.skipped}</span> : "reached the recognizer"}</div>
        <div>{diag.detected ? <span className="text-green-400">card located in frame</span> : <span className="text-amber-400">no card found — using the guide</span>}</div>
        {diag.cardPx && <div>card {diag.cardPx}px{diag.tilt != null && ` · tilt ${diag.tilt}°`}</div>}
        {hash && (
          <div>
            {hash.rejected ? (
              <>
                no picture match — closest “{hash.name}” at {hash.distance}/256, wins by {hash.margin}
                {turn && ` · card is ${turn} to the camera`}
                {hash.rejected === "distance" ? " (needs ≤88)" : " (needs ≥14)"}
              </>
            ) : (
              <>matched by picture · {hash.distance}/256 off{turn && ` · card is ${turn} to the camera`}</>
            )}
          </div>
        )}
        {diag.bandPx && (
          <div
            className={stripTone(stripHeight)}
            title="Height of the name strip before upscaling. Below ~16px there aren't enough pixels in the letters to recognise, however much we enlarge it — move the camera closer."
          >
            name strip {diag.bandPx}px <span className="text-faint">(wants ≥28 tall)</span>
          </div>
        )}
        {diag.wholeCard && <div>name strip missed — read the whole card</div>}
      </div>
    </div>
  );
}
