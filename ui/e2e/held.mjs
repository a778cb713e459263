// Tools for the tests of what a page shows while it waits: holding one
// command's answer until the test lets it through, and a record of every
// text that was ever on the page (so a text that flashed for one frame still
// counts).

// Holds every call of `cmd` made by the browser context's pages until
// release(); `requested` resolves at the first call. Undo with done().
export async function holdCommand(context, cmd) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  let seen;
  const requested = new Promise((resolve) => (seen = resolve));
  const handler = async (route) => {
    let body = null;
    try {
      body = route.request().postDataJSON();
    } catch {
      /* not a command call */
    }
    if (body?.cmd !== cmd) return route.fallback();
    seen();
    await released;
    return route.fallback();
  };
  await context.route("**/ipc/invoke", handler);
  return { requested, release, done: () => context.unroute("**/ipc/invoke", handler) };
}

// Types `first` into `field` and leaves it, so the page saves and reloads with `cmd`; holds that
// reload until `second` is being typed into the field, then lets it land and waits for the page to
// draw it. For the fields that must keep what is being typed when a reload lands.
export async function reloadWhileTyping(context, page, cmd, field, first, second) {
  const held = await holdCommand(context, cmd);
  try {
    await field.fill(first);
    await field.blur();
    await held.requested;
    await field.fill(second);
    const landed = page.waitForResponse((r) => r.url().endsWith("/ipc/invoke") && r.request().postDataJSON()?.cmd === cmd);
    held.release();
    await landed;
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  } finally {
    await held.done();
  }
}

// An init script: records in window.__shownTexts each of `texts` the moment
// it appears anywhere in the page.
export function watchTexts(texts) {
  return `(() => {
    const wanted = ${JSON.stringify(texts)};
    window.__shownTexts = [];
    const look = () => {
      const all = document.body ? document.body.innerText : "";
      for (const t of wanted) if (!window.__shownTexts.includes(t) && all.includes(t)) window.__shownTexts.push(t);
    };
    new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
  })();`;
}

export const shownTexts = (page) => page.evaluate(() => window.__shownTexts);
