import { defineConfig } from "vite";

// The page is served from the window's own scheme: every asset comes from the same origin and
// nothing is inlined into the document (the content-security policy allows no inline script).
export default defineConfig({
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // The PDF writer's HTML and SVG helpers are never called: they stay out of the bundle.
    rollupOptions: { external: ["html2canvas", "dompurify", "canvg"] },
  },
  server: { port: 1430, strictPort: true },
});
