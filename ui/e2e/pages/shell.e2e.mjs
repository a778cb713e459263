import { readdirSync } from "node:fs";
// The frame around the pages: the notice outside the program, start-up,
// the sidebar and its game switcher, the palette, the shortcuts, and the
// served files' policy.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { uiDir, tempDir, sqlite, startProgram, startSeededProgram, startStaticServer, openApp, skipTour } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";
import { holdCommand, watchTexts } from "../held.mjs";
import { GLOW_STEP, SPARK_FPS } from "../../src/shell/background.js";

// Whether the background's two animations run: the glow's (the body's ::after) and the embers'.
const backgroundMoving = (page) =>
  page.evaluate(() =>
    [getComputedStyle(document.body, "::after"), getComputedStyle(document.querySelector(".embers i"))].map(
      (style) => style.animationPlayState === "running",
    ),
  );

// The first page of the seeded program shows the start tour here.
suite.keepTour = true;

test("the web build outside the program shows the notice page", async () => {
  const dist = join(uiDir, "dist");
  assert.ok(existsSync(join(dist, "index.html")), "run npm run build first");
  const base = await startStaticServer(dist);
  const page = await suite.context.newPage();
  await page.goto(`${base}/`);
  const notice = page.getByTestId("notice");
  await notice.waitFor();
  assert.match(await notice.innerText(), /Tallowmere TCG/);
  assert.match(await notice.innerText(), /desktop application/);
  assert.equal(await page.getByTestId("sidebar").count(), 0);
  assert.deepEqual(await backgroundMoving(page), [true, true], "a screen without a ready report starts the background");
  await page.close();
});

test("the background stays still until the first screen is shown, then moves on every page", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  // Its state when the document has loaded, before the interface's first render.
  const atLoad = `document.addEventListener("DOMContentLoaded", () => {
    window.__motionAtLoad = [getComputedStyle(document.body, "::after"), getComputedStyle(document.querySelector(".embers i"))]
      .map((style) => style.animationPlayState === "running");
  });`;
  const held = await holdCommand(suite.context, "db_status");
  try {
    const page = await openApp(suite.context, suite.seeded, "/", { init: atLoad });
    await held.requested;
    assert.deepEqual(await page.evaluate(() => window.__motionAtLoad), [false, false], "still while the interface loads");
    await page.getByText("Starting Tallowmere…").waitFor();
    assert.deepEqual(await backgroundMoving(page), [true, true], "the start-up spinner is a screen shown");
    held.release();
    await page.locator('html[data-ready="dashboard"]').waitFor({ state: "attached" });
    await skipTour(page);
    await page.getByTestId("sidebar").getByRole("link", { name: "Cards" }).click();
    await page.locator('html[data-ready="cards"]').waitFor({ state: "attached" });
    assert.deepEqual(await backgroundMoving(page), [true, true], "it keeps moving from page to page");
    assert.deepEqual(page.errors, []);
    await page.evaluate(() => localStorage.removeItem("tm_onboarded")); // the later tests start with the tour
    await page.close();
  } finally {
    held.release();
    await held.done();
  }
});

test("a start page drawn at once from its early replies starts the background when it is on screen", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  // The interface's files wait for the status reply, so the first render has it and shows no spinner.
  let statusIn;
  const status = new Promise((resolve) => (statusIn = resolve));
  const holdInterface = async (route) => {
    await status;
    return route.fallback();
  };
  await suite.context.route("**/assets/render-*.js", holdInterface);
  const page = await suite.context.newPage();
  page.on("response", (r) => {
    if (r.url().endsWith("/ipc/invoke") && r.request().postDataJSON()?.cmd === "db_status") statusIn();
  });
  const seen = watchTexts(["Starting Tallowmere…"]);
  try {
    await page.addInitScript(seen);
    const url = new URL("/", suite.seeded.base);
    url.searchParams.set("token", suite.seeded.token);
    await page.goto(url.href);
    await page.locator('html[data-ready="dashboard"]').waitFor({ state: "attached" });
    assert.deepEqual(await page.evaluate(() => window.__shownTexts), [], "no spinner came first");
    assert.deepEqual(await backgroundMoving(page), [true, true]);
  } finally {
    await suite.context.unroute("**/assets/render-*.js", holdInterface);
    await page.close();
  }
});

