// The cloud session shared by the whole interface (AuthProvider, useAuth) and the account operations
// of the account dialog. Each operation answers an error text in the dialog's words, or null.
import { createContext, useCallback, useContext, useEffect, useMemo, useState } from "react";
import { noCloudClient, whenCloudClient } from "./client.js";
import { authErrorForLog, authErrorText, emailProblem, passwordProblem, signUpProblem } from "./account.js";

const AuthContext = createContext(null);

// Every failure reaches the console in its own words, never with a session or token in it.
function failed(error) {
  console.error("[auth]", authErrorForLog(error));
  return authErrorText(error);
}

const NO_SERVICE = "This build has no cloud service.";

// Said wherever an account would be offered in a build without a cloud service.
export const NO_CLOUD_TEXT = "This build has no cloud sync.";
export const NO_CLOUD_HINT =
  "The README's “Building with other service addresses” explains how to build the program with a cloud service (TALLOWMERE_CLOUD_API and TALLOWMERE_CLOUD_ANON_KEY).";

async function attempt(step) {
  const client = await whenCloudClient();
  if (!client) return NO_SERVICE;
  try {
    const { error } = (await step(client)) ?? {};
    return error ? failed(error) : null;
  } catch (err) {
    return failed(err);
  }
}

// {error, needsVerify}: without a session in the reply the e-mail must be verified next.
export async function signUp(email, username, password) {
  const problem = signUpProblem(email, username, password);
  if (problem) return { error: problem };
  const client = await whenCloudClient();
  if (!client) return { error: NO_SERVICE };
  const name = username.trim();
  try {
    const taken = await client.rpc("username_available", { name });
    // A failed question counts as available; the service still refuses a taken name on sign-up.
    if (!taken.error && taken.data === false) return { error: "That username is taken — pick another." };
    const { data, error } = await client.auth.signUp({ email: email.trim(), password, options: { data: { username: name } } });
    if (error) return { error: failed(error) };
    return { error: null, needsVerify: !data?.session };
  } catch (err) {
    return { error: failed(err) };
  }
}

export const verifySignUp = (email, code) =>
  attempt((c) => c.auth.verifyOtp({ email: email.trim(), token: code.trim(), type: "signup" }));

export const resendCode = (email) => attempt((c) => c.auth.resend({ type: "signup", email: email.trim() }));

export const signIn = (email, password) => attempt((c) => c.auth.signInWithPassword({ email: email.trim(), password }));

export async function sendResetCode(email) {
  const problem = emailProblem(email);
  if (problem) return problem;
  return attempt((c) => c.auth.resetPasswordForEmail(email.trim()));
}

export async function setNewPassword(email, code, password) {
  const problem = passwordProblem(password);
  if (problem) return problem;
  return attempt(async (c) => {
    const verified = await c.auth.verifyOtp({ email: email.trim(), token: code.trim(), type: "recovery" });
    if (verified.error) return verified;
    return c.auth.updateUser({ password });
  });
}

export const signOut = () => attempt((c) => c.auth.signOut());

async function readProfile(userId) {
  if (!userId) return null;
  const client = await whenCloudClient();
  if (!client) return null;
  try {
    const { data, error } = await client.from("profiles").select("id, username").eq("id", userId).single();
    if (error) {
      console.error("[auth]", authErrorForLog(error));
      return null;
    }
    return data ?? null;
  } catch (err) {
    console.error("[auth]", authErrorForLog(err));
    return null;
  }
}

export function AuthProvider({ children }) {
  const [session, setSession] = useState(null);
  const [profile, setProfile] = useState(null);
  // Without a cloud service there is no session to read: the first render shows the signed-out frame.
  const [loading, setLoading] = useState(() => !noCloudClient());
  // Whether the build has a cloud service: null until the start has settled.
  const [available, setAvailable] = useState(() => (noCloudClient() ? false : null));

  const userId = session?.user?.id ?? null;
  const reloadProfile = useCallback(async () => setProfile(await readProfile(userId)), [userId]);

  useEffect(() => {
    let live = true;
    let subscription = null;
    whenCloudClient().then((client) => {
      if (!live) return;
      setAvailable(client !== null);
      if (!client) {
        setLoading(false);
        return;
      }
      client.auth
        .getSession()
        .then(({ data }) => live && setSession(data?.session ?? null))
        .catch((err) => console.error("[auth]", authErrorForLog(err)))
        .finally(() => live && setLoading(false));
      subscription = client.auth.onAuthStateChange((_event, next) => {
        if (live) setSession(next ?? null);
      }).data?.subscription;
    });
    return () => {
      live = false;
      subscription?.unsubscribe();
    };
  }, []);

  // The profile follows the signed-in user; none when signed out.
  useEffect(() => {
    let live = true;
    readProfile(userId).then((p) => live && setProfile(p));
    return () => {
      live = false;
    };
  }, [userId]);

  const value = useMemo(
    () => ({ session, user: session?.user ?? null, profile, loading, available, reloadProfile }),
    [session, profile, loading, available, reloadProfile],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth() {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used within AuthProvider");
  return value;
}

// The two arguments every cloud command takes, or null when not signed in.
export function cloudCredentials(session) {
  const accessToken = session?.access_token;
  const userId = session?.user?.id;
  return accessToken && userId ? { accessToken, userId } : null;
}
