// @ts-check
// The account rules of the cloud sign-up and sign-in screens: what an e-mail address, a user name and a
// password must look like (each check's text, first failing rule wins), and the one translation of the
// cloud service's errors into words for the account dialog.

export const USERNAME_MIN = 3;
export const USERNAME_MAX = 20;
export const PASSWORD_MIN = 8;
export const PASSWORD_MAX = 25;
export const EMAIL_MAX = 254;
export const CODE_MAX = 10;
export const CODE_MIN = 6;

export const RESERVED_USERNAMES = new Set([
  "admin", "administrator", "root", "system", "moderator", "mod", "support", "help",
  "staff", "official", "tallowmere", "tallowmeretcg", "null", "undefined", "me", "you",
]);

// Matched as substrings of the folded name, so each word is long or rare enough not to sit inside an
// ordinary name (no "ass" in "classic", no "cum" in "cucumber", no "rape" in "grape").
export const OFFENSIVE_WORDS = [
  "fuck", "shit", "cunt", "bitch", "bastard", "asshole", "dickhead", "cocksucker", "pussy", "whore",
  "slut", "faggot", "nigger", "nigga", "retard", "twat", "wanker", "bollocks", "prick", "dildo",
  "porn", "rapist", "nazi", "hitler", "kike", "chink", "tranny", "jizz", "blowjob", "tits",
  "penis", "vagina", "douche", "skank", "spastic", "gook", "wetback", "dyke", "pedophile", "shemale",
  "piss",
];

const LOOK_ALIKES = { "@": "a", 4: "a", 8: "b", 3: "e", 6: "g", 1: "i", "!": "i", "|": "i", 0: "o", 5: "s", $: "s", 7: "t" };

const length = (/** @type {string} */ text) => [...text].length;

/** The folded form the word list is matched against: lower case, look-alikes read as letters, a–z only. */
export function foldUsername(/** @type {string} */ name) {
  return [...name.toLowerCase()]
    .map((c) => LOOK_ALIKES[/** @type {keyof typeof LOOK_ALIKES} */ (c)] ?? c)
    .join("")
    .replace(/[^a-z]/g, "");
}

export const isOffensive = (/** @type {string} */ name) => {
  const folded = foldUsername(name);
  return OFFENSIVE_WORDS.some((w) => folded.includes(w));
};

/** @returns {string | null} the first failing rule's text */
export function emailProblem(/** @type {string} */ email) {
  const e = email.trim();
  if (!e) return "Enter your email address.";
  if (length(e) > EMAIL_MAX) return "That email address is too long.";
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(e)) return "That doesn't look like a valid email address.";
  return null;
}

/** @returns {string | null} */
export function usernameProblem(/** @type {string} */ username) {
  const u = username.trim();
  if (!u) return "Choose a username.";
  if (length(u) < USERNAME_MIN) return `Username must be at least ${USERNAME_MIN} characters.`;
  if (length(u) > USERNAME_MAX) return `Username must be ${USERNAME_MAX} characters or fewer.`;
  if (!/^[A-Za-z0-9_]+$/.test(u)) return "Username can only use letters, numbers, and underscores.";
  if (!/^[A-Za-z]/.test(u)) return "Username must start with a letter.";
  if (u.includes("__")) return "Username can't contain two underscores in a row.";
  if (u.endsWith("_")) return "Username can't end with an underscore.";
  if (RESERVED_USERNAMES.has(u.toLowerCase())) return "That username isn't available.";
  if (isOffensive(u)) return "Please choose a different username.";
  return null;
}

/** The password as typed: blanks count. @returns {string | null} */
export function passwordProblem(/** @type {string} */ password) {
  if (!password) return "Choose a password.";
  if (length(password) < PASSWORD_MIN) return `Password must be at least ${PASSWORD_MIN} characters.`;
  if (length(password) > PASSWORD_MAX) return `Password must be ${PASSWORD_MAX} characters or fewer.`;
  if (/^\s|\s$/.test(password)) return "Password can't start or end with a space.";
  return null;
}

/** The sign-up form: e-mail, then user name, then password. @returns {string | null} */
export const signUpProblem = (/** @type {string} */ email, /** @type {string} */ username, /** @type {string} */ password) =>
  emailProblem(email) ?? usernameProblem(username) ?? passwordProblem(password);

/** What the code field keeps of what was typed: digits, at most ten. */
export const codeDigits = (/** @type {string} */ typed) => typed.replace(/\D/g, "").slice(0, CODE_MAX);

/** @typedef {{ message?: unknown, status?: unknown, code?: unknown, name?: unknown }} ServiceError */

const UNUSABLE_MESSAGES = new Set(["", "{}", "[object Object]", "null"]);

/**
 * The service's error in the dialog's words.
 * @param {unknown} error
 * @returns {string}
 */
export function authErrorText(error) {
  if (error === null || error === undefined) return "Something went wrong. Please try again.";
  const e = /** @type {ServiceError} */ (typeof error === "object" ? error : { message: String(error) });
  const message = typeof e.message === "string" ? e.message.trim() : "";
  if (!UNUSABLE_MESSAGES.has(message)) {
    const m = message.toLowerCase();
    if (m.includes("invalid login")) return "Wrong email or password.";
    if (m.includes("already registered") || m.includes("already been registered")) return "An account with that email already exists.";
    if (m.includes("expired") && m.includes("invalid")) {
      return "That code didn't work. Codes expire, and only the newest one is valid — check you're using the most recent email, then request a new code.";
    }
    if (m.includes("token has expired") || m.includes("expired")) return "That code has expired — request a new one.";
    if (m.includes("invalid") && m.includes("token")) return "That code isn't right. Check it and try again.";
    if (m.includes("rate limit") || m.includes("too many")) return "Too many attempts — wait a minute and try again.";
    if (m.includes("duplicate") || m.includes("unique") || m.includes("username")) return "That username was just taken — pick another.";
    return message;
  }
  const items = [];
  if (typeof e.status === "number" && Number.isFinite(e.status)) items.push(`HTTP ${e.status}`);
  if (typeof e.code === "string" ? e.code !== "" : typeof e.code === "number") items.push(String(e.code));
  if (!items.length && typeof e.name === "string" && e.name) items.push(e.name);
  if (items.length) return `The server rejected that (${items.join(", ")}). Check the console for details.`;
  return "The server didn't say why that failed. Check the console for details.";
}

/**
 * What the console is told of a service error: its kind and words, never a token or a session the
 * error may have been handed.
 * @param {unknown} error
 */
export function authErrorForLog(error) {
  if (error === null || typeof error !== "object") return error;
  const e = /** @type {ServiceError} */ (error);
  return { name: e.name, message: e.message, status: e.status, code: e.code };
}
