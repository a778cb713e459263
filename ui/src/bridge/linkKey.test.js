import { createHash, createHmac } from "node:crypto";
import { describe, it, expect } from "vitest";
import { hmacSha256, linkKey, sha256 } from "./linkKey.js";

const hex = (bytes) => Buffer.from(bytes).toString("hex");
const token = "7f".repeat(32); // a run's token: 64 characters, one whole block of key

describe("link keys", () => {
  // Lengths around the padding's edges (55, 56, 64 bytes), a key longer than a block, text beyond ASCII.
  const cases = [
    ["", ""],
    ["k", "abc"],
    [token, "x".repeat(55)],
    [token, "x".repeat(56)],
    [token, "x".repeat(64)],
    [token, "y".repeat(200)],
    ["k".repeat(65), "a longer key is hashed first"],
    [token, "/asset\n/home/zoë/.local/share/com.tallowmere.tcg/tallowmere-image-cache/small/ab🐉.jpg"],
  ];
  it.each(cases)("HMAC-SHA256 under %s is the standard one", (key, message) => {
    const enc = new TextEncoder();
    expect(hex(sha256(enc.encode(message)))).toBe(createHash("sha256").update(message).digest("hex"));
    expect(hex(hmacSha256(enc.encode(key), enc.encode(message)))).toBe(createHmac("sha256", key).update(message).digest("hex"));
  });

  it("gives the program's value (tests/shell/loopback_server_test.cpp holds the same)", () => {
    expect(linkKey("ab".repeat(32), "/asset", "/c/small/a.jpg")).toBe("c77a333fe7bfb293500819dc4315236ef6628d5256c06c97de7e525cfebc6ae1");
  });

  it("keys one link: its route and its path", () => {
    const picture = linkKey(token, "/asset", "/c/small/a.jpg");
    expect(picture).toBe(createHmac("sha256", token).update("/asset\n/c/small/a.jpg").digest("hex"));
    expect(linkKey(token, "/ipc/download", "/c/small/a.jpg")).not.toBe(picture);
    expect(linkKey(token, "/asset", "/c/small/b.jpg")).not.toBe(picture);
    expect(linkKey("8".repeat(64), "/asset", "/c/small/a.jpg")).not.toBe(picture);
    expect(linkKey(token, "/ipc/events")).toBe(createHmac("sha256", token).update("/ipc/events\n").digest("hex"));
  });
});
