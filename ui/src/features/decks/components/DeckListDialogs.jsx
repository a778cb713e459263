// The deck list page's dialogs: a new deck, a pasted list, a deck code, and
// the comparison of two decks.
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { Modal, Spinner } from "../../../components/ui.jsx";
import { showToast } from "../../../overlays/host.js";
import { count, money } from "../../../lib/format.js";
import { compareDecks, createDeck, importDeck, importDeckCode } from "../commands.js";
import { chosenFormat } from "../hooks/useActiveFormats.js";
import FormatSelect from "./FormatSelect.jsx";

const errorText = (err) => (err instanceof Error ? err.message : String(err));

export function NewDeckDialog({ open, onClose, formats }) {
  const navigate = useNavigate();
  const [name, setName] = useState("");
  const [format, setFormat] = useState("");
  const [description, setDescription] = useState("");
  const [error, setError] = useState(null);
  const [busy, setBusy] = useState(false);
  const selected = chosenFormat(format, formats);

  const create = async () => {
    setBusy(true);
    setError(null);
    try {
      const deck = await createDeck({ name, format: selected, description });
      setName("");
      onClose();
      navigate(`/decks/${deck.id}`);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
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
  const [error, setError] = useState(null);
  const [result, setResult] = useState(null); // the import of the fields as they are
  const [busy, setBusy] = useState(false);
  const selected = chosenFormat(format, formats);
  // A change of any field makes a new import; until then the deck made stays the answer.
  const edit = (set) => (value) => {
    set(value);
    setResult(null);
  };

  const run = async () => {
    setBusy(true);
    setError(null);
    try {
      const r = await importDeck(name, selected, text);
      if (r.unmatched.length === 0) {
        onClose();
        navigate(`/decks/${r.deck_id}`);
        return;
      }
      setResult(r);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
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
            <div>Imported {result.imported} cards.</div>
            <div>
              Unmatched ({unmatched.length}): {unmatched.slice(0, UNMATCHED_SHOWN).join(", ")}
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
  const [error, setError] = useState(null);
  const [busy, setBusy] = useState(false);

  const run = async () => {
    setBusy(true);
    setError(null);
    try {
      const r = await importDeckCode(code.trim());
      if (r.unmatched.length > 0) showToast(`Imported with ${r.unmatched.length} unmatched card(s)`, "info");
      else showToast("Deck imported");
      setCode("");
      onClose();
      navigate(`/decks/${r.deck_id}`);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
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
  const [error, setError] = useState(null);
  const [busy, setBusy] = useState(false);
  // Only the reply to the newest request counts: a late answer for an earlier pair is dropped.
  const latest = useRef(0);

  useEffect(() => {
    setResult(null);
    setError(null);
    if (a == null || b == null || a === b) {
      latest.current++;
      setBusy(false);
      return;
    }
    const ticket = ++latest.current;
    setBusy(true);
    compareDecks(a, b).then(
      (r) => {
        if (ticket !== latest.current) return;
        setResult(r);
        setBusy(false);
      },
      (err) => {
        if (ticket !== latest.current) return;
        setError(errorText(err));
        setBusy(false);
      },
    );
  }, [a, b]);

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
              <span>{result.deck_a}: {money(result.value_a, "usd")}</span>
              <span>Shared value: {money(result.shared_value, "usd")}</span>
              <span>{result.deck_b}: {money(result.value_b, "usd")}</span>
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}
