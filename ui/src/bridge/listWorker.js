// @ts-check
// Reads the replies of list commands over the loopback face off the page's thread (transport.js,
// invokeList): fetches the call, hands back the list's leading entries as soon as their text has
// arrived, then reads the whole reply and, when the page asks for them, hands its entries over in
// parts, so that the page's thread only ever takes one part at a time, never parses megabytes in
// one go, and draws its first screen before it takes any.
//   in:  {id, cmd, args, leading, part, headers}: a call (with the headers that admit it); {id, send: true}:
//        the parts of a list, now
//   out: {id, kind: "leading", entries} at most once, before the rest;
//        {id, kind: "list"}: the whole list is read and waits to be asked for;
//        {id, kind: "part", entries} in order, then {id, kind: "done"} (a list), or {id, kind: "done", value}
//        (any other value); or {id, kind: "failed", text} with the text the call rejects with.
import { leadingEntries } from "./listReply.js";
import { errorText, replyValue } from "./reply.js";

/** @param {any} message */
const post = (message) => /** @type {any} */ (self).postMessage(message);

/** @type {Map<number, () => void>} lists read and not yet asked for, by call */
const waiting = new Map();

self.onmessage = async (/** @type {MessageEvent} */ { data }) => {
  const { id, cmd, args, leading, part, headers } = data;
  if (data.send) {
    waiting.get(id)?.();
    waiting.delete(id);
    return;
  }
  try {
    const res = await fetch("/ipc/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json", ...headers },
      body: JSON.stringify({ cmd, args }),
    });
    const pieces = [];
    const first = leadingEntries(res.ok ? leading : 0);
    const decoder = new TextDecoder();
    const reader = /** @type {ReadableStream<Uint8Array>} */ (res.body).getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      const piece = decoder.decode(value, { stream: true });
      pieces.push(piece);
      const entries = first.push(piece);
      if (entries) post({ id, kind: "leading", entries });
    }
    pieces.push(decoder.decode());
    let body;
    try {
      body = JSON.parse(pieces.join(""));
    } catch {
      body = undefined;
    }
    const value = replyValue(res, body);
    if (!Array.isArray(value)) return post({ id, kind: "done", value });
    waiting.set(id, () => {
      for (let at = 0; at < value.length; at += part) post({ id, kind: "part", entries: value.slice(at, at + part) });
      post({ id, kind: "done" });
    });
    post({ id, kind: "list" });
  } catch (err) {
    post({ id, kind: "failed", text: errorText(err) });
  }
};
