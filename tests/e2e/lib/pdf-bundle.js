// Bundles pdf-entry.js with the page's own Vite into one classic script inside `folder` (the
// caller's temporary folder), so a test can put the builders into a blank page without a server.
import { spawnSync } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const web = fileURLToPath(new URL("../../../web/", import.meta.url));

export async function bundlePdfBuilders(folder) {
  const out = join(folder, "pdf-entry");
  await mkdir(out, { recursive: true });
  const config = join(out, "vite.config.mjs");
  await writeFile(
    config,
    `export default {
  root: ${JSON.stringify(web)},
  logLevel: "warn",
  build: {
    outDir: ${JSON.stringify(join(out, "dist"))},
    emptyOutDir: true,
    minify: false,
    lib: { entry: ${JSON.stringify(join(here, "pdf-entry.js"))}, name: "sorvekPdfEntry", formats: ["iife"], fileName: () => "pdf-entry.js" },
    rollupOptions: { external: ["html2canvas", "dompurify", "canvg"] },
  },
};
`,
  );
  const result = spawnSync(process.execPath, [join(web, "node_modules/vite/bin/vite.js"), "build", "--config", config], {
    cwd: web,
    encoding: "utf8",
  });
  if (result.status !== 0) throw new Error(`bundling the PDF builders failed:\n${result.stdout}\n${result.stderr}`);
  return join(out, "dist", "pdf-entry.js");
}
