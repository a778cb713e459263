import { useEffect, useRef, useState } from "react";
import { Panel } from "../../../components/ui.jsx";

// The session's log, newest last, and the chat line while connected; `tall`: beside the tables, as high
// as the window allows.
export default function SessionLog({ log, connected, tall, onSend }) {
  const [text, setText] = useState("");
  const list = useRef(null);
  // Only the list scrolls: the table around it stays where the player left it.
  useEffect(() => {
    if (list.current) list.current.scrollTop = list.current.scrollHeight;
  }, [log.length]);
  const send = () => {
    const trimmed = text.trim();
    setText("");
    if (trimmed) onSend(trimmed);
  };
  return (
    <Panel title="Session" bodyClassName="p-3" className={tall ? "xl:sticky xl:top-0" : ""}>
      <ul
        ref={list}
        className={`${tall ? "max-h-64 xl:h-[calc(100vh-15rem)] xl:max-h-none" : "max-h-64"} min-h-[6rem] space-y-1 overflow-y-auto text-sm`}
        data-testid="session-log"
      >
        {log.map((e, i) =>
          e.system ? (
            <li key={i} className="italic text-muted">{e.text}</li>
          ) : (
            // Own lines say "You": both players may go by the same name.
            <li key={i} className="select-text break-words" data-mine={e.mine ? "true" : undefined}>
              <span className={e.mine ? "font-medium text-muted" : "text-ember"}>{e.mine ? "You" : e.from}: </span>
              {e.text}
            </li>
          ),
        )}
      </ul>
      {connected && (
        <div className="mt-2 flex gap-2">
          <input
            className="input flex-1"
            aria-label="Message to your opponent"
            placeholder="Message your opponent…"
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => e.key === "Enter" && send()}
          />
          <button className="btn-ghost" onClick={send}>Send</button>
        </div>
      )}
    </Panel>
  );
}
