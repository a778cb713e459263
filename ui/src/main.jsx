import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import "./index.css";
import { detectTransport, isDesktopShell } from "./bridge/index.js";
import { startCloudClient } from "./features/cloud/client.js";
import App from "./shell/App.jsx";
import { preloadPageAt } from "./shell/pages.js";

preloadPageAt(window.location.pathname);

// The bridge is found (or found missing) before anything renders, so no page
// ever calls a command outside the desktop shell. The cloud client is made
// from the program's settings beside the first page; its session is read
// once it is there (features/cloud/auth.jsx waits for it).
detectTransport().then(() => {
  if (isDesktopShell()) startCloudClient();
  createRoot(document.getElementById("root")).render(
    <StrictMode>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </StrictMode>,
  );
});
