// @ts-check
// Module-level entry points of the window-wide overlays. The frame's host
// registers itself while mounted; without it a toast is dropped, a
// confirmation answers false and a prompt answers null at once.

/** @typedef {"success" | "error" | "info"} ToastTone */
// `notice`: a message with only its one button, no question.
/** @typedef {{ title: string, body?: string, detail?: string, confirmLabel?: string, danger?: boolean, notice?: boolean }} ConfirmRequest */
/** @typedef {{ title: string, label?: string, placeholder?: string, initial?: string }} PromptRequest */
/**
 * @typedef {object} OverlayHost
 * @property {(message: string, tone: ToastTone) => void} toast
 * @property {(request: ConfirmRequest) => Promise<boolean>} confirm
 * @property {(request: PromptRequest) => Promise<string | null>} prompt
 */

/** @type {OverlayHost | null} */
let host = null;

/** @param {OverlayHost} next */
export function registerOverlayHost(next) {
  host = next;
  return () => {
    if (host === next) host = null;
  };
}

/**
 * @param {unknown} message
 * @param {ToastTone} [tone]
 */
export function showToast(message, tone = "success") {
  host?.toast(String(message), tone);
}

/** @param {unknown} err */
export const errorToast = (err) => showToast(err instanceof Error ? err.message : String(err), "error");

/** @param {ConfirmRequest} request */
export function askConfirm(request) {
  return host ? host.confirm(request) : Promise.resolve(false);
}

/** @param {PromptRequest} request */
export function askText(request) {
  return host ? host.prompt(request) : Promise.resolve(null);
}
