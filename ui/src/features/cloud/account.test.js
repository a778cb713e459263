import { describe, it, expect } from "vitest";
import { authErrorForLog, authErrorText, codeDigits, emailProblem, passwordProblem, signUpProblem, usernameProblem } from "./account.js";

describe("e-mail rules, first failing rule wins", () => {
  const cases = [
    ["", "Enter your email address."],
    ["   ", "Enter your email address."],
    [`${"a".repeat(250)}@b.co`, "That email address is too long."],
    ["no-at-sign.example", "That doesn't look like a valid email address."],
    ["a@b", "That doesn't look like a valid email address."],
    ["a b@c.de", "That doesn't look like a valid email address."],
    ["a@b@c.de", "That doesn't look like a valid email address."],
    ["@c.de", "That doesn't look like a valid email address."],
    ["a@.de", "That doesn't look like a valid email address."],
    ["  ann@example.com  ", null],
  ];
  it.each(cases)("%j → %j", (email, text) => expect(emailProblem(email)).toBe(text));
});

describe("user-name rules, in their order", () => {
  const cases = [
    ["", "Choose a username."],
    ["  ", "Choose a username."],
    ["ab", "Username must be at least 3 characters."],
    [" ab ", "Username must be at least 3 characters."],
    ["a".repeat(21), "Username must be 20 characters or fewer."],
    // the length is checked before the characters
    ["a-", "Username must be at least 3 characters."],
    ["ann-marie", "Username can only use letters, numbers, and underscores."],
    ["ann marie", "Username can only use letters, numbers, and underscores."],
    ["ännchen", "Username can only use letters, numbers, and underscores."],
    ["9lives", "Username must start with a letter."],
    ["_ann", "Username must start with a letter."],
    ["ann__b", "Username can't contain two underscores in a row."],
    ["ann_", "Username can't end with an underscore."],
    ["Admin", "That username isn't available."],
    ["TALLOWMERETCG", "That username isn't available."],
    ["you", "That username isn't available."],
    ["shitlord", "Please choose a different username."],
    ["sh1tlord", "Please choose a different username."],
    ["b1tch_queen", "Please choose a different username."],
    ["P0rnStar", "Please choose a different username."],
    ["n4z1_fan", "Please choose a different username."],
    // ordinary names that hold a short rude word inside stay allowed
    ["classic_grape", null],
    ["Cucumber7", null],
    ["  ann_b  ", null],
    ["a".repeat(20), null],
  ];
  it.each(cases)("%j → %j", (name, text) => expect(usernameProblem(name)).toBe(text));
});

describe("password rules, as typed", () => {
  const cases = [
    ["", "Choose a password."],
    ["short", "Password must be at least 8 characters."],
    ["x".repeat(26), "Password must be 25 characters or fewer."],
    ["abcdefg ", "Password can't start or end with a space."],
    [" abcdefg", "Password can't start or end with a space."],
    // blanks count towards the length
    ["       a", "Password can't start or end with a space."],
    ["with a space", null],
    ["x".repeat(25), null],
  ];
  it.each(cases)("%j → %j", (password, text) => expect(passwordProblem(password)).toBe(text));
});

describe("sign-up form", () => {
  it("checks the e-mail, then the user name, then the password", () => {
    expect(signUpProblem("bad", "x", "")).toBe("That doesn't look like a valid email address.");
    expect(signUpProblem("a@b.co", "x", "")).toBe("Username must be at least 3 characters.");
    expect(signUpProblem("a@b.co", "ann_b", "")).toBe("Choose a password.");
    expect(signUpProblem(" a@b.co ", " ann_b ", "password1")).toBe(null);
  });
  it("keeps only the code's digits, at most ten", () => {
    expect(codeDigits("12a3 4-5")).toBe("12345");
    expect(codeDigits("123456789012")).toBe("1234567890");
  });
});

describe("service errors in the dialog's words", () => {
  const expiredOrInvalid =
    "That code didn't work. Codes expire, and only the newest one is valid — check you're using the most recent email, then request a new code.";
  const cases = [
    [null, "Something went wrong. Please try again."],
    [undefined, "Something went wrong. Please try again."],
    [{ message: "Invalid login credentials", status: 400 }, "Wrong email or password."],
    [{ message: "User already registered" }, "An account with that email already exists."],
    [{ message: "A user with this email address has already been registered" }, "An account with that email already exists."],
    [{ message: "Token has expired or is invalid" }, expiredOrInvalid],
    [{ message: "Token has expired" }, "That code has expired — request a new one."],
    [{ message: "OTP expired" }, "That code has expired — request a new one."],
    [{ message: "Invalid token" }, "That code isn't right. Check it and try again."],
    [{ message: "Email rate limit exceeded", status: 429 }, "Too many attempts — wait a minute and try again."],
    [{ message: "Too many requests" }, "Too many attempts — wait a minute and try again."],
    [{ message: 'duplicate key value violates unique constraint "profiles_username_key"' }, "That username was just taken — pick another."],
    [{ message: "Database error saving new user: username" }, "That username was just taken — pick another."],
    [{ message: "  Signups not allowed for this instance  " }, "Signups not allowed for this instance"],
    [new Error("Failed to fetch"), "Failed to fetch"],
    [{ message: "{}", status: 500 }, "The server rejected that (HTTP 500). Check the console for details."],
    [{ message: "", status: 500, code: "unexpected_failure" }, "The server rejected that (HTTP 500, unexpected_failure). Check the console for details."],
    [{ message: "[object Object]", code: "over_request_rate_limit" }, "The server rejected that (over_request_rate_limit). Check the console for details."],
    [{ message: "null", name: "AuthRetryableFetchError" }, "The server rejected that (AuthRetryableFetchError). Check the console for details."],
    // the name is given only when neither a status nor a code is known
    [{ status: 502, name: "AuthApiError" }, "The server rejected that (HTTP 502). Check the console for details."],
    [{ code: "" }, "The server didn't say why that failed. Check the console for details."],
    [{}, "The server didn't say why that failed. Check the console for details."],
  ];
  it.each(cases)("%j", (error, text) => expect(authErrorText(error)).toBe(text));

  it("writes only the error's kind and words to the console, never a session", () => {
    const error = Object.assign(new Error("boom"), { status: 500, code: "x", session: { access_token: "secret.jwt" } });
    expect(JSON.stringify(authErrorForLog(error))).not.toContain("secret.jwt");
    expect(authErrorForLog(error)).toEqual({ name: "Error", message: "boom", status: 500, code: "x" });
  });
});
