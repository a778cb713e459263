// Screens call the core through these hooks (see runner.js for the rules).
//
//   const save = useCommand(setSetting);            // failures become error toasts
//   const search = useCommand(searchCards, { quiet: true, latestOnly: true });
//   const outcome = await search.run(query);        // {ok, value} | {ok: false, error?}
//
//   const sets = useCommandValue(listSets, [], { initial: [], quiet: true });
//   sets.value                                     // the newest answer, or `initial`
import { useCallback, useEffect, useRef, useState } from "react";
import { commandRunner } from "./runner.js";

const IDLE = { loading: false, error: null };

// {run, drop, loading, error}; `run` and `drop` keep their identity for the
// screen's lifetime.
export function useCommand(command, options = {}) {
  const [state, setState] = useState(IDLE);
  const runner = useRef(null);
  if (runner.current === null) runner.current = commandRunner(command, options, setState);
  runner.current.refresh(command, options);
  useEffect(() => {
    const r = runner.current;
    r.reopen();
    return () => r.close();
  }, []);
  const run = useCallback((...params) => runner.current.run(...params), []);
  const drop = useCallback(() => runner.current.drop(), []);
  return { run, drop, loading: state.loading, error: state.error };
}

// Calls the command when the screen shows and again whenever `params` change
// (compared by value); `params` null calls nothing. Only the newest call's
// answer is kept. The value goes back to `initial` while a call for new
// params runs, unless `keep` is set, which shows the previous answer until
// the next one arrives and also after a failure. `loading` is true from the
// first render until the call for the current params has answered, so a
// screen never shows its empty text before its data has come.
// {value, loading, error, reload}.
export function useCommandValue(command, params, { initial = null, keep = false, quiet = false } = {}) {
  const { run, drop, loading, error } = useCommand(command, { quiet, latestOnly: true });
  const [value, setValue] = useState(initial);
  const key = params === null ? null : JSON.stringify(params);
  const [answered, setAnswered] = useState(undefined); // the params of the last answer
  const initialRef = useRef(initial);
  const keepRef = useRef(keep);
  keepRef.current = keep;

  const load = useCallback(async () => {
    if (key === null) return;
    const outcome = await run(...JSON.parse(key));
    if (outcome.ok) setValue(outcome.value);
    if (outcome.ok || outcome.error) setAnswered(key);
  }, [key, run]);

  // New params: what was known about the old ones no longer applies.
  useEffect(() => {
    if (!keepRef.current || key === null) setValue(initialRef.current);
    drop();
    load();
  }, [load, key, drop]);

  return { value, loading: loading || (key !== null && answered !== key), error, reload: load };
}
