// @ts-check
// Changes a page did not make itself: a restore or download from the cloud, an
// import dropped on the window, a restored backup, a card database sync. What
// makes one announces it; every shown page and panel that reads such data
// listens and loads again, so nothing stale stays on screen until the user
// leaves the page.
import { useEffect, useRef } from "react";

const EVENT = "tallowmere:data-changed";

export function announceDataChanged() {
  window.dispatchEvent(new Event(EVENT));
}

/** Calls `reload` after every announced change while the component is shown. @param {() => unknown} reload */
export function useDataChanged(reload) {
  const latest = useRef(reload);
  latest.current = reload;
  useEffect(() => {
    const changed = () => latest.current();
    window.addEventListener(EVENT, changed);
    return () => window.removeEventListener(EVENT, changed);
  }, []);
}
