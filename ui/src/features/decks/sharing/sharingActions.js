// The editor's ways for a deck to leave the program that need no dialog of
// their own. Every failure is shown as an error toast.
import { deliverSavedFile, saveDialog } from "../../../bridge/index.js";
import { errorText } from "../../../bridge/transport.js";
import { tcgplayerMassEntryUrl } from "../../../lib/shops.js";
import { errorToast, showToast } from "../../../overlays/host.js";
import { saveBinary } from "../../core/commands.js";
import { exportDeck } from "../commands.js";
import { deckListText, exportFileName } from "./deckList.js";
import { deckPicturePng } from "./drawDeckPicture.js";
import { pictureFileName } from "./deckPicture.js";
import { openLink } from "../../../overlays/openLink.js";

/** @type {{ format: "text" | "arena", label: string }[]} */
export const EXPORT_FORMATS = [
  { format: "text", label: "Plain text (.txt)" },
  { format: "arena", label: "Arena / Moxfield / Archidekt" },
];

/** @param {{ deck: { id: number, name: string } }} detail @param {"text" | "arena"} format */
export async function exportDeckText(detail, format) {
  try {
    const path = await saveDialog({ defaultPath: exportFileName(detail.deck.name, format), filters: [{ name: "Decklist", extensions: ["txt"] }] });
    if (!path) return;
    await exportDeck(detail.deck.id, path, format);
    deliverSavedFile(path);
    showToast("Deck exported");
  } catch (err) {
    errorToast(errorText(err));
  }
}

export async function exportDeckPicture(detail) {
  let path;
  try {
    path = await saveDialog({ defaultPath: pictureFileName(detail.deck.name), filters: [{ name: "PNG image", extensions: ["png"] }] });
  } catch (err) {
    errorToast(errorText(err));
    return;
  }
  if (!path) return;
  showToast("Generating deck image…", "info");
  try {
    await saveBinary(path, await deckPicturePng(detail));
    deliverSavedFile(path);
    showToast("Deck image saved");
  } catch (err) {
    errorToast(`Image export failed: ${errorText(err)}`);
  }
}

/** Writes text to the clipboard; true when it got there (a failure is an error toast). */
export async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (err) {
    errorToast(`Could not copy to the clipboard: ${errorText(err)}`);
    return false;
  }
}

export async function copyDeckList(detail) {
  if (await copyText(deckListText(detail.entries))) showToast("Decklist copied — paste into Moxfield/Archidekt");
}

export function buyOnTcgplayer(detail) {
  openLink(tcgplayerMassEntryUrl(detail.deck.game, detail.entries));
}
