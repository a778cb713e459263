import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The built files are embedded into the program and served under one content
// security policy that allows only hashed scripts: the start page must carry no
// inline script, and nothing may be fetched from another host.
export default defineConfig({
  plugins: [react()],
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
