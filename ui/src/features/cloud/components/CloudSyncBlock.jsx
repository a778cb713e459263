// @ts-check
// The Settings page's cloud block: what waits to be sent, Upload and Download through the first-sync
// question (and Cancel while one runs), the choice panel that answers it, and leaving the cloud (erase, delete the account), each
// confirmed by typing its word. Every failure shows its text; nothing failed reads as done.
import { useRef, useState } from "react";
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { cloudCredentials, NO_CLOUD_HINT, NO_CLOUD_TEXT, signOut, useAuth } from "../auth.jsx";
import { ErrorBanner } from "../../../components/ui.jsx";
import {
  accountDelete,
  syncCancel,
  syncEraseCloud,
  syncFirstSyncCheck,
  syncKeepBoth,
  syncMerge,
  syncPending,
  syncPull,
  syncPush,
  syncUseCloudCopy,
  syncUseThisDevice,
} from "../commands.js";
import {
  choiceLine,
  confirmed,
  eventLine,
  isFirstSync,
  mergeLine,
  pendingLine,
  pullLines,
  pushLine,
  shownConflicts,
} from "../syncText.js";
import { announceDataChanged } from "../../../lib/dataChanged.js";

const Mono = ({ children }) => <code className="rounded bg-raised px-1 font-mono text-[12px]">{children}</code>;

// One Upload or Download: the first-sync question first, which may hold the step for the user's choice.
async function runSync(action, { accessToken, userId }) {
  const status = await syncFirstSyncCheck(accessToken, userId);
  if (status?.needs_choice) return { held: { status, action } };
  if (action === "push") return { push: await syncPush(accessToken, userId) };
  return { pull: await syncPull(accessToken, userId) };
}

// The answer to the first-sync question, then the step it held.
async function runChoice(choice, action, { accessToken, userId }) {
  if (choice === "merge") {
    const report = await syncMerge(accessToken, userId);
    return { merge: report, pull: report.pulled };
  }
  if (choice === "cloud") return { pull: await syncUseCloudCopy(accessToken, userId) };
  if (choice === "device") return { push: await syncUseThisDevice(accessToken, userId) };
  await syncKeepBoth();
  return action === "push" ? { push: await syncPush(accessToken, userId) } : { pull: await syncPull(accessToken, userId) };
}

// What the newest step did; each part null when it did not happen.
const NOTHING_DONE = { push: null, pull: null, merge: null };

export default function CloudSyncBlock() {
  const { session, user, available } = useAuth();
  const pending = useCommandValue(syncPending, [], { keep: true, quiet: true });
  const syncing = useCommand(runSync, { quiet: true });
  const choosing = useCommand(runChoice, { quiet: true });
  const leaving = useCommand(runLeaving, { quiet: true });
  const [done, setDone] = useState(NOTHING_DONE);
  const [held, setHeld] = useState(null); // {status, action} while the first-sync question waits
  // What leaving the cloud did; it stays after the deleted account's sign-out.
  const [leftNote, setLeftNote] = useState(null);
  // The session at the moment of each call: the client refreshes the token on its own.
  const sessionRef = useRef(session);
  sessionRef.current = session;
  const busy = syncing.loading || choosing.loading;

  // A step's result replaces the last one's; rows that came down show on every page.
  const finish = async (result) => {
    setDone({ ...NOTHING_DONE, ...result });
    if (result.pull) announceDataChanged();
    await pending.reload();
  };

  const sync = async (action) => {
    const creds = cloudCredentials(sessionRef.current);
    if (!creds || busy) return;
    syncing.drop();
    setDone(NOTHING_DONE);
    const outcome = await syncing.run(action, creds);
    if (!outcome.ok) return;
    if (outcome.value.held) {
      choosing.drop();
      setHeld(outcome.value.held);
      return;
    }
    await finish(outcome.value);
  };

  const choose = async (choice) => {
    const creds = cloudCredentials(sessionRef.current);
    if (!creds || busy || !held) return;
    choosing.drop();
    syncing.drop();
    setDone(NOTHING_DONE);
    const outcome = await choosing.run(choice, held.action, creds);
    if (!outcome.ok) return;
    setHeld(null);
    await finish(outcome.value);
  };

  return (
    <section aria-label="Cloud sync" data-testid="cloud-sync">
      <h3 className="font-display text-lg tracking-wide">Cloud sync</h3>
      <p className="mt-1 text-sm text-muted">
        Keep your collection, decks and wishlist in step across your devices. The card database, images and prices stay local — they are
        re-downloadable, so syncing them would cost a great deal and gain nothing.
      </p>
      {available === false ? (
        <div className="mt-2 text-sm" data-testid="no-cloud">
          <p>{NO_CLOUD_TEXT} Everything else works without it.</p>
          <p className="mt-1 text-muted">{NO_CLOUD_HINT}</p>
        </div>
      ) : !user ? (
        <p className="mt-2 text-sm">Sign in to back your collection up to the cloud. Everything works without an account — sync is additive.</p>
      ) : held ? (
        <ChoicePanel held={held} busy={busy} error={choosing.error} onChoose={choose} onLater={() => setHeld(null)} />
      ) : (
        <SyncPanel pending={pending.value} busy={busy} {...done} error={syncing.error ?? pending.error} onSync={sync} onCancel={() => syncCancel()} />
      )}
      {leftNote && <p className="mt-3 text-sm text-green-400" data-testid="leaving-done">{leftNote}</p>}
      {user && (
        <LeavingPanel
          email={user.email}
          sessionRef={sessionRef}
          leaving={leaving}
          onAsk={() => setLeftNote(null)}
          onDone={(note) => {
            setLeftNote(note);
            pending.reload();
          }}
        />
      )}
    </section>
  );
}

