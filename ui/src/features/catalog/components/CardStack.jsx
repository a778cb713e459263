// A vertical pile of overlapping cards; each covered card keeps a strip of
// its top visible and the hovered one shows whole.
export default function CardStack({ children }) {
  const items = Array.isArray(children) ? children : [children];
  return (
    <div className="card-stack">
      {items.map((child, i) => (
        <div key={child?.key ?? i} className="stack-item">
          {child}
        </div>
      ))}
    </div>
  );
}

export { chunk } from "../search.js";
