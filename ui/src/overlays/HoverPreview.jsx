import { useEffect, useRef, useState } from "react";
import { CardPlaceholder } from "../features/catalog/components/CardImage.jsx";
import { PLACEHOLDER } from "../features/catalog/components/imageAddress.js";
import { pictureAddress } from "../features/catalog/components/pictureAddress.js";
import { previewPlace } from "./previewPlace.js";

const W = 366, H = 512;

// Follows any element carrying data-card-image (a picture's address) or data-card-id (a printing,
// with its web address in data-card-image and its name in data-card-name) and shows its picture
// large. A printing's picture comes from the image cache where it has one, so it shows offline; a
// picture that loads from nowhere becomes the page's placeholder, never a broken frame. It never
// covers an element marked data-preview-avoid (a card detail's own picture), and a press of a key
// or a button ends it: what the press opens shows instead.
export default function HoverPreview() {
  const [shown, setShown] = useState(null);
  const [pos, setPos] = useState({ left: 0, top: 0 });
  const current = useRef(null);

  useEffect(() => {
    const hide = () => {
      current.current = null;
      setShown(null);
    };
    const onMove = (e) => {
      const el = e.target instanceof Element ? e.target.closest("[data-card-image], [data-card-id]") : null;
      const value = el?.getAttribute("data-card-image") || "";
      const id = el?.getAttribute("data-card-id") || "";
      if (!value && !id) return hide();
      const key = `${id}|${value}`;
      if (key !== current.current) {
        current.current = key;
        const name = el.getAttribute("data-card-name") || "";
        if (!id) {
          setShown({ key, src: value, name });
        } else {
          setShown(null);
          pictureAddress({ scryfall_id: id, image_normal: value || null, image_small: null }, "normal").then((src) => {
            if (current.current === key) setShown({ key, src, name });
          });
        }
      }
      const avoid = [...document.querySelectorAll("[data-preview-avoid]")].map((a) => a.getBoundingClientRect());
      const place = previewPlace({ x: e.clientX, y: e.clientY }, { width: W, height: H }, { width: window.innerWidth, height: window.innerHeight }, avoid);
      if (!place) return hide();
      setPos(place);
    };
    document.addEventListener("pointermove", onMove);
    document.addEventListener("pointerdown", hide, true);
    document.addEventListener("keydown", hide, true);
    document.documentElement.addEventListener("pointerleave", hide);
    window.addEventListener("blur", hide);
    document.addEventListener("scroll", hide, true);
    return () => {
      document.removeEventListener("pointermove", onMove);
      document.removeEventListener("pointerdown", hide, true);
      document.removeEventListener("keydown", hide, true);
      document.documentElement.removeEventListener("pointerleave", hide);
      window.removeEventListener("blur", hide);
      document.removeEventListener("scroll", hide, true);
    };
  }, []);

  if (!shown) return null;
  const style = { width: W, height: H, left: pos.left, top: pos.top };
  if (shown.src === PLACEHOLDER || shown.failed) {
    return (
      <div aria-hidden="true" data-testid="hover-preview" className="pointer-events-none fixed z-[90] shadow-2xl" style={style}>
        <CardPlaceholder card={{ name: shown.name }} className="h-full" />
      </div>
    );
  }
  return (
    <img
      key={shown.src}
      src={shown.src}
      alt=""
      aria-hidden="true"
      data-testid="hover-preview"
      onError={() => setShown((s) => (s && s.key === shown.key ? { ...s, failed: true } : s))}
      className="pointer-events-none fixed z-[90] rounded-[18px] shadow-2xl"
      style={style}
    />
  );
}