function SyncPanel({ pending, busy, push, pull, merge, error, onSync, onCancel }) {
  const conflicts = pull ? shownConflicts(pull) : [];
  const lastPush = eventLine("Last upload", pending?.last_push);
  const lastPull = eventLine("Last download", pending?.last_pull);
  return (
    <div className="mt-3 flex flex-col gap-2 rounded-lg border border-line p-3 text-sm" data-testid="sync-panel">
      {merge && <p className="text-green-400">{mergeLine(merge)}</p>}
      {lastPush && <p className="text-muted">{lastPush}</p>}
      {lastPull && <p className="text-muted">{lastPull}</p>}
      <div className="flex flex-wrap items-center justify-between gap-3">
        <span data-testid="pending-line">{pending ? pendingLine(pending) : "Counting changes…"}</span>
        <div className="flex gap-2">
          <button className="btn-ghost" title="Fetch changes made on your other devices" disabled={busy} onClick={() => onSync("pull")}>
            {busy ? "…" : "Download"}
          </button>
          <button className="btn-primary" disabled={busy} onClick={() => onSync("push")}>
            {busy ? "Syncing…" : "Upload"}
          </button>
          {busy && (
            <button className="btn-ghost" title="Stop the running upload or download; a download changes nothing" onClick={onCancel}>
              Cancel
            </button>
          )}
        </div>
      </div>
      {pending && isFirstSync(pending) && <p className="text-spark">First sync — this sends your whole collection, so it may take a moment.</p>}
      {push && <p className="text-green-400" data-testid="push-summary">{pushLine(push)}</p>}
      {pull && (
        <div data-testid="pull-summary">
          {pullLines(pull).map((line, i) => (
            <p key={line} className={i === 0 ? "text-green-400" : "text-muted"}>
              {line}
            </p>
          ))}
        </div>
      )}
      {conflicts.length > 0 && (
        <div className="rounded-md border border-yellow-500/40 bg-yellow-500/10 p-3 text-yellow-200" data-testid="quantity-conflicts">
          <div className="font-semibold">Kept the larger count where two devices disagreed</div>
          <div className="text-xs">Losing cards you own would be worse than showing too many, so the higher number won:</div>
          <ul className="mt-1 list-disc pl-5 text-xs">
            {conflicts.map((c, i) => (
              <li key={i}>{c}</li>
            ))}
          </ul>
        </div>
      )}
      <ErrorBanner error={error} />
    </div>
  );
}

const CHOICES = [
  {
    id: "merge",
    label: "Merge them (recommended)",
    text: () =>
      "Matches up what is the same on both sides and keeps everything else. Nothing is deleted. Where a row exists on both, this device's version wins, and anything ambiguous — two decks with the same name — is left alone rather than guessed at.",
  },
  {
    id: "cloud",
    label: "Keep the cloud copy",
    text: () => (
      <>
        Replaces this device's collection, decks and wishlist with the account's. Your card database, images and prices are not touched,
        and what is replaced is written to a <Mono>safety-backups</Mono> folder first.
      </>
    ),
  },
  {
    id: "device",
    label: "Keep this device's copy",
    text: () => (
      <>
        Clears what the account has stored and uploads this device instead. Other devices will follow this one from now on. What the
        account held is saved to a <Mono>safety-backups</Mono> folder first — it may include things this device has never seen.
      </>
    ),
  },
  {
    id: "both",
    label: "Keep both, unmatched",
    text: () =>
      "Uploads and downloads everything without matching anything up. Whatever is held on both sides will appear twice, and you would have to remove the extras by hand.",
  },
];

