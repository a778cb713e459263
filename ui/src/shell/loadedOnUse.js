import { createElement, lazy, useState } from "react";

// A lazily loaded component and its preload: both load the same files once. A component whose files
// have already arrived (the start page, preloaded while the first replies are on their way) renders at
// once instead of suspending: React holds a suspended component's fallback on screen for its throttle
// time (300 ms) even when the files are there a moment later.
/**
 * @template P
 * @param {() => Promise<{ default: import("react").ComponentType<P> }>} load
 */
export function loadedOnUse(load) {
  /** @type {import("react").ComponentType<P> | null} */
  let loaded = null;
  /** @type {Promise<{ default: import("react").ComponentType<P> }> | null} */
  let loading = null;
  const once = () =>
    (loading ??= load().then((module) => {
      loaded = module.default;
      return module;
    }, (err) => {
      loading = null; // a failed load is tried again on the next use
      throw err;
    }));
  const Lazy = lazy(once);
  // Chosen once per mount, so a component shown through Lazy is not remounted when its files arrive.
  /** @param {P} props */
  const page = (props) => {
    const [Shown] = useState(() => loaded ?? Lazy);
    return createElement(Shown, props);
  };
  return { page, preload: once };
}
