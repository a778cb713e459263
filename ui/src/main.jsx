import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import "./index.css";
import { detectTransport } from "./bridge/index.js";
import App from "./shell/App.jsx";
import { preloadPageAt } from "./shell/pages.js";

preloadPageAt(window.location.pathname);

// The bridge is found (or found missing) before anything renders, so no page
// ever calls a command outside the desktop shell.
detectTransport().then(() => {
  createRoot(document.getElementById("root")).render(
    <StrictMode>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </StrictMode>,
  );
});
