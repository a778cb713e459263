// @ts-check
// One text for anything the recognizer or its worker throws.

/** @param {unknown} err */
export function ocrErrorText(err) {
  if (err instanceof Error) return err.stack || err.message || err.name;
  if (typeof err === "string") return err;
  if (err && typeof err === "object") {
    const message = /** @type {any} */ (err).message;
    if (typeof message === "string" && message !== "") return message;
    const type = /** @type {any} */ (err).type;
    if (type !== undefined) return `worker error event (type=${JSON.stringify(String(type))}) — the OCR worker/wasm failed to load`;
    try {
      const json = JSON.stringify(err);
      if (json && json !== "{}") return json;
    } catch {
      /* not serialisable */
    }
  }
  return "empty error — the OCR worker or wasm failed to load";
}
