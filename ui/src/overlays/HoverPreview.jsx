import { useEffect, useRef, useState } from "react";

const W = 366, H = 512;

// Follows any element carrying data-card-image and shows its picture large.
export default function HoverPreview() {
  const [src, setSrc] = useState(null);
  const [pos, setPos] = useState({ left: 0, top: 0 });
  const current = useRef(null);

  useEffect(() => {
    const hide = () => {
      current.current = null;
      setSrc(null);
    };
    const onMove = (e) => {
      const el = e.target instanceof Element ? e.target.closest("[data-card-image]") : null;
      const value = el?.getAttribute("data-card-image");
      if (!value) return hide();
      if (value !== current.current) {
        current.current = value;
        setSrc(value);
      }
      let left = e.clientX + 24;
      if (left + W + 12 > window.innerWidth) left = e.clientX - 24 - W;
      const top = Math.min(Math.max(e.clientY - 256, 12), window.innerHeight - H - 12);
      setPos({ left, top });
    };
    document.addEventListener("pointermove", onMove);
    document.documentElement.addEventListener("pointerleave", hide);
    window.addEventListener("blur", hide);
    document.addEventListener("scroll", hide, true);
    return () => {
      document.removeEventListener("pointermove", onMove);
      document.documentElement.removeEventListener("pointerleave", hide);
      window.removeEventListener("blur", hide);
      document.removeEventListener("scroll", hide, true);
    };
  }, []);

  if (!src) return null;
  return (
    <img
      src={src}
      alt=""
      aria-hidden="true"
      data-testid="hover-preview"
      className="pointer-events-none fixed z-[90] rounded-[18px] shadow-2xl"
      style={{ width: W, height: H, left: pos.left, top: pos.top }}
    />
  );
}
