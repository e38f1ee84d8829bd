// Starts sorvek-harness with throw-away HOME and XDG folders (or those under a given `root`, which
// then outlives the harness), and stops it by its process id. The launcher runs `true` unless a
// test names its own opener, so saved files never open a viewer.
import { spawn } from "node:child_process";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export function folderEnvironment(root) {
  return {
    HOME: join(root, "home"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_STATE_HOME: join(root, "state"),
    XDG_CONFIG_HOME: join(root, "config"),
  };
}

// `extraArgs`: further flags of the harness (the catalogue seams, for instance).
export async function startHarness({ today, clockControl = false, root: givenRoot, opener = "true", extraArgs = [] } = {}) {
  const binary = process.env.SORVEK_HARNESS;
  if (!binary) throw new Error("SORVEK_HARNESS is not set");
  const root = givenRoot ?? (await mkdtemp(join(tmpdir(), "sorvek-e2e-")));
  const env = { ...process.env, ...folderEnvironment(root) };
  for (const folder of [env.HOME, env.XDG_DATA_HOME, env.XDG_STATE_HOME, env.XDG_CONFIG_HOME]) await mkdir(folder, { recursive: true });
  const args = ["--port", "0"];
  if (process.env.SORVEK_PAGE_DIR) args.push("--page", process.env.SORVEK_PAGE_DIR);
  if (today) args.push("--today", today);
  if (clockControl) args.push("--clock-control");
  args.push("--opener", opener, ...extraArgs);
  const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const firstLine = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => resolve(line));
    child.once("exit", (code) => reject(new Error(`harness ended early (${code})`)));
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(firstLine);
  if (!match) throw new Error(`unexpected harness output: ${firstLine}`);
  const url = `${match[1]}/`;
  const post = async (path, body) => JSON.parse(await (await fetch(`${url}${path}`, { method: "POST", body: JSON.stringify(body) })).text());
  return {
    url,
    root,
    // One command through the bridge, as the page sends it; answers the envelope.
    call: (name, args = {}) => post("call", { service: "cmd", name, args }),
    // Moves the back end's monotonic clock ahead (needs clockControl).
    advanceClock: (seconds) => post("clock", { advanceSeconds: seconds }),
    async stop() {
      child.kill("SIGTERM");
      await exited;
      if (!givenRoot) await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
}
