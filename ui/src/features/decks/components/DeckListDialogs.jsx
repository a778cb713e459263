// @ts-check
// The deck list page's dialogs: a new deck, a pasted list, a deck code, and
// the comparison of two decks.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useCommand } from "../../../bridge/useCommand.js";
import { Modal, Spinner } from "../../../components/ui.jsx";
import { showToast } from "../../../overlays/host.js";
import { count, counted, money } from "../../../lib/format.js";
import { compareDecks, createDeck, importDeck, importDeckCode } from "../commands.js";
import { chosenFormat } from "../hooks/useActiveFormats.js";
import FormatSelect from "./FormatSelect.jsx";

export function NewDeckDialog({ open, onClose, formats }) {
  const navigate = useNavigate();
  const [name, setName] = useState("");
  const [format, setFormat] = useState("");
  const [description, setDescription] = useState("");
  const { run: runCreate, loading: busy, error } = useCommand(createDeck, { quiet: true });
  const selected = chosenFormat(format, formats);

  const create = async () => {
    const outcome = await runCreate({ name, format: selected, description });
    if (!outcome.ok) return;
    setName("");
    onClose();
    navigate(`/decks/${outcome.value.id}`);
  };

  return (
    <Modal open={open} onClose={onClose} title="New deck">
      <div className="space-y-3">
        <input className="input" autoFocus placeholder="Deck name" value={name} onChange={(e) => setName(e.target.value)} />
        <FormatSelect value={selected} formats={formats} onChange={setFormat} />
        <textarea className="input min-h-[80px]" placeholder="Description (optional)" value={description} onChange={(e) => setDescription(e.target.value)} />
        {error && <div className="text-sm text-red-400">{error}</div>}
        <div className="flex justify-end">
          <button className="btn-primary" disabled={name.trim() === "" || busy} onClick={create}>
            Create deck
          </button>
        </div>
      </div>
    </Modal>
  );
}

const UNMATCHED_SHOWN = 12;

export function ImportDeckDialog({ open, onClose, formats }) {
  const navigate = useNavigate();
  const [name, setName] = useState("Imported deck");
  const [format, setFormat] = useState("");
  const [text, setText] = useState("");
  const [result, setResult] = useState(null); // the import of the fields as they are
  const { run: runImport, loading: busy, error } = useCommand(importDeck, { quiet: true });
  const selected = chosenFormat(format, formats);
  // A change of any field makes a new import; until then the deck made stays the answer.
  const edit = (set) => (value) => {
    set(value);
    setResult(null);
  };

  const run = async () => {
    const outcome = await runImport(name, selected, text);
    if (!outcome.ok) return;
    const r = outcome.value;
    if (r.unmatched.length === 0) {
      onClose();
      navigate(`/decks/${r.deck_id}`);
      return;
    }
    setResult(r);
  };

  const unmatched = result?.unmatched ?? [];
  return (
    <Modal open={open} onClose={onClose} title="Import decklist" wide>
      <div className="space-y-3">
        <div className="flex gap-2">
          <input className="input" aria-label="Deck name" placeholder="Deck name" value={name} onChange={(e) => edit(setName)(e.target.value)} />
          <FormatSelect value={selected} formats={formats} onChange={edit(setFormat)} />
        </div>
        <textarea
          className="input min-h-[240px] font-mono text-sm"
          aria-label="Deck list"
          placeholder={"1 Sol Ring\n1 Arcane Signet\n// SIDEBOARD\n2 Negate"}
          value={text}
          onChange={(e) => edit(setText)(e.target.value)}
        />
        {result && (
          <div className="text-sm text-green-400" data-testid="import-result">
            <div>Imported {counted(result.imported, "card")}.</div>
            <div>
              Unmatched ({count(unmatched.length)}): {unmatched.slice(0, UNMATCHED_SHOWN).join(", ")}
              {unmatched.length > UNMATCHED_SHOWN ? "…" : ""}
            </div>
          </div>
        )}
        {error && <div className="text-sm text-red-400">{error}</div>}
        <div className="flex justify-end">
          {result ? (
            <button className="btn-primary" onClick={() => navigate(`/decks/${result.deck_id}`)}>
              Open deck
            </button>
          ) : (
            <button className="btn-primary" disabled={text.trim() === "" || busy} onClick={run}>
              Import
            </button>
          )}
        </div>
      </div>
    </Modal>
  );
}

