// The real window (`sorvek --trace`) on a given X display, with its folders under `root`: its trace
// lines as they come, the screen read until it shows what a test waits for, and the parts of the
// page a test finds by their colours on a screen of the window's own size.
import { spawn } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

import { folderEnvironment } from "./harness.js";
import { boxOf, near, readScreen, writePng } from "./x11-screen.js";

// The sanitized build's one report that belongs to the system's JavaScript engine, not to us.
const UBSAN_SUPPRESSIONS = fileURLToPath(new URL("./window-ubsan.supp", import.meta.url));

export const WIDTH = 1180;
export const HEIGHT = 780;
export const TOPBAR = [0x0b, 0x32, 0x2c]; // --forest-deep of the light theme
export const AMBER = [0xd7, 0x99, 0x35]; // the top bar's button and its bottom border
export const ACTIVE_ENTRY = [0xf5, 0xe5, 0xc6]; // --amber-soft: the marked sidebar entry

// `locale`: the desktop's locale variables; every LC_ variable and LANGUAGE of the test's own
// environment is dropped then, so the window sees only these.
export function startWindow(root, display, locale = null) {
  const env = {
    ...process.env,
    ...folderEnvironment(root),
    XDG_CACHE_HOME: join(root, "cache"),
    DISPLAY: display,
    ASAN_OPTIONS: "detect_leaks=0",
    UBSAN_OPTIONS: `suppressions=${UBSAN_SUPPRESSIONS}:print_stacktrace=1`,
  };
  delete env.WAYLAND_DISPLAY;
  if (locale) {
    for (const name of Object.keys(env)) if (name.startsWith("LC_") || name === "LANG" || name === "LANGUAGE") delete env[name];
    Object.assign(env, locale);
  }
  const child = spawn(process.env.SORVEK_APP, ["--trace"], { env, stdio: ["ignore", "pipe", "pipe"] });
  const lines = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    lines.push(line);
    for (const waiter of [...waiters]) if (waiter.pattern.test(line)) waiter.resolve(line);
  });
  child.stderr.resume();
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const watchdog = setTimeout(() => child.kill("SIGKILL"), 180000);
  exited.then(() => clearTimeout(watchdog));
  return {
    lines,
    waitFor(pattern) {
      const found = lines.find((line) => pattern.test(line));
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        waiters.push({ pattern, resolve });
        exited.then(() => reject(new Error(`window ended before ${pattern}:\n${lines.join("\n")}`)));
      });
    },
    async close() {
      child.kill("SIGTERM");
      await exited;
    },
  };
}

// Reads the screen until `find` answers something (the page draws after its commands answer).
export async function untilScreen(file, find, message, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const screen = await readScreen(file);
    const found = find(screen);
    if (found) return { screen, found };
    if (Date.now() > end) {
      await writePng(screen, join(tmpdir(), "sorvek-window-screen-failed.png"));
      throw new Error(`timed out waiting for ${message}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The top bar's button: its amber box in the right half of the top bar's band.
export function topbarButton(screen) {
  return boxOf(screen, { left: WIDTH / 2, top: 0, right: WIDTH, bottom: 92 }, (colour) => near(colour, AMBER, 10));
}

export function activeEntry(screen) {
  return boxOf(screen, { left: 0, top: 100, right: 230, bottom: HEIGHT }, (colour) => near(colour, ACTIVE_ENTRY, 6));
}

// Waits until two readings 100 ms apart agree along the window's left and right edges: the page
// has drawn what the last step changed, and the focus it places a moment after has moved.
export async function settled(file) {
  let previous = null;
  await untilScreen(
    file,
    (screen) => {
      const band = [];
      for (let y = 0; y < HEIGHT; y += 7) band.push(screen.rgb(WIDTH - 40, y).join(","), screen.rgb(4, y).join(","));
      const key = band.join(";");
      const same = key === previous;
      previous = key;
      return same;
    },
    "the screen to settle",
  );
}
