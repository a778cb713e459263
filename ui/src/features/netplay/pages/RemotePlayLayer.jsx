// @ts-check
import { Globe } from "lucide-react";
import { useRef } from "react";
import { useDialogFocus } from "../../../components/ui.jsx";
import { askConfirm, errorToast } from "../../../overlays/host.js";
import { netplayDisconnect } from "../commands.js";
import RemotePlay from "./RemotePlay.jsx";

// The remote play screen over the whole window. Minimised, it keeps running
// (session, board, camera and scanner) behind a floating button; "Leave" ends
// the session and discards the screen.
export default function RemotePlayLayer({ minimized, onMinimize, onRestore, onClose }) {
  const leave = async () => {
    const yes = await askConfirm({
      title: "Leave remote play?",
      body: "This ends the session and clears the board. Use Minimize to keep it running.",
      confirmLabel: "Leave",
      danger: true,
    });
    if (!yes) return;
    // The layer closes either way; a failure still says what went wrong.
    await netplayDisconnect().catch(errorToast);
    onClose();
  };
  // Shown, the screen holds the keyboard; minimised, the window under it is live again.
  const layer = useRef(null);
  const keepFocus = useDialogFocus(!minimized, layer);
  return (
    <>
      <div
        ref={layer}
        tabIndex={-1}
        onKeyDown={keepFocus}
        className={`fixed inset-0 z-[55] outline-none flex flex-col bg-[radial-gradient(ellipse_at_top,#1c2230,#0b0e14_70%)] ${minimized ? "hidden" : ""}`}
        data-testid="remote-layer"
        role="region"
        aria-label="Remote play"
      >
        <header className="flex items-center gap-2 border-b border-line bg-panel/90 px-5 py-2.5">
          <Globe size={18} className="text-ember" />
          <h2 className="font-display text-xl tracking-wide">Remote play</h2>
          <span className="text-[10px] uppercase tracking-[0.16em] text-faint">same network or internet</span>
          <div className="ml-auto flex items-center gap-1.5">
            <button className="btn-ghost" title="Minimize — keeps the session and board running" onClick={onMinimize}>— Minimize</button>
            <button className="btn-danger" onClick={leave}>Leave</button>
          </div>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto p-4">
          <RemotePlay />
        </div>
      </div>
      {minimized && (
        <button className="btn-primary fixed bottom-5 right-5 z-[55] shadow-2xl" onClick={onRestore}>
          <Globe size={16} /> Remote play running — restore
        </button>
      )}
    </>
  );
}
