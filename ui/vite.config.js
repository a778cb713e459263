import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

// The card scanner's text recognizer, copied from its packages into the built
// files under /tesseract/ (the program embeds them; nothing comes from a CDN).
const TESSERACT_FILES = {
  "worker.min.js": "tesseract.js/dist/worker.min.js",
  "tesseract-core-lstm.wasm.js": "tesseract.js-core/tesseract-core-lstm.wasm.js",
  "tesseract-core-lstm.wasm": "tesseract.js-core/tesseract-core-lstm.wasm",
  "tesseract-core-simd-lstm.wasm.js": "tesseract.js-core/tesseract-core-simd-lstm.wasm.js",
  "tesseract-core-simd-lstm.wasm": "tesseract.js-core/tesseract-core-simd-lstm.wasm",
  "eng.traineddata.gz": "@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz",
};
const moduleFile = (path) => fileURLToPath(new URL(`./node_modules/${path}`, import.meta.url));

function tesseractFiles() {
  return {
    name: "tesseract-files",
    generateBundle() {
      for (const [name, path] of Object.entries(TESSERACT_FILES))
        this.emitFile({ type: "asset", fileName: `tesseract/${name}`, source: readFileSync(moduleFile(path)) });
    },
    configureServer(server) {
      server.middlewares.use("/tesseract/", (req, res, next) => {
        const path = TESSERACT_FILES[decodeURIComponent(req.url.split("?")[0].slice(1))];
        if (!path) return next();
        res.setHeader("Content-Type", path.endsWith(".wasm") ? "application/wasm" : "application/octet-stream");
        res.end(readFileSync(moduleFile(path)));
      });
    },
  };
}

// The built files are embedded into the program and served under one content
// security policy that allows only hashed scripts: the start page must carry no
// inline script, and nothing may be fetched from another host.
export default defineConfig({
  plugins: [react(), tesseractFiles()],
  base: "/",
  server: { port: 5183, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    include: ["src/**/*.test.{js,jsx}"],
    environment: "node",
  },
});
