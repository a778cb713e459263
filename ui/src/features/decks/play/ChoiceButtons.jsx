// A row of buttons of which one is chosen, with an optional label before them.
export default function ChoiceButtons({ label, options, value, onChoose, showLabel = false }) {
  return (
    <div className="flex flex-wrap items-center gap-1.5" role="group" aria-label={label}>
      {showLabel && <span className="mr-1 text-muted">{label}</span>}
      {options.map((o) => (
        <button
          key={o}
          type="button"
          aria-pressed={o === value}
          className={`rounded-md border px-3 py-1.5 capitalize ${o === value ? "border-ember bg-ember/15 text-ink" : "border-line text-muted hover:bg-hover"}`}
          onClick={() => onChoose(o)}
        >
          {o}
        </button>
      ))}
    </div>
  );
}