// The background's clock, read in the page: each driven animation's name, play state and time.
const backgroundClock = (page) =>
  page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a.animationName === "rise" || a.animationName === "heat")
      .map((a) => ({
        name: a.animationName,
        state: a.playState,
        time: a.currentTime,
        held: a.effect.target?.hasAttribute?.("data-held") ?? false,
      })),
  );

// Waits until every spark's time has gone past `after` (ms), or it is held under an opaque part of the
// page (unseen there, it is not moved).
const sparksPast = (page, after) =>
  page.waitForFunction(
    (t) => {
      const sparks = document.getAnimations().filter((a) => a.animationName === "rise");
      const past = (a) => a.currentTime > t || a.effect.target.hasAttribute("data-held");
      return sparks.length === 6 && sparks.every(past);
    },
    after,
    { polling: 50 },
  );

test("the background moves a few frames a second, the sparks together, and holds while unseen or reduced", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await openApp(suite.context, suite.seeded);
  await page.locator('html[data-ready="dashboard"]').waitFor({ state: "attached" });
  await skipTour(page);
  await sparksPast(page, 0);
  let clock = await backgroundClock(page);
  assert.deepEqual(clock.map((a) => a.name).sort(), ["heat", ...Array(6).fill("rise")]);
  assert.ok(clock.every((a) => a.state === "paused"), "held by the page's clock, not drawn at the display's rate");
  // The sparks move together: on one frame, a spark at about the height of another half a frame later
  // (but for those held unseen under a panel).
  const sparks = () => clock.filter((a) => a.name === "rise").map((a) => a.time);
  const sparkFrames = () => {
    const times = clock.filter((a) => a.name === "rise" && !a.held).map((a) => a.time);
    return { count: new Set(times).size, apart: Math.max(...times) - Math.min(...times) };
  };
  for (let i = 0; i < 6; i += 1) {
    const { count, apart } = sparkFrames();
    assert.ok(count <= 2 && apart < 250, `the sparks' times ${sparks()}`);
    await sparksPast(page, Math.max(...sparks()));
    clock = await backgroundClock(page);
  }
  // The glow moves only when its breath has visibly gone on: it is never more than a step of its breath
  // behind the declared one at the sparks' time (the engine's own value there, read by placing the glow
  // at that time for a moment).
  const glow = () => clock.find((a) => a.name === "heat").time;
  const glowBehind = () =>
    page.evaluate(() => {
      const animations = document.getAnimations();
      const heat = animations.find((a) => a.animationName === "heat");
      const at = Math.max(...animations.filter((a) => a.animationName === "rise").map((a) => a.currentTime));
      const opacity = () => Number(getComputedStyle(document.body, "::after").opacity);
      const drawn = heat.currentTime;
      const shown = opacity();
      heat.currentTime = at;
      const declared = opacity();
      heat.currentTime = drawn;
      const least = Number(getComputedStyle(document.documentElement).getPropertyValue("--heat-opacity")) * 0.7;
      // Its range: from 70 % of the theme's glow to all of it.
      return { behind: Math.abs(declared - shown) / (least / 0.7 - least), drawn, at };
    });
  for (let i = 0; i < 8; i += 1) {
    const { behind, drawn, at } = await glowBehind();
    // A step, and what the breath does in a frame at its steepest (its easing starts at 3.5 times the mean).
    const most = GLOW_STEP + (3.5 * 1000) / SPARK_FPS / 7000 + 0.01;
    assert.ok(behind <= most, `the glow drawn at ${drawn} ms is ${behind} of its breath behind ${at} ms`);
    await sparksPast(page, at);
  }
  const firstGlow = glow();
  await page.waitForFunction(
    (t) => document.getAnimations().find((a) => a.animationName === "heat").currentTime > t,
    firstGlow,
    { polling: 50 },
  );
  assert.ok((await backgroundClock(page)).every((a) => a.time > 0));

  // The document hidden (the window minimised or on another workspace): nothing moves until it shows.
  const setVisibility = (state) =>
    page.evaluate((s) => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => s });
      document.dispatchEvent(new Event("visibilitychange"));
    }, state);
  await setVisibility("hidden");
  clock = await backgroundClock(page);
  const held = sparks();
  // A few of the clock's frames later, by the page's own clock.
  const later = await page.evaluate(() => performance.now() + 400);
  await page.waitForFunction((t) => performance.now() > t, later, { polling: 50 });
  clock = await backgroundClock(page);
  assert.deepEqual(sparks(), held, "no frame while hidden");
  await setVisibility("visible");
  await sparksPast(page, Math.max(...held));

  // Reduced motion: the sparks rest below the bottom edge, unseen, and the glow holds still.
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.waitForFunction(() =>
    document
      .getAnimations()
      .filter((a) => a.animationName === "rise" || a.animationName === "heat")
      .every((a) => a.effect.getComputedTiming().progress === null),
  );
  const sparksLook = await page.evaluate(() =>
    [...document.querySelectorAll(".embers i")].map((i) => ({
      opacity: getComputedStyle(i).opacity,
      below: i.getBoundingClientRect().top >= window.innerHeight,
    })),
  );
  assert.deepEqual(sparksLook, Array(6).fill({ opacity: "0", below: true }));
  clock = await backgroundClock(page);
  const stopped = clock.map((a) => a.time);
  const afterStop = await page.evaluate(() => performance.now() + 400);
  await page.waitForFunction((t) => performance.now() > t, afterStop, { polling: 50 });
  clock = await backgroundClock(page);
  assert.deepEqual(clock.map((a) => a.time), stopped, "the clock stays stopped");
  await page.emulateMedia({ reducedMotion: "no-preference" });
  await sparksPast(page, Math.max(...stopped));
  assert.deepEqual(page.errors, []);
  await page.evaluate(() => localStorage.removeItem("tm_onboarded")); // the later tests start with the tour
  await page.close();
});