export function ImportCodeDialog({ open, onClose }) {
  const navigate = useNavigate();
  const [code, setCode] = useState("");
  const { run: runImport, loading: busy, error } = useCommand(importDeckCode, { quiet: true });

  const run = async () => {
    const outcome = await runImport(code.trim());
    if (!outcome.ok) return;
    const r = outcome.value;
    if (r.unmatched.length > 0) showToast(`Imported with ${count(r.unmatched.length)} unmatched card(s)`, "info");
    else showToast("Deck imported");
    setCode("");
    onClose();
    navigate(`/decks/${r.deck_id}`);
  };

  return (
    <Modal open={open} onClose={onClose} title="Import deck from code">
      <div className="space-y-3">
        <p className="text-sm text-muted">
          Paste a Tallowmere deck code (starts with <code className="font-mono text-ink">TMDECK1:</code>).
        </p>
        <textarea className="input min-h-[120px] font-mono text-xs" aria-label="Deck code" placeholder="TMDECK1:…" value={code} onChange={(e) => setCode(e.target.value)} />
        {error && <div className="text-sm text-red-400">{error}</div>}
        <div className="flex justify-end">
          <button className="btn-primary" disabled={code.trim() === "" || busy} onClick={run}>
            Import deck
          </button>
        </div>
      </div>
    </Modal>
  );
}

function CompareColumn({ title, rows, accent, render }) {
  return (
    <div className="flex min-h-0 flex-col rounded-lg border border-line" style={{ borderTopColor: accent, borderTopWidth: 3 }}>
      <div className="px-3 py-2 text-sm font-semibold" style={{ color: accent }}>{title}</div>
      <ul className="max-h-80 overflow-y-auto px-3 pb-2 text-sm">
        {rows.length === 0 ? <li className="text-muted">None</li> : rows.map((r, i) => (
          <li key={i} className="flex justify-between gap-2 py-0.5">
            <span className="truncate">{r.name}</span>
            <span className="shrink-0 text-muted">{render(r)}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function CompareDialog({ open, onClose, decks }) {
  const [a, setA] = useState(decks[0]?.id ?? null);
  const [b, setB] = useState(decks[1]?.id ?? null);
  const [result, setResult] = useState(null);
  // Only the reply to the newest request counts: a late answer for an earlier pair is dropped.
  const { run: runCompare, drop, loading: busy, error } = useCommand(compareDecks, { quiet: true, latestOnly: true });

  useEffect(() => {
    setResult(null);
    drop();
    if (a == null || b == null || a === b) return;
    runCompare(a, b).then((outcome) => outcome.ok && setResult(outcome.value));
  }, [a, b, runCompare, drop]);

  const pick = (set) => (e) => set(Number(e.target.value));
  return (
    <Modal open={open} onClose={onClose} title="Compare decks" xl>
      <div className="space-y-4">
        <div className="flex items-center gap-3">
          <select className="input" aria-label="First deck" value={a ?? ""} onChange={pick(setA)}>
            {decks.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
          </select>
          <span className="text-muted">vs</span>
          <select className="input" aria-label="Second deck" value={b ?? ""} onChange={pick(setB)}>
            {decks.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
          </select>
        </div>
        {a === b && <div className="text-sm text-muted">Pick two different decks.</div>}
        {busy && !error && <Spinner label="Comparing…" />}
        {error && <div className="text-sm text-red-400">{error}</div>}
        {result && (
          <>
            <div className="grid gap-3 md:grid-cols-3" data-testid="comparison">
              <CompareColumn title={`Only in ${result.deck_a}`} rows={result.only_a} accent="#e8863c" render={(r) => r.qty_a} />
              <CompareColumn title={`Shared (${count(result.shared.length)})`} rows={result.shared} accent="#22c55e" render={(r) => `${r.qty_a} / ${r.qty_b}`} />
              <CompareColumn title={`Only in ${result.deck_b}`} rows={result.only_b} accent="#7fb2f0" render={(r) => r.qty_b} />
            </div>
            <div className="flex flex-wrap justify-between gap-2 text-sm">
              {/* The comparison counts the main decks (mainboard and commander) alone; the editor's value counts every section. */}
              <span>{result.deck_a}, main deck: {money(result.value_a, "usd")}</span>
              <span>Shared value, main decks: {money(result.shared_value, "usd")}</span>
              <span>{result.deck_b}, main deck: {money(result.value_b, "usd")}</span>
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}
