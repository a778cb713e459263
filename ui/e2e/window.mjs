// The real window (WebKitGTK) under a virtual X display, for the look tools: started on a data folder of
// its own beside the caller's event loop, pictured with ImageMagick's import, and given clicks and keys by
// xdotool at the places the same page has its controls in Chromium at the window's size.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { bin, testConfigHome } from "./harness.mjs";

const SCREEN = "1600x1000";

// Runs the calling script again under xvfb-run unless it already runs on the display this started;
// returns only inside that run. `screen` is the display's size, WIDTHxHEIGHT.
export function onVirtualDisplay(scriptPath, screen = SCREEN) {
  if (process.env.TALLOWMERE_LOOK_DISPLAY) return;
  const run = spawnSync("xvfb-run", ["-a", "-s", `-screen 0 ${screen}x24`, process.execPath, scriptPath, ...process.argv.slice(2)], {
    stdio: "inherit",
    env: { ...process.env, TALLOWMERE_LOOK_DISPLAY: "1" },
  });
  process.exit(run.status ?? 1);
}

export const xdo = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

// The window program on `dataDir`, opened on `route`; resolves once its page reports itself ready, with
// its X window's place on the screen. `env` adds to the program's environment (e.g. the page storage);
// `size` ([width, height]) makes the window that size instead of its own, for a page whose controls lie
// below its first screen (the window takes no scrolling that lands where Chromium's would).
export async function startWindow(dataDir, route, env = {}, size = null) {
  const child = spawn(bin, [], {
    env: { ...process.env, TALLOWMERE_DATA_DIR: dataDir, XDG_CONFIG_HOME: testConfigHome(), TALLOWMERE_REPORT_READY: "1", TALLOWMERE_START_PAGE: route, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let text = "";
  await new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`the window never reported its page ready: ${text}`)), 60000);
    const seen = (d) => {
      text += d;
      if (/^Page ready: /m.test(text)) {
        clearTimeout(timer);
        done();
      }
    };
    child.stdout.on("data", seen);
    child.stderr.on("data", seen);
    child.on("exit", (code) => fail(new Error(`the window ended (${code}): ${text}`)));
  });
  const id = xdo("search", "--sync", "--onlyvisible", "--pid", String(child.pid)).split("\n")[0];
  if (size) {
    // Placed at the screen's corner, so a window taller than its own size still lies on the screen.
    xdo("windowmove", "--sync", id, "0", "0");
    xdo("windowsize", "--sync", id, String(size[0]), String(size[1]));
  }
  const geometry = Object.fromEntries(
    xdo("getwindowgeometry", "--shell", id).split("\n").map((l) => l.split("=")).map(([k, v]) => [k, Number(v)]),
  );
  const ended = new Promise((done) => child.once("exit", done));
  return {
    child,
    id,
    x: geometry.X,
    y: geometry.Y,
    width: geometry.WIDTH,
    height: geometry.HEIGHT,
    stop: () => {
      child.kill("SIGTERM");
      return ended;
    },
  };
}

// Where `locator` is centred on the page: the same place in the window.
export async function centre(locator) {
  const box = await locator.boundingBox();
  return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
}

// The pointer rests a moment before pressing: a press that comes with the move is now and then lost.
export function clickWindow(win, [x, y]) {
  xdo("mousemove", "--sync", String(win.x + x), String(win.y + y), "sleep", "0.2", "click", "1");
}

export const settle = (ms) => new Promise((r) => setTimeout(r, ms));

// Types `text` into the field at `place`, replacing what it held. A click's focus reaches the page a
// moment after the click: typing at once loses the first keys.
export async function typeInto(win, place, text) {
  clickWindow(win, place);
  await settle(400);
  xdo("key", "ctrl+a");
  xdo("type", "--delay", "30", text);
}

// The virtual screen as a PNG at `path`: the whole of it, or only the part `win` covers.
export function pictureScreen(path, win = null) {
  const crop = win ? ["-crop", `${win.width}x${win.height}+${win.x}+${win.y}`, "+repage"] : [];
  execFileSync("import", ["-window", "root", ...crop, path]);
  return path;
}
