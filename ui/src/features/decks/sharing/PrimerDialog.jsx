// @ts-check
import { useEffect, useRef, useState } from "react";
import { isOpenableUrl } from "../../../bridge/index.js";
import { useCommand } from "../../../bridge/useCommand.js";
import { Modal } from "../../../components/ui.jsx";
import { showToast } from "../../../overlays/host.js";
import { updateDeck } from "../commands.js";
import { primerLinkTarget, renderPrimer } from "./primer.js";
import { openLink } from "../../../overlays/openLink.js";

const PLACEHOLDER = ["## Strategy", "What the deck wants to do…", "", "## Key cards", "- Card — why it matters", "", "## Sideboard guide", "…"].join("\n");
const SYNTAX = "Markdown: # heading · **bold** · *italic* · - list · > quote · `code` · [text](https://…)";

// "Deck primer": the deck's description written and read as formatted text.
export default function PrimerDialog({ detail, onClose, reload }) {
  const initial = detail.deck.description ?? "";
  const [text, setText] = useState(initial);
  const [mode, setMode] = useState(initial.trim() ? "preview" : "edit");
  const save = useCommand(updateDeck);
  const open = openLink;
  const area = useRef(null);
  useEffect(() => {
    if (mode === "edit") area.current?.focus();
  }, [mode]);

  const submit = async () => {
    const outcome = await save.run(detail.deck.id, null, null, text);
    if (!outcome.ok) return;
    showToast("Primer saved.");
    reload();
    onClose();
  };

  // A click on a rendered link opens it in the user's browser, never in the window.
  const onPreviewClick = (e) => {
    const address = primerLinkTarget(e.target, isOpenableUrl);
    if (address === null) return;
    e.preventDefault();
    open(address);
  };

  return (
    <Modal open onClose={onClose} title="Deck primer" wide>
      <div className="mb-3 flex items-center gap-1" role="tablist">
        {["edit", "preview"].map((m) => (
          <button
            key={m}
            role="tab"
            aria-selected={mode === m}
            className={`rounded-md px-3 py-1 text-sm capitalize ${mode === m ? "bg-raised text-ink" : "text-muted hover:text-ink"}`}
            onClick={() => setMode(m)}
          >
            {m}
          </button>
        ))}
      </div>
      {mode === "edit" ? (
        <textarea
          ref={area}
          aria-label="Primer text"
          className="input h-[50vh] w-full resize-none font-mono text-sm"
          placeholder={PLACEHOLDER}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
      ) : text.trim() === "" ? (
        <p className="py-10 text-center text-sm text-muted">Nothing written yet — switch to Edit to start your primer.</p>
      ) : (
        <div
          className="primer max-h-[50vh] overflow-y-auto pr-2 text-sm leading-relaxed"
          data-testid="primer-preview"
          onClick={onPreviewClick}
          // Safe: the renderer escapes the whole text before adding its own elements.
          dangerouslySetInnerHTML={{ __html: renderPrimer(text) }}
        />
      )}
      <div className="mt-4 flex items-center justify-between gap-3">
        <p className="text-xs text-faint">{SYNTAX}</p>
        <div className="flex shrink-0 gap-2">
          <button className="btn-ghost" onClick={onClose}>Close</button>
          <button className="btn-primary" disabled={save.loading || text === initial} onClick={submit}>
            {save.loading ? "Saving…" : "Save"}
          </button>
        </div>
      </div>
    </Modal>
  );
}
