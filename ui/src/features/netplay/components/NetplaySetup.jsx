// @ts-check
import { Panel } from "../../../components/ui.jsx";
import { FORMATS } from "../remotePlay.js";
import { hasWebRtc, NO_WEBRTC } from "./TableCamera.jsx";

// One of a few choices as buttons, the chosen one pressed.
function Toggle({ options, value, onChange, label }) {
  return (
    <div className="flex flex-wrap gap-1" role="group" aria-label={label}>
      {options.map(([id, text]) => (
        <button
          key={id}
          aria-pressed={value === id}
          className={`${value === id ? "btn-primary" : "btn-ghost"} whitespace-nowrap`}
          onClick={() => onChange(id)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

// Before a session: the player's name, deck, link and format, and hosting or joining a room. The choices
// are the caller's (it keeps them); `onHost` and `onJoin` start the session.
export default function NetplaySetup({ player, onPlayer, deckId, onDeck, decks, mode, onMode, format, onFormat, code, onCode, busy, onHost, onJoin }) {
  const joinable = !busy && code.trim() !== "";
  const lan = mode === "lan";
  return (
    <div className="grid gap-3 lg:grid-cols-[minmax(0,5fr)_minmax(0,7fr)]">
      <section className="panel space-y-3 p-4" data-testid="netplay-setup">
        <label className="block text-sm">
          <span className="text-muted">Your name</span>
          <input className="input mt-1" value={player} onChange={(e) => onPlayer(e.target.value)} />
        </label>
        <label className="block text-sm" title="Shared with your opponent, and used to recognise the cards you hold up">
          <span className="text-muted">Your deck</span>
          <select
            className="input mt-1"
            value={deckId ?? ""}
            onChange={(e) => onDeck(e.target.value === "" ? null : Number(e.target.value))}
          >
            <option value="">No deck</option>
            {decks.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
          </select>
        </label>
        <div className="text-sm">
          <div className="mb-1 text-muted">Connection</div>
          <Toggle label="Connection" options={[["lan", "Same network"], ["internet", "Internet"]]} value={mode} onChange={onMode} />
        </div>
        <div className="text-sm">
          <div className="mb-1 text-muted">Format</div>
          <Toggle label="Format" options={FORMATS.map((f) => [f.id, f.label])} value={format} onChange={onFormat} />
        </div>
        <p className="text-xs text-faint">
          Play with your physical cards — turn on the camera once connected and cards you show are recognized onto the shared board.
          Both players should pick the same format.
        </p>
        {!hasWebRtc() && <p className="text-xs text-amber-400" role="note">Table camera: {NO_WEBRTC}</p>}
      </section>
      <div className="flex flex-col gap-3">
        <Panel title="Host a game">
          <p className="mb-3 text-sm text-muted">
            {lan
              ? "Start a table and share the room code with the other player. They need to be on the same network (same Wi-Fi or router)."
              : "Start a table and share the room code with anyone, anywhere — no setup needed."}
          </p>
          <button className="btn-primary" disabled={busy} onClick={onHost}>Host game</button>
        </Panel>
        <Panel title="Join a game">
          <p className="mb-3 text-sm text-muted">Enter the room code the host gave you.</p>
          <div className="flex gap-2">
            <input
              className="input flex-1 font-mono uppercase"
              aria-label="Room code"
              placeholder={lan ? "ABCDE-FGHJK" : "ABCDE"}
              value={code}
              onChange={(e) => onCode(e.target.value)}
              onKeyDown={(e) => e.key === "Enter" && joinable && onJoin()}
            />
            <button className="btn-primary" disabled={!joinable} onClick={onJoin}>Join game</button>
          </div>
        </Panel>
      </div>
    </div>
  );
}
