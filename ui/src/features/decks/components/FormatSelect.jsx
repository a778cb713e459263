import { capitalise } from "../hooks/useActiveFormats.js";

// A select of format keys shown capitalised; a value outside the list is listed first.
export default function FormatSelect({ value, formats, onChange, label = "Format", title = undefined, className = "input" }) {
  const options = value && !formats.includes(value) ? [value, ...formats] : formats;
  return (
    <select className={className} aria-label={label} title={title} value={value} onChange={(e) => onChange(e.target.value)}>
      {options.map((f) => (
        <option key={f} value={f}>
          {capitalise(f)}
        </option>
      ))}
    </select>
  );
}
