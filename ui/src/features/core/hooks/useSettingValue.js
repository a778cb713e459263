// A stored setting a screen shows and changes (a switch, a choice):
//
//   const dark = useSettingValue("dark_mode");
//   dark.value                      // the stored text, null while unread or when never set
//   const saved = await dark.save("true");   // shown at once; false (and shown back) when the save failed
//
// A setting that cannot be read shows as never set (the screen's default): the
// read is quiet on purpose, as the page works without it. A failed save is an
// error toast.
import { useState } from "react";
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { getCurrency, setCurrency } from "../../../lib/format.js";
import { getSetting, setSetting } from "../commands.js";

export function useSettingValue(key) {
  const read = useCommandValue(getSetting, [key], { quiet: true });
  const [changed, setChanged] = useState(undefined);
  const store = useCommand(setSetting);
  const value = changed !== undefined ? changed : read.value;
  const save = async (next) => {
    const before = value;
    setChanged(next);
    const outcome = await store.run(key, next);
    if (!outcome.ok) setChanged(before);
    return outcome.ok;
  };
  return { value, loading: read.loading, save };
}

// The price source: saved, then the whole window reloads so every price is
// shown from the new source. A failed save keeps the old source (error toast).
export function usePriceSource() {
  const source = useSettingValue("currency");
  const choose = async (value) => {
    if (!(await source.save(value))) return;
    setCurrency(value);
    window.location.reload();
  };
  return { value: source.value ?? getCurrency(), choose };
}
