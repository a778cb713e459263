import { ProgressBar } from "../../../components/ui.jsx";
import { progressPercent, progressView } from "../progress.js";

const FLAME = { backgroundImage: "var(--flame)" };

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
      <ProgressBar
        percent={view.width}
        label={view.phase}
        indeterminate={progressPercent(progress) === null}
        valueText={view.right}
        className={compact ? "mt-1 h-1.5" : "mt-2 h-2"}
        fillClassName="transition-all"
        fillStyle={FLAME}
      />
      {!compact && <div className="mt-2 text-xs text-muted">{view.message}</div>}
    </div>
  );
}
