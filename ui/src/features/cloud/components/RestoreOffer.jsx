// @ts-check
// The dashboard's offer to restore the account's rows onto an empty device. It is asked whenever the
// signed-in session changes; a failed question just hides it, a failed restore says why and stays.
import { useEffect, useState } from "react";
import { cloudCredentials, useAuth } from "../auth.jsx";
import { syncFirstSyncCheck, syncPull } from "../commands.js";
import { failureText, restoreOfferLine, restoredLine } from "../syncText.js";
import { announceDataChanged } from "../../../lib/dataChanged.js";

export default function RestoreOffer() {
  const { session } = useAuth();
  const creds = cloudCredentials(session);
  const accessToken = creds?.accessToken;
  const userId = creds?.userId;
  const [remote, setRemote] = useState(0);
  const [hidden, setHidden] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState(null);
  const [restored, setRestored] = useState(null);

  useEffect(() => {
    setRemote(0);
    if (!accessToken || !userId) return undefined;
    let live = true;
    syncFirstSyncCheck(accessToken, userId).then(
      (s) => live && setRemote(s?.local_rows === 0 && s?.remote_rows > 0 ? s.remote_rows : 0),
      () => live && setRemote(0),
    );
    return () => {
      live = false;
    };
  }, [accessToken, userId]);

  if (restored) {
    return (
      <div className="panel border-green-500/40 px-4 py-3 text-sm text-green-300" data-testid="restore-offer">
        {restoredLine(restored)}
      </div>
    );
  }
  if (hidden || remote <= 0 || !creds) return null;

  const restore = async () => {
    setBusy(true);
    setError(null);
    try {
      setRestored(await syncPull(creds.accessToken, creds.userId));
      announceDataChanged();
    } catch (err) {
      setError(failureText(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="panel flex flex-col gap-2 border-ember/50 px-4 py-3 text-sm" data-testid="restore-offer">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <span>{restoreOfferLine(remote)}</span>
        <div className="flex gap-2">
          <button className="btn-primary" disabled={busy} onClick={restore}>
            {busy ? "Restoring…" : "Restore from cloud"}
          </button>
          <button className="btn-ghost" disabled={busy} onClick={() => setHidden(true)}>
            Not now
          </button>
        </div>
      </div>
      {error && <p className="text-red-400" role="alert">{error}</p>}
    </div>
  );
}