// Each spark's --rise as the clock placed it (null: not placed).
const sparksRise = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".embers i")].map((i) => {
      const rise = i.style.getPropertyValue("--rise");
      return rise === "" ? null : Number(rise);
    }),
  );

// Tells the page's background clock it paints without a compositor, as the window does before the
// page's scripts run: the clock reads it when it starts again, after the page was hidden and shown.
const paintWithoutCompositor = (page) =>
  page.evaluate(() => {
    Object.defineProperty(window, "__TALLOWMERE__", { configurable: true, value: { paintsWithoutCompositor: true } });
    for (const state of ["hidden", "visible"]) {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
      document.dispatchEvent(new Event("visibilitychange"));
    }
  });

test("painted without a compositor, a spark under an opaque part of the page is held there, and comes out on its own time", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await openApp(suite.context, suite.seeded);
  await page.locator('html[data-ready="dashboard"]').waitFor({ state: "attached" });
  await skipTour(page);
  await sparksPast(page, 0);
  // The page's own panels out of the way (hidden, they are not hit): only the cover lies over the sparks.
  await page.addStyleTag({ content: "#root > :not(#cover) { visibility: hidden }" });
  await paintWithoutCompositor(page);
  await page.locator("html[data-sparks-placed]").waitFor({ state: "attached" });
  const cover = (background) =>
    page.evaluate((colour) => {
      document.getElementById("cover")?.remove();
      if (!colour) return;
      const cover = document.createElement("div");
      cover.id = "cover";
      cover.style.cssText = `position: fixed; inset: -40px; background: ${colour}`;
      document.getElementById("root").append(cover);
    }, background);
  // Each spark's --rise and whether it is held.
  const sparksNow = () =>
    page.evaluate(() =>
      [...document.querySelectorAll(".embers i")].map((i) => ({
        rise: Number(i.style.getPropertyValue("--rise")),
        held: i.hasAttribute("data-held"),
      })),
    );
  // Until every spark has moved from where it was (or, from `held`, is held).
  const allMoved = (from, held = false) =>
    page.waitForFunction(
      ([before, orHeld]) =>
        [...document.querySelectorAll(".embers i")].every(
          (i, n) => Number(i.style.getPropertyValue("--rise")) !== before[n].rise || (orHeld && i.hasAttribute("data-held")),
        ),
      [from, held],
      { polling: 50 },
    );

  // Translucent, the sparks show through it: they go on moving.
  await cover("rgba(0, 0, 0, 0.7)");
  await allMoved(await sparksNow());
  assert.deepEqual((await sparksNow()).map((s) => s.held), Array(6).fill(false));

  // Opaque over the whole window: every spark is held where it was drawn (one that starts again below
  // the edge, out of the page, is moved there, and held again once it rises under it).
  await cover("rgb(19, 23, 34)");
  await page.waitForFunction(
    () => [...document.querySelectorAll(".embers i")].every((i) => i.hasAttribute("data-held")),
    null,
    { polling: 50 },
  );
  const first = await sparksNow();
  const later = await page.evaluate(() => performance.now() + 400);
  await page.waitForFunction((t) => performance.now() > t, later, { polling: 50 });
  const second = await sparksNow();
  // Held both times: not moved, but for one that started its run again (held again further down).
  const heldThrough = second.filter((s, n) => s.held && first[n].held && s.rise >= first[n].rise);
  assert.ok(heldThrough.length >= 4, `held: ${JSON.stringify(second)}`);
  second.forEach((s, n) => {
    if (s.held && first[n].held && s.rise >= first[n].rise) assert.equal(s.rise, first[n].rise, "moved under the cover");
  });

  // Taken away: each spark comes out where its own time has taken it.
  await cover(null);
  await allMoved(second);
  const out = await sparksNow();
  assert.deepEqual(out.map((s) => s.held), Array(6).fill(false));
  assert.deepEqual(page.errors, []);
  await page.evaluate(() => localStorage.removeItem("tm_onboarded")); // the later tests start with the tour
  await page.close();
});

