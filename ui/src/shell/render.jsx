import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import App from "./App.jsx";

// The interface itself: a chunk of its own, so the entry module that sends the start-up commands is
// small and quick to parse.
export function renderInterface() {
  createRoot(/** @type {HTMLElement} */ (document.getElementById("root"))).render(
    <StrictMode>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </StrictMode>,
  );
}
