import { useCallback, useEffect, useId, useRef, useState } from "react";
import { Details, useDialogFocus } from "../components/ui.jsx";
import { registerOverlayHost } from "./host.js";
import { useShortcut } from "../shell/keyboard.js";

const TONES = {
  success: "border-green-500/40 bg-green-500/15 text-green-200",
  error: "border-red-500/40 bg-red-500/15 text-red-200",
  info: "border-line bg-raised text-ink",
};

let nextToastId = 1;
let nextRequestId = 1;

// Toasts, and one confirmation and one prompt at a time; further requests
// wait in line so every caller still gets its answer.
export default function OverlayHost() {
  const [toasts, setToasts] = useState([]);
  const [confirms, setConfirms] = useState([]);
  const [prompts, setPrompts] = useState([]);

  useEffect(
    () =>
      registerOverlayHost({
        toast(message, tone) {
          const id = nextToastId++;
          setToasts((list) => [...list, { id, message, tone: TONES[tone] ? tone : "success" }]);
          setTimeout(() => setToasts((list) => list.filter((t) => t.id !== id)), 3200);
        },
        confirm(request) {
          return new Promise((resolve) => setConfirms((q) => [...q, { ...request, resolve, qid: nextRequestId++ }]));
        },
        prompt(request) {
          return new Promise((resolve) => setPrompts((q) => [...q, { ...request, resolve, qid: nextRequestId++ }]));
        },
      }),
    [],
  );

  const answerConfirm = useCallback((value) => {
    setConfirms(([first, ...rest]) => {
      first?.resolve(value);
      return rest;
    });
  }, []);
  const answerPrompt = useCallback((value) => {
    setPrompts(([first, ...rest]) => {
      first?.resolve(value);
      return rest;
    });
  }, []);

  const confirm = confirms[0];
  const prompt = prompts[0];

  // A question opens over everything else, so Escape answers it first.
  useShortcut(
    "close",
    () => {
      if (prompt) answerPrompt(null);
      else answerConfirm(false);
    },
    !!(confirm || prompt),
  );

  return (
    <>
      <div className="pointer-events-none fixed bottom-4 right-4 z-[70] flex flex-col gap-2" aria-live="polite" data-over-layers="">
        {toasts.map((t) => (
          <div key={t.id} data-tone={t.tone} className={`toast pointer-events-auto max-w-sm rounded-lg border px-4 py-2.5 text-sm shadow-lg ${TONES[t.tone]}`}>
            {t.message}
          </div>
        ))}
      </div>
      {confirm && <ConfirmDialog key={confirm.qid} request={confirm} onAnswer={answerConfirm} />}
      {prompt && <PromptDialog key={prompt.qid} request={prompt} onAnswer={answerPrompt} />}
    </>
  );
}

// The dialog is named by its title; the focus goes back to what had it when the answer is given.
function Backdrop({ onCancel, title, children }) {
  const panel = useRef(null);
  const keepFocus = useDialogFocus(true, panel);
  const heading = useId();
  return (
    <div className="fixed inset-0 z-[65] flex items-center justify-center bg-black/60 p-4" onPointerDown={onCancel}>
      <div ref={panel} role="dialog" aria-modal="true" aria-labelledby={heading} tabIndex={-1} className="panel pop-in w-full max-w-md p-5 outline-none" onPointerDown={(e) => e.stopPropagation()} onKeyDown={keepFocus}>
        <h2 id={heading} className="font-display text-xl">{title}</h2>
        {children}
      </div>
    </div>
  );
}

function ConfirmDialog({ request, onAnswer }) {
  const ref = useRef(null);
  useEffect(() => ref.current?.focus(), []);
  return (
    <Backdrop onCancel={() => onAnswer(false)} title={request.title}>
      {request.body && <p className="mt-2 whitespace-pre-line text-sm text-muted">{request.body}</p>}
      {request.detail && <Details className="mt-2">{request.detail}</Details>}
      <div className="mt-5 flex justify-end gap-2">
        {!request.notice && <button className="btn-ghost" onClick={() => onAnswer(false)}>Cancel</button>}
        <button ref={ref} className={request.danger ? "btn-danger" : "btn-primary"} onClick={() => onAnswer(true)}>
          {request.confirmLabel ?? "Confirm"}
        </button>
      </div>
    </Backdrop>
  );
}

function PromptDialog({ request, onAnswer }) {
  const [text, setText] = useState(request.initial ?? "");
  const ref = useRef(null);
  const field = useId();
  useEffect(() => ref.current?.focus(), []);
  return (
    <Backdrop onCancel={() => onAnswer(null)} title={request.title}>
      {request.label && <label htmlFor={field} className="mt-3 block text-sm text-muted">{request.label}</label>}
      <input
        ref={ref}
        id={field}
        aria-label={request.label ? undefined : request.title}
        className="input mt-2"
        value={text}
        placeholder={request.placeholder}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") onAnswer(text);
        }}
      />
      <div className="mt-5 flex justify-end gap-2">
        <button className="btn-ghost" onClick={() => onAnswer(null)}>Cancel</button>
        <button className="btn-primary" onClick={() => onAnswer(text)}>OK</button>
      </div>
    </Backdrop>
  );
}