test("painted without a compositor, the sparks and the glow are placed as declared and handed back for reduced motion", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await openApp(suite.context, suite.seeded);
  await page.locator('html[data-ready="dashboard"]').waitFor({ state: "attached" });
  await skipTour(page);
  await sparksPast(page, 0);
  await paintWithoutCompositor(page);
  await page.locator("html[data-sparks-placed][data-glow-placed]").waitFor({ state: "attached" });
  const names = () => page.evaluate(() => document.getAnimations().map((a) => a.animationName).sort());
  assert.deepEqual(await names(), [], "the sparks and the glow are no longer animations of the engine");
  const first = await sparksRise(page);
  assert.ok(first.every((r) => r !== null && r >= 0 && r < 1), `placed at ${first}`);
  await page.waitForFunction(
    (before) =>
      [...document.querySelectorAll(".embers i")].every(
        (i, n) =>
          Number(i.style.getPropertyValue("--rise")) !== before[n] || before[n] === 0 || i.hasAttribute("data-held"),
      ),
    first,
    { polling: 50 },
  );

  const breath = () => page.evaluate(() => document.body.style.getPropertyValue("--breath"));
  const breathFirst = await breath();
  await page.waitForFunction(
    (before) => !["", before].includes(document.body.style.getPropertyValue("--breath")),
    breathFirst,
    { polling: 50 },
  );

  // The look: each spark as the sheet's own animation draws it at that point of its run (read by giving
  // the sparks back to the sheet for a moment, within one script: no frame is drawn meanwhile).
  const looks = await page.evaluate(() => {
    const sparks = [...document.querySelectorAll(".embers i")];
    const look = (i) => {
      const style = getComputedStyle(i);
      return { transform: new DOMMatrix(style.transform).toFloat64Array(), opacity: Number(style.opacity) };
    };
    const rises = sparks.map((i) => Number(i.style.getPropertyValue("--rise")));
    const placed = sparks.map(look);
    document.documentElement.removeAttribute("data-sparks-placed");
    const declared = sparks.map((i, n) => {
      const animation = i.getAnimations().find((a) => a.animationName === "rise");
      const { duration, delay } = animation.effect.getTiming();
      animation.pause();
      animation.currentTime = delay + rises[n] * duration;
      return look(i);
    });
    document.documentElement.setAttribute("data-sparks-placed", "");
    // The glow at a time of its breath: as its animation draws it, and from --breath, its breath eased
    // as the engine eases it.
    const glowLook = () => {
      const style = getComputedStyle(document.body, "::after");
      return { transform: new DOMMatrix(style.transform).toFloat64Array(), opacity: Number(style.opacity) };
    };
    const root = document.documentElement;
    const kept = document.body.style.getPropertyValue("--breath");
    const glows = [1234, 9100].map((at) => {
      // The sheet's animation comes back new each time the glow is handed back.
      root.removeAttribute("data-glow-placed");
      const heat = document.getAnimations().find((a) => a.animationName === "heat");
      heat.pause();
      heat.currentTime = at;
      const declared = glowLook();
      const timing = heat.effect.getTiming();
      const copy = new Animation(
        new KeyframeEffect(null, null, { ...timing, easing: heat.effect.getKeyframes()[0].easing, fill: "both" }),
        null,
      );
      copy.currentTime = at;
      root.setAttribute("data-glow-placed", "");
      document.body.style.setProperty("--breath", String(copy.effect.getComputedTiming().progress));
      const placed = glowLook();
      return { at, declared, placed };
    });
    root.setAttribute("data-glow-placed", "");
    document.body.style.setProperty("--breath", kept);
    return { rises, placed, declared, glows };
  });
  for (const { at, declared, placed } of looks.glows) {
    const apart = Math.max(...placed.transform.map((v, k) => Math.abs(v - declared.transform[k])));
    assert.ok(apart < 0.001, `the glow at ${at} ms: ${placed.transform} beside ${declared.transform}`);
    assert.ok(Math.abs(placed.opacity - declared.opacity) < 0.001, `the glow at ${at} ms: ${placed.opacity} beside ${declared.opacity}`);
  }
  looks.placed.forEach((placed, n) => {
    const declared = looks.declared[n];
    const apart = Math.max(...placed.transform.map((v, k) => Math.abs(v - declared.transform[k])));
    assert.ok(apart < 0.01, `spark ${n} at ${looks.rises[n]}: ${placed.transform} beside ${declared.transform}`);
    assert.ok(Math.abs(placed.opacity - declared.opacity) < 0.001, `spark ${n}: opacity ${placed.opacity} beside ${declared.opacity}`);
  });

  // Reduced motion: the sheet has the sparks again, ended at once, out of sight; lifted, they are placed again.
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.locator("html:not([data-sparks-placed]):not([data-glow-placed])").waitFor({ state: "attached" });
  assert.deepEqual(await sparksRise(page), Array(6).fill(null));
  // Their animations end at once (and so leave the document's list): each spark rests unseen below the edge.
  await page.waitForFunction(() =>
    [...document.querySelectorAll(".embers i")].every(
      (i) => getComputedStyle(i).opacity === "0" && i.getBoundingClientRect().top >= window.innerHeight,
    ),
  );
  await page.emulateMedia({ reducedMotion: "no-preference" });
  await page.locator("html[data-sparks-placed][data-glow-placed]").waitFor({ state: "attached" });
  assert.deepEqual(await names(), []);
  assert.deepEqual(page.errors, []);
  await page.evaluate(() => localStorage.removeItem("tm_onboarded")); // the later tests start with the tour
  await page.close();
});

