// @ts-check
import { useEffect, useRef, useState } from "react";
import { Badge, EmptyState, Panel, Spinner } from "../../../components/ui.jsx";
import { getThread, sendMessage } from "../commands.js";

// The messages tab: the conversations with sellers and the chosen one's thread. `attempt` runs a
// command quietly (the tab shows a failed send itself); `reload` refreshes the page's counts after
// a thread is read or a message sent.
export default function MessagesTab({ conversations, reload, attempt }) {
  const [selected, setSelected] = useState(null);
  const [thread, setThread] = useState(null);
  const [text, setText] = useState("");
  const [failure, setFailure] = useState(null);
  const scroller = useRef(null);
  const current = conversations.find((c) => c.other_user_id === selected) ?? null;

  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = scroller.current.scrollHeight;
  }, [thread]);

  const fetchThread = async (other) => {
    const outcome = await attempt(getThread, other);
    setThread(outcome.ok ? outcome.value : []);
  };

  const choose = async (other) => {
    setSelected(other);
    setThread(null);
    setFailure(null);
    await fetchThread(other);
    await reload();
  };

  const send = async () => {
    const body = text.trim();
    if (selected === null || body === "") return;
    const outcome = await attempt(sendMessage, selected, body, null);
    if (!outcome.ok) {
      setFailure(outcome.error);
      return;
    }
    setFailure(null);
    setText("");
    await fetchThread(selected);
    await reload();
  };

  if (conversations.length === 0) {
    return <EmptyState title="No conversations" hint="Use the ✉ button on a storefront listing to message a seller." icon="✉" />;
  }
  return (
    <div className="grid gap-4 md:grid-cols-[260px_1fr]">
      <Panel title="Conversations">
        <ul className="-m-2 flex flex-col gap-1" data-testid="conversations">
          {conversations.map((c) => (
            <li key={c.other_user_id}>
              <button
                className={`w-full rounded-lg px-3 py-2 text-left ${c.other_user_id === selected ? "bg-raised ring-1 ring-ember/50" : "hover:bg-hover"}`}
                onClick={() => choose(c.other_user_id)}
              >
                <div className="flex items-center justify-between gap-2">
                  <span className="truncate font-medium">{c.other_name}</span>
                  {c.unread > 0 && <Badge tone="good">{c.unread}</Badge>}
                </div>
                {c.last_body && <div className="truncate text-xs text-muted">{c.last_body}</div>}
              </button>
            </li>
          ))}
        </ul>
      </Panel>
      <Panel title={current ? current.other_name : "Select a conversation"}>
        {!current ? (
          <p className="py-10 text-center text-sm text-muted">Pick a conversation to view the thread.</p>
        ) : (
          <>
            <div ref={scroller} className="flex h-[420px] flex-col gap-2 overflow-y-auto pr-1" data-testid="thread">
              {thread === null ? (
                <div className="flex flex-1 items-center justify-center">
                  <Spinner label="Loading…" />
                </div>
              ) : (
                thread.map((m) => (
                  <div
                    key={m.id}
                    data-testid={m.from_me ? "message-mine" : "message-theirs"}
                    className={`max-w-[75%] rounded-2xl px-3.5 py-2 text-sm ${
                      m.from_me ? "self-end bg-ember text-black" : "self-start bg-raised text-ink"
                    }`}
                  >
                    {m.body}
                  </div>
                ))
              )}
            </div>
            {failure && <div className="mt-2 text-sm text-red-400">{failure}</div>}
            <div className="mt-3 flex gap-2">
              <input
                className="input"
                placeholder="Type a message…"
                aria-label="Message"
                value={text}
                onChange={(e) => setText(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") send();
                }}
              />
              <button className="btn-primary" disabled={text.trim() === ""} onClick={send}>
                Send
              </button>
            </div>
          </>
        )}
      </Panel>
    </div>
  );
}
