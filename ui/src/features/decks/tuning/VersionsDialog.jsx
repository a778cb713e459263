// @ts-check
import { useCallback, useEffect, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { Modal, Spinner } from "../../../components/ui.jsx";
import { counted, dateTime } from "../../../lib/format.js";
import { askConfirm, askText, showToast } from "../../../overlays/host.js";
import { deleteDeckVersion, listDeckVersions, restoreDeckVersion, saveDeckVersion } from "../commands.js";

// "Deck versions": snapshots of the card list to restore later.
export default function VersionsDialog({ deckId, onClose, reload }) {
  const { run: runList, loading: listing } = useCommand(listDeckVersions, { latestOnly: true });
  const save = useCommand(saveDeckVersion);
  const restore = useCommand(restoreDeckVersion);
  const remove = useCommand(deleteDeckVersion);
  const [versions, setVersions] = useState(null);

  const load = useCallback(async () => {
    const outcome = await runList(deckId);
    if (outcome.ok) setVersions(outcome.value);
  }, [deckId, runList]);
  useEffect(() => {
    load();
  }, [load]);

  const busy = save.loading || restore.loading;

  const saveCurrent = async () => {
    const name = await askText({
      title: "Save deck version",
      label: "Name this snapshot of the current deck",
      placeholder: "e.g. Before the reanimator swap",
    });
    if (name === null) return;
    const outcome = await save.run(deckId, name);
    if (!outcome.ok) return;
    await load();
    showToast("Version saved");
  };

  const restoreVersion = async (v) => {
    const yes = await askConfirm({
      title: `Restore "${v.name}"?`,
      body: "This replaces the deck's current card list with the snapshot. Save a version first if you want to keep the current state.",
      confirmLabel: "Restore",
    });
    if (!yes) return;
    const outcome = await restore.run(v.id);
    if (!outcome.ok) return;
    showToast("Deck restored");
    reload();
    onClose();
  };

  const deleteVersion = async (v) => {
    if (!(await askConfirm({ title: `Delete "${v.name}"?`, confirmLabel: "Delete", danger: true }))) return;
    const outcome = await remove.run(v.id);
    if (!outcome.ok) return;
    await load();
    showToast("Version deleted");
  };

  return (
    <Modal open onClose={onClose} title="Deck versions">
      <div className="mb-4 flex items-center justify-between gap-3 text-sm">
        <p className="text-muted">Snapshots of this deck's card list you can restore later.</p>
        <button className="btn-primary shrink-0" disabled={busy} onClick={saveCurrent}>Save current</button>
      </div>
      {versions === null && listing && (
        <div className="flex justify-center py-8"><Spinner label="Loading versions…" /></div>
      )}
      {versions?.length === 0 && (
        <p className="py-6 text-center text-sm text-muted">No saved versions yet. Click “Save current” to snapshot the deck.</p>
      )}
      {versions?.length > 0 && (
        <ul className="flex max-h-[50vh] flex-col gap-2 overflow-y-auto" data-testid="versions">
          {versions.map((v) => (
            <li key={v.id} className="flex items-center gap-3 rounded-lg border border-line px-3 py-2">
              <div className="min-w-0 flex-1">
                <div className="truncate font-medium">{v.name}</div>
                <div className="text-xs text-muted">{counted(v.card_count, "card")} · {dateTime(v.created_at)}</div>
              </div>
              <button className="btn-ghost px-2.5 py-1 text-xs" disabled={busy} onClick={() => restoreVersion(v)}>Restore</button>
              <button className="text-muted hover:text-red-400" aria-label={`Delete version ${v.name}`} onClick={() => deleteVersion(v)}>✕</button>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