test("the page loads into the frame with the staging banner and version", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await openApp(suite.context, suite.seeded);
  await skipTour(page);
  await page.getByTestId("sidebar").waitFor();
  await page.getByTestId("dashboard").waitFor();
  assert.equal(new URL(page.url()).pathname, "/", "the token leaves the address and home is the dashboard");
  assert.equal(new URL(page.url()).search, "");
  assert.match(await page.getByTestId("staging-banner").innerText(), /TEST ENVIRONMENT — not your real collection/);
  await page.getByText("Local-first · Offline · v0.7.2").waitFor();
  assert.equal(await page.locator("html").getAttribute("data-game"), "mtg");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the theme switch from the palette survives a reload", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await openApp(suite.context, suite.seeded);
  await page.getByTestId("sidebar").waitFor();
  assert.equal(await page.locator("html.light").count(), 0);
  await page.keyboard.press("Control+k");
  await page.getByPlaceholder("Type a command or search…").fill("toggle dark");
  await page.keyboard.press("Enter");
  await page.locator("html.light").waitFor({ state: "attached" });
  assert.equal(sqlite(suite.seeded.dataDir, "SELECT value FROM app_settings WHERE key='dark_mode'"), "false");
  await page.reload();
  await page.getByTestId("sidebar").waitFor();
  await page.locator("html.light").waitFor({ state: "attached" });
  // and back, so later tests see the default
  await page.keyboard.press("Control+k");
  await page.getByPlaceholder("Type a command or search…").fill("toggle dark");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => !document.documentElement.classList.contains("light"));
  await page.close();
});

