// A screen reports once its first real content is on screen (not a loading
// state): the root element's `data-ready` then names it, which end-to-end
// tests and pictures wait for, and the desktop shell is told once per run
// (scripts/screenshot-window waits for that before it takes the window's
// picture). The mark is taken away when the screen goes.
// The first screen shown also marks the document, once for the run (`data-shown`): the background's
// animations wait for it (index.css), so their frames are not drawn beside the interface's scripts and
// its first paint; their clock (background.js) starts then.
import { useLayoutEffect } from "react";
import { pageReady } from "../bridge/index.js";
import { ignoreFailure } from "../lib/ignoreFailure.js";
import { startBackground } from "./background.js";

const told = new Set();

const markShown = () => {
  document.documentElement.dataset.shown = "";
  startBackground();
};

/** A screen without a ready report of its own (a start-up spinner or failure) starts the background at once. */
export function useShownAtOnce() {
  useLayoutEffect(markShown, []);
}

export function usePageReady(name, ready) {
  // Asked for in the commit that puts the content in the document, before the browser paints it (a
  // passive effect runs only after that paint, a frame late): the first frame paints the content, the
  // second one starts once it is on screen.
  useLayoutEffect(() => {
    if (!ready) return undefined;
    const root = document.documentElement;
    let frame = requestAnimationFrame(() => {
      // The second frame: the first one with the content painted.
      frame = requestAnimationFrame(() => {
        root.dataset.ready = name;
        markShown();
        if (told.has(name)) return;
        told.add(name);
        ignoreFailure(pageReady(name), "a shell without the operation needs no answer");
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      if (root.dataset.ready === name) delete root.dataset.ready;
    };
  }, [name, ready]);
}
