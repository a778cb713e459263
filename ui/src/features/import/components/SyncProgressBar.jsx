import { progressView } from "../progress.js";

// The phase, count or percentage and bar of the last "sync://progress"
// payload; `compact` is the one-row form of a catalogue row.
export default function SyncProgressBar({ progress, compact = false, testId }) {
  const view = progressView(progress);
  return (
    <div className={compact ? "w-64" : "mt-6"} data-testid={testId}>
      <div className={`flex justify-between ${compact ? "text-xs" : "text-sm"}`}>
        <span>{view.phase}</span>
        <span className="text-muted">{view.right}</span>
      </div>
      <div className={`${compact ? "mt-1 h-1.5" : "mt-2 h-2"} overflow-hidden rounded-full bg-raised`}>
        <div
          role="progressbar"
          aria-valuenow={view.width}
          className="h-full rounded-full transition-all"
          style={{ width: `${view.width}%`, backgroundImage: "var(--flame)" }}
        />
      </div>
      {!compact && <div className="mt-2 text-xs text-muted">{view.message}</div>}
    </div>
  );
}
