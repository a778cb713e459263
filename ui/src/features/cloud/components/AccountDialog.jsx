// The account dialog: sign in, create an account, verify the e-mail with its code, and reset a
// forgotten password. Closing it keeps what was typed; a finished flow clears it.
import { cloneElement, useId, useState } from "react";
import { ErrorBanner, Modal } from "../../../components/ui.jsx";
import { CODE_MIN, PASSWORD_MAX, USERNAME_MAX, codeDigits } from "../account.js";
import { resendCode, sendResetCode, setNewPassword, signIn, signUp, verifySignUp } from "../auth.jsx";

const TITLES = {
  signin: "Sign in",
  signup: "Create your account",
  verify: "Verify your email",
  forgot: "Reset your password",
  reset: "Enter your code",
};

const EMPTY = { email: "", password: "", username: "", code: "", newPassword: "" };

export default function AccountDialog({ open, onClose }) {
  const [mode, setModeRaw] = useState("signin");
  const [fields, setFields] = useState(EMPTY);
  const [error, setError] = useState(null);
  const [info, setInfo] = useState(null);
  const [busy, setBusy] = useState(false);

  const set = (key) => (e) => {
    const value = key === "code" ? codeDigits(e.target.value) : e.target.value;
    setFields((f) => ({ ...f, [key]: value }));
  };
  const setMode = (next) => {
    setModeRaw(next);
    setError(null);
    setInfo(null);
    setFields((f) => ({ ...f, code: "" }));
  };
  const finish = () => {
    setFields(EMPTY);
    setMode("signin");
    onClose();
  };

  // One step at a time; a thrown failure shows its message.
  const run = async (step) => {
    setBusy(true);
    setError(null);
    setInfo(null);
    try {
      await step();
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    } finally {
      setBusy(false);
    }
  };

  const submit = (e) => {
    e.preventDefault();
    if (busy) return;
    const { email, password, username, code, newPassword } = fields;
    if (mode === "signin") {
      run(async () => {
        const err = await signIn(email, password);
        if (err) setError(err);
        else finish();
      });
    } else if (mode === "signup") {
      run(async () => {
        const { error: err, needsVerify } = await signUp(email, username, password);
        if (err) setError(err);
        else if (needsVerify) setMode("verify");
        else finish();
      });
    } else if (mode === "verify") {
      if (code.length < CODE_MIN) return;
      run(async () => {
        const err = await verifySignUp(email, code);
        if (err) setError(err);
        else finish();
      });
    } else if (mode === "forgot") {
      run(async () => {
        const err = await sendResetCode(email);
        if (err) setError(err);
        else setMode("reset");
      });
    } else if (mode === "reset") {
      if (code.length < CODE_MIN) return;
      run(async () => {
        const err = await setNewPassword(email, code, newPassword);
        if (err) return setError(err);
        setFields((f) => ({ ...f, password: "", newPassword: "" }));
        setMode("signin");
        setInfo("Password updated — sign in with your new password.");
      });
    }
  };

  const resend = () =>
    run(async () => {
      const err = await resendCode(fields.email);
      if (err) setError(err);
      else setInfo("A new code is on its way.");
    });

  const codeReady = fields.code.length >= CODE_MIN;
  const main = {
    signin: ["Sign in", "Signing in…", true],
    signup: ["Create account", "Creating…", true],
    verify: ["Verify & sign in", "Verifying…", codeReady],
    forgot: ["Send reset code", "Sending…", true],
    reset: ["Set new password", "Updating…", codeReady],
  }[mode];

  return (
    <Modal open={open} onClose={onClose} title={TITLES[mode]}>
      <form className="flex flex-col gap-3" onSubmit={submit} noValidate data-testid="account-dialog" data-mode={mode}>
        <ErrorBanner error={error} />
        {info && (
          <div role="status" className="rounded-md border border-green-500/40 bg-green-500/10 px-3 py-2 text-sm text-green-300">
            {info}
          </div>
        )}
        {(mode === "verify" || mode === "reset") && (
          <p className="text-sm text-muted">
            We emailed a code to <span className="text-ink">{fields.email.trim()}</span>. Enter it below.
          </p>
        )}
        {(mode === "signin" || mode === "signup" || mode === "forgot") && (
          <Field label="Email">
            <input className="input" type="email" autoComplete="email" value={fields.email} onChange={set("email")} autoFocus />
          </Field>
        )}
        {mode === "signup" && (
          <Field label="Username" hint={`3–${USERNAME_MAX} characters · letters, numbers, underscore`}>
            <input className="input" autoComplete="username" maxLength={USERNAME_MAX} value={fields.username} onChange={set("username")} />
          </Field>
        )}
        {(mode === "signin" || mode === "signup") && (
          <Field label="Password" hint={mode === "signup" ? `8–${PASSWORD_MAX} characters` : undefined}>
            <input
              className="input"
              type="password"
              autoComplete={mode === "signup" ? "new-password" : "current-password"}
              maxLength={PASSWORD_MAX}
              value={fields.password}
              onChange={set("password")}
            />
          </Field>
        )}
        {(mode === "verify" || mode === "reset") && (
          <Field label="Code">
            <input
              className="input font-mono tracking-[0.3em]"
              inputMode="numeric"
              autoComplete="one-time-code"
              value={fields.code}
              onChange={set("code")}
              autoFocus
            />
          </Field>
        )}
        {mode === "reset" && (
          <Field label="New password" hint={`8–${PASSWORD_MAX} characters`}>
            <input
              className="input"
              type="password"
              autoComplete="new-password"
              maxLength={PASSWORD_MAX}
              value={fields.newPassword}
              onChange={set("newPassword")}
            />
          </Field>
        )}
        <div className="mt-1 flex items-center gap-2">
          <button type="submit" className="btn-primary flex-1" disabled={busy || !main[2]}>
            {busy ? main[1] : main[0]}
          </button>
          {mode === "verify" && (
            <button type="button" className="btn-ghost" disabled={busy} onClick={resend}>
              Resend code
            </button>
          )}
        </div>
        <div className="flex items-center justify-between text-sm">
          {mode === "signin" && (
            <>
              <LinkButton onClick={() => setMode("signup")}>Create an account</LinkButton>
              <LinkButton onClick={() => setMode("forgot")}>Forgot password?</LinkButton>
            </>
          )}
          {(mode === "signup" || mode === "forgot") && <LinkButton onClick={() => setMode("signin")}>← Back to sign in</LinkButton>}
          {(mode === "verify" || mode === "reset") && <LinkButton onClick={() => setMode("signin")}>Cancel</LinkButton>}
        </div>
      </form>
    </Modal>
  );
}

// The hint describes the field (aria-describedby) and stays out of its name.
function Field({ label, hint, children }) {
  const hintId = useId();
  return (
    <div className="flex flex-col gap-1 text-sm">
      <label className="flex flex-col gap-1">
        <span className="text-xs font-semibold uppercase tracking-wider text-muted">{label}</span>
        {hint ? cloneElement(children, { "aria-describedby": hintId }) : children}
      </label>
      {hint && <span id={hintId} className="text-[11px] text-faint">{hint}</span>}
    </div>
  );
}

function LinkButton({ children, onClick }) {
  return (
    <button type="button" className="text-ember hover:underline" onClick={onClick}>
      {children}
    </button>
  );
}