test("keyboard shortcuts: slash focuses search, Ctrl+K opens the palette", async (t) => {
  if (needsCore(t)) return;
  const page = await openApp(suite.context, suite.seeded, "/cards");
  await page.getByText("66 cards match your search").waitFor();
  await page.keyboard.press("/");
  await page.waitForFunction(() => document.activeElement?.id === "global-card-search");
  await page.keyboard.type("/");
  assert.equal(await page.locator("#global-card-search").inputValue(), "/", "slash types inside a field");
  // Where the focus is once the page has handled Ctrl+K, before any frame is drawn: a listener added
  // now runs after the window's shortcut listener (added when the frame mounted) and after the render
  // it caused. The next key a user types goes there, however slow the frames are.
  await page.evaluate(() =>
    window.addEventListener("keydown", (e) => {
      if (e.key === "k" && e.ctrlKey) window.__focusAfterPaletteKey = document.activeElement?.getAttribute("aria-label");
    }),
  );
  await page.keyboard.press("Control+k");
  const palette = page.getByRole("dialog", { name: "Command palette" });
  await palette.waitFor();
  assert.equal(await page.evaluate(() => window.__focusAfterPaletteKey), "Command or card search", "the palette's field has the focus as soon as it opens");
  await page.keyboard.type("sol ring");
  await palette.getByText("Search cards for “sol ring”").waitFor();
  await page.keyboard.press("Enter");
  await palette.waitFor({ state: "detached" });
  await page.waitForFunction(() => document.getElementById("global-card-search")?.value === "sol ring");
  assert.match(page.url(), /\/cards\?q=sol%20ring$/);
  await page.keyboard.press("Control+2");
  await page.waitForURL(/\/cards$/);
  await page.close();
});

test("Escape closes the first-run tour as Skip does, and it stays closed", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  // A program of its own is an origin of its own: its first page shows the tour.
  const program = await startSeededProgram();
  const page = await openApp(suite.context, program);
  const tour = page.getByRole("dialog", { name: "Tour" });
  await tour.getByRole("button", { name: "Next" }).click();
  await tour.getByText("Find cards fast").waitFor();
  await page.keyboard.press("Escape");
  await tour.waitFor({ state: "detached" });
  await page.getByTestId("dashboard").waitFor();
  await page.reload();
  await page.getByTestId("dashboard").waitFor();
  assert.equal(await tour.count(), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the game switcher changes the active game and reloads", async (t) => {
  if (needsCore(t)) return;
  const page = await openApp(suite.context, suite.seeded, "/cards");
  const lorcana = page.getByTestId("sidebar").locator('[data-game-id="lorcana"]');
  await lorcana.waitFor();
  assert.equal(await lorcana.getAttribute("title"), "Disney Lorcana — 3 cards synced");
  await Promise.all([page.waitForEvent("load"), lorcana.click()]);
  await page.getByText("3 cards match your search").waitFor();
  assert.equal(await page.locator("html").getAttribute("data-game"), "lorcana");
  assert.equal(await page.getByTestId("sidebar").locator('[data-game-id="lorcana"]').getAttribute("aria-pressed"), "true");
  // The search's example and its cost sorts are Lorcana's own, not Magic's.
  const box = page.locator("#global-card-search");
  assert.match(await box.getAttribute("placeholder"), /t:song/);
  assert.doesNotMatch(await box.getAttribute("placeholder"), /Sol Ring|c:wu/);
  const sorts = await page.getByRole("combobox", { name: "Sort" }).locator("option").allInnerTexts();
  assert.ok(sorts.includes("Ink cost ↑") && !sorts.some((s) => s.startsWith("Mana value")), sorts.join(", "));
  await page.getByTestId("color-filter").getByText("Ruby").click();
  await page.getByText("1 card matches your search").waitFor();
  await Promise.all([page.waitForEvent("load"), page.getByTestId("sidebar").locator('[data-game-id="mtg"]').click()]);
  await page.getByText("66 cards match your search").waitFor();
  await page.close();
});

