import "./index.css";
import { detectTransport, isDesktopShell } from "./bridge/index.js";
import { startCloudClient } from "./features/cloud/client.js";
import { preloadPageAt, sendPageLoadAt } from "./shell/pages.js";
import { sendShellStart } from "./shell/startup.js";

preloadPageAt(window.location.pathname);
const rendering = import("./shell/render.jsx");

// The bridge is found (or found missing) before anything renders, so no page
// ever calls a command outside the desktop shell. The start-up commands (the
// shell's and the start page's) go out at once, answered while the interface's
// files are parsed. The cloud client is made from the program's settings
// beside the first page; its session is read once it is there
// (features/cloud/auth.jsx waits for it).
detectTransport().then(async () => {
  if (isDesktopShell()) {
    sendShellStart();
    sendPageLoadAt(window.location.pathname);
    startCloudClient();
  }
  (await rendering).renderInterface();
});
