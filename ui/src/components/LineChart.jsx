import { useEffect, useId, useRef, useState } from "react";
import { CHART_WIDTH, chartGeometry } from "../lib/chart.js";

const twoDecimals = (v) => v.toFixed(2);
// About the width of one axis character at the labels' 10 px size.
const LABEL_CHAR = 6.2;

// The picture's name: its first and last points, for who cannot see the line.
const summary = (points, format) => {
  const [first, last] = [points[0], points[points.length - 1]];
  return points.length === 1
    ? `${first.label}: ${format(first.value)}`
    : `From ${format(first.value)} (${first.label}) to ${format(last.value)} (${last.label}), ${points.length} points`;
};

// The chart is drawn at the width it is shown at (one unit a pixel), so its
// labels keep their shape; the left margin fits the longest axis label.
export default function LineChart({ points, height = 200, color = "#ff7a45", format = twoDecimals }) {
  const gradientId = useId();
  const box = useRef(null);
  const [width, setWidth] = useState(CHART_WIDTH);
  useEffect(() => {
    const el = box.current;
    if (!el) return undefined;
    const measure = () => el.clientWidth > 0 && setWidth(el.clientWidth);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const first = chartGeometry(points, height, { width });
  const longest = first ? Math.max(...first.grid.map((line) => String(format(line.value)).length)) : 0;
  const g = first && chartGeometry(points, height, { width, left: Math.max(56, Math.ceil(16 + longest * LABEL_CHAR)) });
  if (!g) return <div ref={box} className="py-6 text-center text-sm text-muted">No data yet.</div>;
  const path = g.xy.map((p, i) => `${i === 0 ? "M" : "L"}${p.x},${p.y}`).join(" ");
  const area = `${path} L${g.xy[g.xy.length - 1].x},${g.bottom} L${g.xy[0].x},${g.bottom} Z`;
  const start = g.xy[0];
  const last = g.xy[g.xy.length - 1];
  return (
    <div ref={box} className="w-full">
    <svg viewBox={`0 0 ${width} ${height}`} width="100%" height={height} role="img" aria-label={summary(points, format)}>
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor={color} stopOpacity="0.28" />
          <stop offset="1" stopColor={color} stopOpacity="0" />
        </linearGradient>
      </defs>
      {g.grid.map((line, k) => (
        <g key={k}>
          <line x1={g.left} x2={g.right} y1={line.y} y2={line.y} stroke="rgb(var(--c-border))" strokeWidth="1" />
          <text x={g.left - 8} y={line.y + 3} textAnchor="end" fontSize="10" fill="rgb(var(--c-faint))">
            {format(line.value)}
          </text>
        </g>
      ))}
      {g.xy.length >= 2 && (
        <>
          <path d={area} fill={`url(#${gradientId})`} />
          <path d={path} fill="none" stroke={color} strokeWidth="2" strokeLinejoin="round" strokeLinecap="round" />
        </>
      )}
      {g.xy.map((p, i) => (
        <circle key={i} cx={p.x} cy={p.y} r="3" fill={color} />
      ))}
      <text x={g.left} y={height - 8} fontSize="10" fill="rgb(var(--c-faint))">{start.label}</text>
      {g.xy.length >= 2 && (
        <text x={g.right} y={height - 8} fontSize="10" textAnchor="end" fill="rgb(var(--c-faint))">{last.label}</text>
      )}
    </svg>
    </div>
  );
}
