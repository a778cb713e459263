import { describe, it, expect } from "vitest";
import { isOpenableUrl } from "./shell.js";

describe("outside addresses", () => {
  const urls = [
    ["https://example.com/a?b=1", true],
    ["http://example.com", true],
    ["HTTPS://EXAMPLE.COM/", true],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["/relative", false],
    ["example.com", false],
    [" https://example.com", false],
    ["https://user:pw@example.com", false],
    ["tallowmere://app/", false],
    [42, false],
  ];
  it.each(urls)("opener accepts %s: %s", (url, ok) => expect(isOpenableUrl(url)).toBe(ok));
});
