// Starts sorvek-harness with throw-away HOME and XDG folders, and stops it by its process id.
import { spawn } from "node:child_process";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

// root: the folders of an earlier harness, so that a second run (on another --today) finds the
// same database; such a root is left for its owner to remove.
export async function startHarness({ today, root: sharedRoot } = {}) {
  const binary = process.env.SORVEK_HARNESS;
  if (!binary) throw new Error("SORVEK_HARNESS is not set");
  const root = sharedRoot ?? (await mkdtemp(join(tmpdir(), "sorvek-e2e-")));
  const env = {
    ...process.env,
    HOME: join(root, "home"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_STATE_HOME: join(root, "state"),
    XDG_CONFIG_HOME: join(root, "config"),
  };
  for (const folder of [env.HOME, env.XDG_DATA_HOME, env.XDG_STATE_HOME, env.XDG_CONFIG_HOME]) await mkdir(folder, { recursive: true });
  const args = ["--port", "0"];
  if (process.env.SORVEK_PAGE_DIR) args.push("--page", process.env.SORVEK_PAGE_DIR);
  if (today) args.push("--today", today);
  const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const firstLine = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => resolve(line));
    child.once("exit", (code) => reject(new Error(`harness ended early (${code})`)));
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(firstLine);
  if (!match) throw new Error(`unexpected harness output: ${firstLine}`);
  return {
    url: `${match[1]}/`,
    root,
    async stop() {
      child.kill("SIGTERM");
      await exited;
      if (sharedRoot) return;
      await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
}
