// Marks a run against a test data folder so it is never mistaken for the
// user's real collection.
export default function StagingBanner({ status }) {
  if (!status?.staging) return null;
  const dir = status.data_dir ?? "";
  const short = dir.length > 48 ? "…" + dir.slice(-47) : dir;
  return (
    <div data-testid="staging-banner" className="sticky top-0 z-40 flex items-center justify-between gap-4 bg-amber-500/90 px-4 py-1.5 text-xs font-semibold text-black">
      <span>TEST ENVIRONMENT — not your real collection</span>
      <span className="truncate font-mono font-normal" title={dir}>{short}</span>
    </div>
  );
}
