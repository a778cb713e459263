// @ts-check
import { Badge, Spinner } from "../../../components/ui.jsx";
import { errorToast, showToast } from "../../../overlays/host.js";
import { isActive, statusView } from "../remotePlay.js";

// The session's state, always shown: the badge, the role, who is on the other side over which link, and
// "Leave" while a session is on.
export function StatusBar({ status, onLeave }) {
  const view = statusView(status?.status);
  return (
    <div className="panel flex flex-wrap items-center gap-2 px-3 py-2" data-testid="netplay-status">
      <Badge tone={view.tone}>{view.label}</Badge>
      {status?.role && <span className="text-sm capitalize text-muted">{status.role}</span>}
      {status?.peer_name && (
        <span className="min-w-0 truncate text-sm">
          vs <span className="font-medium text-ember">{status.peer_name}</span>
          {status.peer_name === status.player && <span className="text-muted"> (the other player; you are {status.player} too)</span>}
          {status.peer_deck_name && <span className="text-muted"> · {status.peer_deck_name}</span>}
        </span>
      )}
      {status?.transport && <span className="text-[10px] uppercase tracking-[0.16em] text-faint">{status.transport}</span>}
      {isActive(status?.status) && (
        <button className="btn-ghost ml-auto" onClick={onLeave}>Leave</button>
      )}
    </div>
  );
}

// The room code while a host waits for its guest, with the direct address a LAN guest can use.
export function RoomCode({ status }) {
  const code = status.room_code;
  const direct = status.address && !status.address.includes("://") ? status.address : null;
  const copy = () =>
    navigator.clipboard.writeText(code).then(
      () => showToast("Room code copied"),
      (err) => errorToast(err),
    );
  return (
    <section className="panel flex flex-col items-center gap-2 p-5 text-center" data-testid="room-code">
      <div className="text-[11px] font-semibold uppercase tracking-[0.16em] text-muted">Room code</div>
      <div className="select-all font-mono text-4xl font-bold tracking-[0.3em] text-ember" data-testid="room-code-text">{code}</div>
      <button className="btn-ghost" onClick={copy}>Copy code</button>
      {direct && <div className="text-xs text-muted">or connect directly to <span className="font-mono">{direct}</span></div>}
      <Spinner label="Waiting for the other player…" />
      {direct && (
        <p className="max-w-md text-xs text-faint">
          If this computer runs a firewall (ufw, firewalld), allow incoming connections to Tallowmere on port{" "}
          {direct.split(":").pop()}, or the other player can't connect.
        </p>
      )}
    </section>
  );
}
