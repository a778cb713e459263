import { useEffect, useState } from "react";
import { listen } from "../../../bridge/index.js";

// The last "sync://progress" payload while the screen shows (null before the
// first one); `reset` forgets it before a new job.
export function useSyncProgress() {
  const [progress, setProgress] = useState(null);
  useEffect(() => {
    let stop = null;
    let gone = false;
    listen("sync://progress", (e) => setProgress(e.payload)).then((s) => {
      if (gone) s();
      else stop = s;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
  return { progress, reset: () => setProgress(null) };
}