function ChoicePanel({ held, busy, error, onChoose, onLater }) {
  return (
    <div className="mt-3 rounded-lg border border-ember/50 bg-ember/5 p-3 text-sm" data-testid="first-sync-choice">
      <div className="font-display text-base">Which copy should this account keep?</div>
      <p className="mt-1 text-muted">{choiceLine(held.status)}</p>
      <div className="mt-3 grid gap-2 md:grid-cols-2">
        {CHOICES.map((c) => (
          <button
            key={c.id}
            className="flex flex-col gap-1 rounded-lg border border-line bg-panel p-3 text-left hover:border-ember/60 disabled:opacity-50"
            disabled={busy}
            onClick={() => onChoose(c.id)}
          >
            <span className="font-semibold">{c.label}</span>
            <span className="text-xs text-muted">{c.text()}</span>
          </button>
        ))}
      </div>
      <div className="mt-2 flex justify-end">
        <button className="btn-ghost" disabled={busy} onClick={onLater}>
          Not now
        </button>
      </div>
      <ErrorBanner error={error} className="mt-2" />
    </div>
  );
}

const LEAVING = {
  erase: {
    word: "ERASE",
    button: "Erase cloud data",
    explain: (email) =>
      `This removes everything ${email} has stored in the cloud. Your collection stays on this device, and your next sync will upload it again.`,
    done: "Your cloud data has been erased. This device still has everything.",
  },
  delete: {
    word: "DELETE",
    button: "Delete my account",
    explain: (email) =>
      `This permanently deletes ${email}, its profile and everything it has stored. It cannot be undone, and the username becomes available to someone else. Your collection stays on this device.`,
    done: "Your account has been deleted. This device still has everything.",
  },
};

async function runLeaving(which, { accessToken, userId }) {
  if (which === "erase") return syncEraseCloud(accessToken, userId);
  await accountDelete(accessToken, userId);
  // The account is gone; a refused sign-out leaves only a dead session behind.
  await signOut();
}

// `leaving` is the block's runner of runLeaving: a deleted account signs out, which takes this panel
// away before the step has told the block what it did.
function LeavingPanel({ email, sessionRef, leaving, onAsk, onDone }) {
  const [asked, setAsked] = useState(null);
  const [typed, setTyped] = useState("");
  const working = leaving.loading;
  const error = leaving.error;

  const open = (which) => {
    setAsked(which);
    setTyped("");
    leaving.drop();
    onAsk();
  };
  const act = async () => {
    const creds = cloudCredentials(sessionRef.current);
    const step = LEAVING[asked];
    if (!creds || !confirmed(typed, step.word) || working) return;
    leaving.drop();
    if (!(await leaving.run(asked, creds)).ok) return;
    setAsked(null);
    setTyped("");
    onDone(step.done);
  };

  const step = asked ? LEAVING[asked] : null;
  return (
    <div className="mt-4" data-testid="leaving-panel">
      <h4 className="text-xs font-semibold uppercase tracking-[0.16em] text-muted">Leaving the cloud</h4>
      {!step ? (
        <>
          <div className="mt-2 flex gap-2">
            <button className="btn-ghost" onClick={() => open("erase")}>
              Erase cloud data
            </button>
            <button className="btn-danger" onClick={() => open("delete")}>
              Delete account
            </button>
          </div>
          <p className="mt-2 text-xs text-muted">
            Erasing removes what this account has stored in the cloud and keeps the account. Deleting removes the account itself, along with
            its profile and stored data. Neither touches this device's collection, decks or wishlist. A copy of whatever is removed is
            written to a <Mono>safety-backups</Mono> folder beside your database first.
          </p>
        </>
      ) : (
        <div className="mt-2 flex flex-col gap-2 rounded-lg border border-red-500/40 bg-red-500/5 p-3 text-sm">
          <p>{step.explain(email)}</p>
          <label className="flex flex-col gap-1">
            <span className="text-xs text-muted">Type {step.word} to confirm</span>
            <input className="input max-w-xs" placeholder={step.word} value={typed} onChange={(e) => setTyped(e.target.value)} autoFocus />
          </label>
          <div className="flex gap-2">
            <button className="btn-danger" disabled={working || !confirmed(typed, step.word)} onClick={act}>
              {working ? "Working…" : step.button}
            </button>
            <button className="btn-ghost" disabled={working} onClick={() => setAsked(null)}>
              Cancel
            </button>
          </div>
          <ErrorBanner error={error} />
        </div>
      )}
    </div>
  );
}
