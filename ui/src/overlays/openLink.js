// @ts-check
// Opens an outside address for the user, and says so when it cannot: in the browser face the page
// opens a tab itself (the program's system opener would reach a desktop the browser may not be on);
// in the window, and under the scripted test shell, the program's opener does. A failure never
// passes silently: the message names what failed and offers the address to copy.
import { errorText } from "../bridge/reply.js";
import { filesThroughBrowser, openExternalUrl } from "../bridge/index.js";
import { askConfirm, errorToast, showToast } from "./host.js";

/**
 * @param {string} url
 * @returns {Promise<boolean>} whether the address was handed on
 */
export async function openLink(url) {
  try {
    if (filesThroughBrowser()) {
      const tab = window.open(url, "_blank");
      if (!tab) throw new Error("the browser did not open a new tab (a pop-up blocker may have stopped it)");
      tab.opener = null;
    } else {
      await openExternalUrl(url);
    }
    return true;
  } catch (err) {
    const copy = await askConfirm({
      title: "Couldn't open the link",
      body: `${errorText(err)}\n\nThe address, to open yourself:\n${url}`,
      confirmLabel: "Copy address",
    });
    if (copy) {
      try {
        await navigator.clipboard.writeText(url);
        showToast("Address copied");
      } catch (clipboardError) {
        errorToast(`Could not copy to the clipboard: ${errorText(clipboardError)}`);
      }
    }
    return false;
  }
}
