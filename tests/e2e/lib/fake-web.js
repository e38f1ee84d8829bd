// The online services' stand-ins for browser tests: sorvek-fake-web (built beside the harness)
// serving a route table over loopback HTTP (the catalogue base) and HTTPS (cover hosts), and the
// harness flags that point the back end at them.
import { spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";

export const COVER_HOST = "books.google.com";

// routes: [{path, query?, status?, type?, body? | bodyBase64?, headers?}], first match answers.
export async function startFakeWeb(routes) {
  const harness = process.env.SORVEK_HARNESS;
  if (!harness) throw new Error("SORVEK_HARNESS is not set");
  const folder = await mkdtemp(join(tmpdir(), "sorvek-fake-web-"));
  const routesFile = join(folder, "routes.json");
  await writeFile(routesFile, JSON.stringify(routes));
  const binary = join(dirname(harness), "sorvek-fake-web");
  const child = spawn(binary, ["--routes", routesFile, "--tls-folder", folder, "--tls-name", COVER_HOST], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`sorvek-fake-web ended early (${code})`)));
  });
  const match = /^listening (http:\/\/127\.0\.0\.1:\d+) https:\/\/127\.0\.0\.1:(\d+)$/.exec(line);
  if (!match) throw new Error(`unexpected sorvek-fake-web output: ${line}`);
  const [, base, tlsPort] = match;
  return {
    base,
    coverBase: `https://${COVER_HOST}:${tlsPort}`,
    // The flags that send the harness's catalogue and cover requests here. The catalogue goes over
    // HTTPS too, so the Open Library cover addresses it writes are ones a book may be saved with.
    harnessArgs: [
      "--catalogue-base", `https://${COVER_HOST}:${tlsPort}`,
      "--catalogue-ca", join(folder, "loopback-cert.pem"),
      "--resolve", `${COVER_HOST}:${tlsPort}:127.0.0.1`,
      "--cover-allow-address", "127.0.0.1",
    ],
    async requests() {
      return (await fetch(`${base}/__requests`)).json();
    },
    async stop() {
      child.kill("SIGTERM");
      await exited;
      await rm(folder, { recursive: true, force: true });
    },
  };
}
