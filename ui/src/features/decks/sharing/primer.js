// @ts-check
// The primer renderer: a small Markdown subset to HTML. The whole text is
// escaped before any rule runs, so nothing the user typed reaches the page as
// markup; the rules only add our own elements around escaped text.
//
// Inline pieces that later rules must not touch (code spans, links) are set
// aside as "<n>" slots. Escaped text never holds a raw "<", so user text
// cannot forge a slot, and no rule of ours writes "<" followed by a digit.
//
// Links are kept only for absolute http(s) addresses, in a data attribute:
// the element is no real link, and a click opens the address in the user's
// browser through the shell's opener after the same check (primerLinkTarget).

export const LINK_ATTRIBUTE = "data-primer-href";

/** @param {string} text */
export function escapeHtml(text) {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

// An escaped address: the web schemes, then no space, ")" or slot marker.
const LINK = /\[([^\]]*)\]\((https?:\/\/[^\s)<>]+)\)/gi;

/**
 * @param {string} text  escaped text
 * @returns {string}
 */
function formatInline(text) {
  /** @type {string[]} */
  const slots = [];
  const aside = (/** @type {string} */ html) => `<${slots.push(html) - 1}>`;
  const emphasis = (/** @type {string} */ s) =>
    s
      .replace(/\*\*(.+?)\*\*/g, "<strong>$1</strong>")
      .replace(/\*([^*]+)\*/g, "<em>$1</em>")
      .replace(/_([^_]+)_/g, "<em>$1</em>");

  let out = text.replace(/`([^`]+)`/g, (_, code) => aside(`<code>${code}</code>`));
  out = out.replace(LINK, (_, label, address) => aside(`<a ${LINK_ATTRIBUTE}="${address}" class="primer-link" role="link" tabindex="0">${emphasis(label)}</a>`));
  out = emphasis(out);
  const restore = (/** @type {string} */ s) => s.replace(/<(\d+)>/g, (_, i) => restore(slots[Number(i)]));
  return restore(out);
}

const HEADING = /^(#{1,6})\s+(.+)$/;
const RULE = /^\s*(-{3,}|\*{3,}|_{3,})\s*$/;
const QUOTE = /^\s*&gt; ?(.*)$/;
const BULLET = /^[-*+]\s+(.*)$/;
const NUMBERED = /^\d+\.\s+(.*)$/;
const FENCE = /^```/;

/**
 * @param {string} text  the user's primer
 * @returns {string} HTML
 */
export function renderPrimer(text) {
  const lines = escapeHtml(String(text ?? "")).replace(/\r\n?/g, "\n").split("\n");
  /** @type {string[]} */
  const blocks = [];
  /** @type {string[]} */
  let paragraph = [];
  const flush = () => {
    if (paragraph.length) blocks.push(`<p>${formatInline(paragraph.join(" "))}</p>`);
    paragraph = [];
  };
  /**
   * The run of lines from `start` that match `pattern`, each reduced to its first group.
   * @param {number} start
   * @param {RegExp} pattern
   */
  const run = (start, pattern) => {
    const items = [];
    let i = start;
    for (let m; i < lines.length && (m = pattern.exec(lines[i])); i++) items.push(m[1]);
    return { items, next: i };
  };

  for (let i = 0; i < lines.length; ) {
    const line = lines[i];
    let m;
    if (FENCE.test(line)) {
      flush();
      let end = i + 1;
      while (end < lines.length && !FENCE.test(lines[end])) end++;
      blocks.push(`<pre><code>${lines.slice(i + 1, end).join("\n")}</code></pre>`);
      i = end + 1;
    } else if ((m = HEADING.exec(line))) {
      flush();
      const level = m[1].length;
      blocks.push(`<h${level}>${formatInline(m[2])}</h${level}>`);
      i++;
    } else if (RULE.test(line)) {
      flush();
      blocks.push("<hr>");
      i++;
    } else if (QUOTE.test(line)) {
      flush();
      const { items, next } = run(i, QUOTE);
      blocks.push(`<blockquote>${formatInline(items.join(" "))}</blockquote>`);
      i = next;
    } else if (BULLET.test(line) || NUMBERED.test(line)) {
      flush();
      const numbered = !BULLET.test(line);
      const { items, next } = run(i, numbered ? NUMBERED : BULLET);
      const tag = numbered ? "ol" : "ul";
      blocks.push(`<${tag}>${items.map((item) => `<li>${formatInline(item)}</li>`).join("")}</${tag}>`);
      i = next;
    } else if (line.trim() === "") {
      flush();
      i++;
    } else {
      paragraph.push(line);
      i++;
    }
  }
  flush();
  return blocks.join("\n");
}

/**
 * The address a click on rendered primer text should open, or null: the
 * nearest element carrying the link attribute, its address checked again.
 * @param {EventTarget | null} target
 * @param {(url: string) => boolean} isOpenable
 */
export function primerLinkTarget(target, isOpenable) {
  const element = target instanceof Element ? target.closest(`[${LINK_ATTRIBUTE}]`) : null;
  const address = element?.getAttribute(LINK_ATTRIBUTE) ?? null;
  return address !== null && /^https?:\/\//i.test(address) && isOpenable(address) ? address : null;
}
