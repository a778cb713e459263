// @ts-check
import { useEffect, useState } from "react";
import { netplayDefaultRelay } from "../../netplay/commands.js";
import { getSetting, setSetting } from "../../core/commands.js";
import { Panel } from "../../../components/ui.jsx";
import { errorToast } from "../../../overlays/host.js";
import { ignoreFailure } from "../../../lib/ignoreFailure.js";

const KEYS = ["relay_url", "turn_url", "turn_username"];

// Remote play: the built-in relay, and the user's own relay and TURN server.
// The TURN credential is a secret: it is never read back into the page; the
// field stays empty and says when one is saved, and an empty field keeps it.
export default function RemotePlayPanel({ onSaved }) {
  const [values, setValues] = useState({ relay_url: "", turn_url: "", turn_username: "" });
  const [credential, setCredential] = useState("");
  const [credentialSaved, setCredentialSaved] = useState(false);
  const [forget, setForget] = useState(false);
  const [builtin, setBuiltin] = useState(null);
  const [open, setOpen] = useState(false);

  useEffect(() => {
    ignoreFailure(netplayDefaultRelay().then(setBuiltin), "without it the field shows no built-in relay");
    for (const key of KEYS) {
      ignoreFailure(getSetting(key).then(
        (v) => {
          if (v == null) return;
          setValues((old) => ({ ...old, [key]: v }));
          if ((key === "relay_url" || key === "turn_url") && v.trim() !== "") setOpen(true);
        },
      ), "an unread setting shows empty");
    }
    ignoreFailure(getSetting("turn_credential").then((v) => setCredentialSaved(Boolean(v))), "unread, the credential shows as not saved");
  }, []);

  const field = (key) => ({ value: values[key], onChange: (e) => setValues((old) => ({ ...old, [key]: e.target.value })) });

  const save = async () => {
    const writes = KEYS.map((key) => setSetting(key, values[key].trim()));
    const typed = credential.trim();
    if (typed !== "" || forget) writes.push(setSetting("turn_credential", forget ? "" : typed));
    const results = await Promise.allSettled(writes);
    const failed = results.find((r) => r.status === "rejected");
    if (failed) {
      errorToast(failed.reason);
      return;
    }
    if (typed !== "" || forget) {
      setCredentialSaved(typed !== "" && !forget);
      setCredential("");
      setForget(false);
    }
    onSaved();
  };

  return (
    <Panel title="Remote play (internet)">
      <p className="text-sm">
        <span className="text-green-400">✓</span> Internet play works out of the box — a relay is built in. Just go to{" "}
        <span className="text-ember">Play → Remote play → Internet</span> and host or join by code. No setup needed here.
      </p>
      <button className="mt-3 text-sm text-muted hover:text-ink" onClick={() => setOpen((o) => !o)} aria-expanded={open}>
        {open ? "▾ Advanced" : "▸ Advanced"}
      </button>
      {open && (
        <div className="mt-3 flex flex-col gap-4">
          <label className="block text-sm">
            <span className="text-muted">Custom relay server URL (optional)</span>
            <input className="input mt-1" placeholder={builtin ?? "wss://relay.example.org/relay"} {...field("relay_url")} />
            <span className="mt-1 block text-xs text-faint">
              Leave blank to use the built-in relay{builtin ? ` (${builtin})` : ""}. Set this only to run your own.
            </span>
          </label>
          <div className="text-sm">
            <div className="text-muted">TURN server (optional)</div>
            <div className="text-xs text-faint">Only needed if the camera video won't connect on strict networks. Gameplay works without it.</div>
            <div className="mt-2 grid grid-cols-3 gap-2">
              <input className="input" aria-label="TURN server address" placeholder="turn:turn.example.org:3478" {...field("turn_url")} />
              <input className="input" aria-label="TURN username" placeholder="username" autoComplete="off" {...field("turn_username")} />
              <input
                className="input"
                type="password"
                aria-label="TURN credential"
                autoComplete="new-password"
                placeholder={credentialSaved && !forget ? "saved — leave blank to keep" : "credential"}
                value={credential}
                onChange={(e) => setCredential(e.target.value)}
              />
            </div>
            {credentialSaved && (
              <label className="mt-1 flex items-center justify-end gap-1.5 text-xs text-faint">
                <input type="checkbox" checked={forget} onChange={(e) => setForget(e.target.checked)} /> Forget the saved credential
              </label>
            )}
          </div>
          <div>
            <button className="btn-primary" onClick={save}>Save remote-play settings</button>
          </div>
        </div>
      )}
    </Panel>
  );
}
