import { pageInfo } from "../search.js";

// "← Prev", "Page n / m", "Next →" when the results fill more than one page.
export default function Pager({ offset, total, onGo }) {
  const pager = pageInfo(offset, total);
  if (!pager.showPager) return null;
  return (
    <div className="mt-6 flex items-center justify-center gap-3 text-sm" data-testid="pager">
      <button className="btn-ghost" disabled={!pager.hasPrev} onClick={() => onGo(pager.prevOffset)}>← Prev</button>
      <span className="text-muted">Page {pager.page} / {pager.pages}</span>
      <button className="btn-ghost" disabled={!pager.hasNext} onClick={() => onGo(pager.nextOffset)}>Next →</button>
    </div>
  );
}
