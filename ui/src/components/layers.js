// @ts-check
// The window's modal layers: every open dialog and full-window sheet, newest last. While one is open,
// everything outside the newest is inert (no focus, no clicks, no menus, out of the accessibility
// tree), so Tab stays in the layer and nothing behind it opens. Elements that must stay live behind
// any layer (the toasts) carry data-over-layers. Content added behind while a layer is open becomes
// inert too (a mutation observer applies the rule again).

/** @type {HTMLElement[]} */
const layers = [];
/** @type {Set<Element>} the elements this module made inert */
const marked = new Set();
/** @type {MutationObserver | null} */
let observer = null;

/** What must be inert for `top` to be the only live layer: every sibling of it and of its ancestors. */
function outside(top) {
  /** @type {Set<Element>} */
  const out = new Set();
  /** @param {Element} el */
  const add = (el) => {
    if (el.hasAttribute("data-over-layers") || el.tagName === "SCRIPT" || el.tagName === "STYLE") return;
    // A box holding something that stays live is inert around it, not whole.
    if (el.querySelector("[data-over-layers]")) for (const child of el.children) add(child);
    else out.add(el);
  };
  for (let node = top; node && node.parentElement && node !== document.body; node = node.parentElement) {
    for (const sibling of node.parentElement.children) if (sibling !== node) add(sibling);
  }
  return out;
}

function apply() {
  const top = layers.at(-1);
  const wanted = top?.isConnected ? outside(top) : new Set();
  for (const el of marked) {
    if (!wanted.has(el)) {
      /** @type {HTMLElement} */ (el).inert = false;
      marked.delete(el);
    }
  }
  for (const el of wanted) {
    const html = /** @type {HTMLElement} */ (el);
    if (marked.has(el) || html.inert) continue;
    html.inert = true;
    marked.add(el);
  }
  if (top && !observer && typeof MutationObserver !== "undefined") {
    observer = new MutationObserver(() => apply());
    observer.observe(document.body, { childList: true, subtree: true });
  } else if (!top && observer) {
    observer.disconnect();
    observer = null;
  }
}

/**
 * Makes `element` the newest layer; returns the function that removes it (and gives whatever it made
 * inert back, unless an older layer still needs it so).
 * @param {HTMLElement} element
 */
export function openLayer(element) {
  layers.push(element);
  apply();
  return () => {
    const at = layers.lastIndexOf(element);
    if (at >= 0) layers.splice(at, 1);
    apply();
  };
}

/** Whether `element` is the newest open layer. */
export const isTopLayer = (element) => layers.at(-1) === element;
