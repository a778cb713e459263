// @vitest-environment node
import { describe, it, expect } from "vitest";
import { renderPrimer, escapeHtml, primerLinkTarget, LINK_ATTRIBUTE } from "./primer.js";

const OUR_TAG = new RegExp(
  `^<(/?(p|h[1-6]|blockquote|ul|ol|li|pre|code|strong|em|a)|hr|a ${LINK_ATTRIBUTE}="[^"<>]*" class="primer-link" role="link" tabindex="0")>$`,
);

describe("primer renderer", () => {
  it("renders the block rules", () => {
    const cases = [
      ["# Title", "<h1>Title</h1>"],
      ["###### Six", "<h6>Six</h6>"],
      ["####### Seven", "<p>####### Seven</p>"],
      ["#NoSpace", "<p>#NoSpace</p>"],
      ["---", "<hr>"],
      ["  ***  ", "<hr>"],
      ["-*-", "<p>-*-</p>"],
      ["> one\n> two", "<blockquote>one two</blockquote>"],
      ["  >quoted", "<blockquote>quoted</blockquote>"],
      ["- a\n* b\n+ c", "<ul><li>a</li><li>b</li><li>c</li></ul>"],
      ["1. first\n2. second", "<ol><li>first</li><li>second</li></ol>"],
      ["line one\nline two\n\nnext", "<p>line one line two</p>\n<p>next</p>"],
      ["text\n## Head\nmore", "<p>text</p>\n<h2>Head</h2>\n<p>more</p>"],
      ["```\n**not bold**\n  kept\n```\nafter", "<pre><code>**not bold**\n  kept</code></pre>\n<p>after</p>"],
      ["```js\nopen to the end", "<pre><code>open to the end</code></pre>"],
      ["a\r\nb\rc", "<p>a b c</p>"],
      ["", ""],
    ];
    for (const [text, html] of cases) expect(renderPrimer(text), JSON.stringify(text)).toBe(html);
  });

  it("formats inline text, with code untouched by the other rules", () => {
    const cases = [
      ["**bold** and *it* and _also_", "<p><strong>bold</strong> and <em>it</em> and <em>also</em></p>"],
      ["`**stars**` then **real**", "<p><code>**stars**</code> then <strong>real</strong></p>"],
      ["`[x](https://a.example)`", "<p><code>[x](https://a.example)</code></p>"],
      [
        "see [the **guide**](https://example.com/a?b=1&c=2)",
        `<p>see <a ${LINK_ATTRIBUTE}="https://example.com/a?b=1&amp;c=2" class="primer-link" role="link" tabindex="0">the <strong>guide</strong></a></p>`,
      ],
      ["- [x](http://a.example) `y`", `<ul><li><a ${LINK_ATTRIBUTE}="http://a.example" class="primer-link" role="link" tabindex="0">x</a> <code>y</code></li></ul>`],
    ];
    for (const [text, html] of cases) expect(renderPrimer(text), text).toBe(html);
  });

  it("never lets typed markup or unsafe links through", () => {
    const cases = [
      ["<img src=x onerror=alert(1)>", "<p>&lt;img src=x onerror=alert(1)&gt;</p>"],
      ["<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"],
      ["[x](javascript:alert(1))", "<p>[x](javascript:alert(1))</p>"],
      ["[x](  https://a.example)", "<p>[x](  https://a.example)</p>"],
      ["[x](//evil.example)", "<p>[x](//evil.example)</p>"],
      ["[x](data:text/html,hi)", "<p>[x](data:text/html,hi)</p>"],
      // Slot markers typed by the user stay text.
      ["<0> and `code`", "<p>&lt;0&gt; and <code>code</code></p>"],
      ["&lt;0&gt;", "<p>&amp;lt;0&amp;gt;</p>"],
      // A quote cannot leave the attribute; a code span cannot enter it.
      [
        '[x](https://a.example/"onclick="alert(1))',
        `<p><a ${LINK_ATTRIBUTE}="https://a.example/&quot;onclick=&quot;alert(1" class="primer-link" role="link" tabindex="0">x</a>)</p>`,
      ],
      ["[x](https://a.example/`y`)", "<p>[x](https://a.example/<code>y</code>)</p>"],
    ];
    for (const [text, html] of cases) {
      const out = renderPrimer(text);
      expect(out, text).toBe(html);
      // Every tag is one of ours; the only attributes are those of our link element.
      const tags = out.match(/<[^>]*>/g) ?? [];
      for (const tag of tags) expect(tag, text).toMatch(OUR_TAG);
    }
  });

  it("escapes the four characters", () => {
    expect(escapeHtml(`a & b < c > d "e" 'f'`)).toBe("a &amp; b &lt; c &gt; d &quot;e&quot; 'f'");
  });
});

describe("primer links", () => {
  // The element lookup is all the function needs of the page.
  class FakeElement {
    constructor(address, parent = null) {
      this.address = address;
      this.parent = parent;
    }
    closest() {
      for (let e = this; e; e = e.parent) if (e.address !== undefined) return e;
      return null;
    }
    getAttribute() {
      return this.address;
    }
  }
  globalThis.Element = FakeElement;
  const always = () => true;

  it("open only checked web addresses, also from inside the link", () => {
    const link = new FakeElement("https://a.example/x");
    const inner = new FakeElement(undefined, link);
    expect(primerLinkTarget(inner, always)).toBe("https://a.example/x");
    expect(primerLinkTarget(new FakeElement("javascript:alert(1)"), always)).toBe(null);
    expect(primerLinkTarget(new FakeElement("https://a.example"), () => false)).toBe(null);
    expect(primerLinkTarget(new FakeElement(undefined), always)).toBe(null);
    expect(primerLinkTarget(null, always)).toBe(null);
  });
});
