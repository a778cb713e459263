// @ts-check
// The loopback face's reply rules, shared by the page's thread and the worker that reads long lists
// (listWorker.js): a body {"ok": true, "value": …} gives its value, {"ok": false, "value": …} the core's
// error text; any other answer is a bridge error naming the HTTP status.

// A failed command's value is the core's display text; anything else is
// turned into text so pages can show it unchanged.
/** @param {unknown} value */
export function errorText(value) {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  try {
    return JSON.stringify(value);
  } catch {
    return String(value);
  }
}

/**
 * The value of a parsed reply body; throws the text the call rejects with.
 * @param {{ ok: boolean, status: number }} res
 * @param {any} body the parsed body (undefined when it did not parse)
 */
export function replyValue(res, body) {
  if (body === undefined || (!res.ok && !(body && "ok" in body))) throw `bridge error: HTTP ${res.status}`;
  if (body.ok) return body.value ?? null;
  throw errorText(body.value);
}