test("a failing status read shows the start-up failure panel", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const dataDir = tempDir("tm-e2e-broken-");
  const server = await startProgram(dataDir);
  sqlite(dataDir, "DROP TABLE row_counts;"); // a table the status read needs
  const page = await openApp(suite.context, server);
  const panel = page.getByRole("alert");
  await panel.getByText(/^Failed to start: .+/).waitFor();
  assert.equal(await page.getByTestId("sidebar").count(), 0);
  assert.deepEqual(await backgroundMoving(page), [true, true], "the failure panel starts the background");
  await page.close();
});

test("the policy header lists the hash of every served script", async () => {
  const res = await fetch(`${suite.seeded.base}/`, { headers: { "X-Tallowmere-Token": suite.seeded.token } });
  const policy = res.headers.get("content-security-policy");
  assert.ok(policy, "policy header present");
  const html = await res.text();
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/i, "no inline script");
  assert.doesNotMatch(html, /http-equiv/i, "no policy element");
  const scriptSrc = policy.split("; ").find((d) => d.startsWith("script-src "));
  assert.ok(scriptSrc);
  // Every script reachable from the start page: its module tag, then every
  // static and dynamic import inside the chunks.
  const get = async (path) =>
    Buffer.from(await (await fetch(`${suite.seeded.base}${path}`, { headers: { "X-Tallowmere-Token": suite.seeded.token } })).arrayBuffer());
  const pending = [...html.matchAll(/src="(\/assets\/[^"]+\.js)"/g)].map((m) => m[1]);
  const seen = new Set();
  while (pending.length) {
    const path = pending.pop();
    if (seen.has(path)) continue;
    seen.add(path);
    const body = await get(path);
    const hash = `'sha256-${createHash("sha256").update(body).digest("base64")}'`;
    assert.ok(scriptSrc.includes(hash), `${path} ${hash} not in ${scriptSrc}`);
    for (const m of body.toString("utf8").matchAll(/["'`(]\.\/([A-Za-z0-9_-]+\.js)["'`)]/g)) pending.push(`/assets/${m[1]}`);
    for (const m of body.toString("utf8").matchAll(/\/assets\/([A-Za-z0-9_-]+\.js)/g)) pending.push(`/assets/${m[1]}`);
  }
  // The text recognizer's worker and engine loaders, which the scanner names by path.
  for (const path of ["/tesseract/worker.min.js", "/tesseract/tesseract-core-lstm.wasm.js", "/tesseract/tesseract-core-simd-lstm.wasm.js"]) {
    const hash = `'sha256-${createHash("sha256").update(await get(path)).digest("base64")}'`;
    assert.ok(scriptSrc.includes(hash), `${path} ${hash} not in ${scriptSrc}`);
    seen.add(path);
  }
  const listed = scriptSrc.match(/'sha256-[A-Za-z0-9+/]{43}='/g) ?? [];
  assert.ok(seen.size >= 2, `scripts found: ${[...seen]}`);
  // Scripts loaded by name rather than imported (the text recognition worker and its cores) are
  // listed too: one hash per script file of the build, no more.
  const scriptFiles = readdirSync(new URL("../../dist/", import.meta.url), { recursive: true }).filter((f) =>
    /\.m?js$/.test(String(f)),
  );
  assert.ok(scriptFiles.length >= seen.size);
  assert.equal(listed.length, scriptFiles.length, "one hash per script file, no more");
});
