// The update prompt: asks the shell's updater, shows the release notes as
// plain text and, on this platform where the program cannot replace itself,
// offers the verified package instead of installing it. Nothing downloaded is
// ever run.
import { checkForUpdate, downloadUpdate, isDesktopShell } from "../../bridge/index.js";
import { askConfirm, showToast } from "../../overlays/host.js";

export const HOW_TO_UPDATE =
  "This copy can't replace itself on Linux. Download the Debian package — it is checked against the maker's signature " +
  "first — and install it over this copy. Nothing is run automatically.";

/** What the prompt says once the verified package is saved: where it is and how to install it. */
export function savedDialog(saved) {
  return {
    title: `Update saved — v${saved.version}`,
    body:
      `The verified package is ${saved.path}.\n\n` +
      `Open it with your software installer, or run \`sudo apt install ./${saved.file}\` in ${saved.folder}.`,
    confirmLabel: "Done",
  };
}

/** The confirmation dialog of an update. */
export function updateDialog(update) {
  const notes = String(update.body ?? "").trim() || "A newer version of Tallowmere TCG is available.";
  return {
    title: `Update available — v${update.version}`,
    body: `${notes}\n\n${HOW_TO_UPDATE}`,
    confirmLabel: "Download package",
  };
}

/**
 * Runs the prompt. A silent run (the check at start-up) says nothing unless
 * an update is found; once the user has asked for the package, its failure is
 * always shown.
 */
export async function runUpdatePrompt({ silent }) {
  if (!isDesktopShell()) {
    if (!silent) showToast("Updates are only available in the desktop app.", "info");
    return;
  }
  let update;
  try {
    update = await checkForUpdate();
  } catch (err) {
    if (!silent) showToast(`Update check failed: ${err}`, "error");
    return;
  }
  if (!update) {
    if (!silent) showToast("You're on the latest version.", "info");
    return;
  }
  if (!(await askConfirm(updateDialog(update)))) return;
  showToast("Downloading update…", "info");
  try {
    const saved = await downloadUpdate(update.rid);
    await askConfirm(savedDialog(saved));
  } catch (err) {
    showToast(`Update failed: ${err}`, "error");
  }
}
