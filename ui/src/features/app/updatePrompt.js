// The update prompt: asks the shell's updater, shows the release notes as
// plain text and, on this platform where the program cannot replace itself,
// offers the verified package instead of installing it. Nothing downloaded is
// ever run.
import { checkForUpdate, downloadUpdate, isDesktopShell } from "../../bridge/index.js";
import { errorText } from "../../bridge/transport.js";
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

const releaseNotes = (update) => String(update.body ?? "").trim() || "A newer version of Tallowmere TCG is available.";

/** The confirmation dialog of an update. */
export function updateDialog(update) {
  return {
    title: `Update available — v${update.version}`,
    body: `${releaseNotes(update)}\n\n${HOW_TO_UPDATE}`,
    confirmLabel: "Download package",
  };
}

/** The question after a failed check: a plain sentence, the updater's own text folded under it. */
export function checkFailedDialog(err) {
  const detail = errorText(err);
  const text = detail.includes("network error: ")
    ? "Couldn’t reach the update service. Check your connection — the network may be down."
    : "The update service gave no usable answer.";
  return { title: "Update check failed", body: text, detail, confirmLabel: "Retry" };
}

export const NO_UPDATE_KEY =
  "This build has no update key, so it can't verify a package and offers no download. Get the new version where you got this copy.";

/** The news of an update for a build that can take no package: the notes, and why there is no download. */
export function noPackageDialog(update) {
  return { title: `Update available — v${update.version}`, body: `${releaseNotes(update)}\n\n${NO_UPDATE_KEY}`, confirmLabel: "OK", notice: true };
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
  for (;;) {
    try {
      update = await checkForUpdate();
      break;
    } catch (err) {
      // Asked for, a failed check says what went wrong and can be tried again.
      if (silent || !(await askConfirm(checkFailedDialog(err)))) return;
    }
  }
  if (!update) {
    if (!silent) showToast("You're on the latest version.", "info");
    return;
  }
  // A build without an update key can verify no package, so it offers none: only the news.
  if (update.verifiable === false) {
    await askConfirm(noPackageDialog(update));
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
