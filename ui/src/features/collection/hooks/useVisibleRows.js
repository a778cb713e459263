import { useCallback, useEffect, useLayoutEffect, useState } from "react";
import { visibleRows } from "../collection.js";

// The nearest ancestor that scrolls vertically (the page body), else the window.
function scrollParent(node) {
  for (let el = node?.parentElement; el; el = el.parentElement) {
    const { overflowY } = getComputedStyle(el);
    if (overflowY === "auto" || overflowY === "scroll") return el;
  }
  return null;
}

// Which of `count` rows of `rowHeight` pixels, starting at the top of the
// element `ref` (after `offset` pixels of header), are on screen in the page's
// scroller: {start, end}. Follows scrolling, resizing and new counts, at most
// once per frame.
export function useVisibleRows(ref, count, rowHeight, { offset = 0, overscan = 8 } = {}) {
  const [range, setRange] = useState(() => ({ start: 0, end: Math.min(count, 40) }));

  const measure = useCallback(() => {
    const node = ref.current;
    if (!node) return;
    const parent = scrollParent(node);
    const viewTop = parent ? parent.getBoundingClientRect().top : 0;
    const height = parent ? parent.clientHeight : window.innerHeight;
    const top = viewTop - (node.getBoundingClientRect().top + offset);
    const next = visibleRows({ top, height, rowHeight, count, overscan });
    setRange((old) => (old.start === next.start && old.end === next.end ? old : next));
  }, [ref, count, rowHeight, offset, overscan]);

  useLayoutEffect(measure, [measure]);

  useEffect(() => {
    const node = ref.current;
    const parent = scrollParent(node) ?? window;
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        measure();
      });
    };
    parent.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      cancelAnimationFrame(frame);
      parent.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
    };
  }, [ref, measure]);

  return range;
}
