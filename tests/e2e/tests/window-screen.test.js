// The real window at its own size (1180 x 780) on a private Xvfb screen, looked at as a person
// looks at it: regions of the screen are compared, not pixels. The theme selector's text must be
// legible against its own background in the toolkit's theme, and opening the dashboard must leave
// the top bar (with its button) at the top while only the main area scrolls.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { addBook, addStudent, call, createLibrary } from "../lib/desk-data.js";
import { folderEnvironment, startHarness } from "../lib/harness.js";
import { boxOf, click, commonColour, contrast, hex, near, readScreen, startXvfb, writePng } from "../lib/x11-screen.js";

const APP = process.env.SORVEK_APP;
// The sanitized build's one report that belongs to the system's JavaScript engine, not to us.
const UBSAN_SUPPRESSIONS = fileURLToPath(new URL("../lib/window-ubsan.supp", import.meta.url));
const WIDTH = 1180;
const HEIGHT = 780;
const TOPBAR = [0x0b, 0x32, 0x2c]; // --forest-deep of the light theme
const AMBER = [0xd7, 0x99, 0x35]; // the top bar's button and its bottom border
const ACTIVE_ENTRY = [0xf5, 0xe5, 0xc6]; // --amber-soft: the marked sidebar entry

// A library whose dashboard is taller than the window: a dozen loans, overdue by now.
async function makeLibrary(root) {
  const harness = await startHarness({ root, today: "2026-09-01" });
  try {
    await createLibrary(harness);
    for (let n = 0; n < 6; n += 1) {
      const student = await addStudent(harness, { schoolNumber: `50${n}`, firstName: `Öğrenci${n}`, lastName: "Deneme", className: "7-A" });
      for (let k = 0; k < 2; k += 1) {
        const bookId = `WIN-${n}${k}`;
        await addBook(harness, { bookId, title: `Pencere kitabı ${n}${k}` });
        await call(harness, "checkout_book", { studentId: student.studentId, bookId });
      }
    }
  } finally {
    await harness.stop();
  }
}

function startWindow(root, display) {
  const env = {
    ...process.env,
    ...folderEnvironment(root),
    XDG_CACHE_HOME: join(root, "cache"),
    DISPLAY: display,
    ASAN_OPTIONS: "detect_leaks=0",
    UBSAN_OPTIONS: `suppressions=${UBSAN_SUPPRESSIONS}:print_stacktrace=1`,
  };
  delete env.WAYLAND_DISPLAY;
  const child = spawn(APP, ["--trace"], { env, stdio: ["ignore", "pipe", "pipe"] });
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
async function untilScreen(file, find, message, timeout = 30000) {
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

const TOP_REGION = { left: 0, top: 0, right: WIDTH, bottom: 92 };
const SIDEBAR = { left: 0, top: 100, right: 230, bottom: HEIGHT };

// The top bar's button: its amber box in the right half of the top bar's band.
function topbarButton(screen) {
  return boxOf(screen, { ...TOP_REGION, left: WIDTH / 2 }, (colour) => near(colour, AMBER, 10));
}

function activeEntry(screen) {
  return boxOf(screen, SIDEBAR, (colour) => near(colour, ACTIVE_ENTRY, 6));
}

// The top bar is at the top: its own colour along the left edge of the band, its button in place.
function topbarInPlace(screen, button) {
  for (let y = 2; y < 90; y += 4) if (!near(screen.rgb(4, y), TOPBAR, 6)) return false;
  const now = topbarButton(screen);
  return Boolean(now && now.top === button.top && now.left === button.left);
}

test("at 1180 x 780 the theme selector reads, and opening the dashboard keeps the top bar in place", { skip: !APP }, async () => {
  const root = await mkdtemp(join(tmpdir(), "sorvek-window-screen-"));
  await mkdir(join(root, "fb"));
  await makeLibrary(root);
  const xvfb = await startXvfb(join(root, "fb"), WIDTH, HEIGHT);
  const window = startWindow(root, xvfb.display);
  try {
    await window.waitFor(/^bridge cmd dashboard_state \{"ok":/);
    const first = await untilScreen(
      xvfb.screenFile,
      (screen) => {
        const button = topbarButton(screen);
        const entry = activeEntry(screen);
        return button && entry && near(screen.rgb(4, 40), TOPBAR, 6) ? { button, entry } : null;
      },
      "the page's top bar and sidebar",
    );
    const { button, entry } = first.found;

    // The theme selector: whatever is drawn in the top bar left of the button.
    const selectBox = boxOf(first.screen, { left: WIDTH / 2, top: 10, right: button.left - 4, bottom: 86 }, (colour) => !near(colour, TOPBAR, 10));
    assert.ok(selectBox && selectBox.right - selectBox.left > 40, `the theme selector is drawn: ${JSON.stringify(selectBox)}`);
    // Its text: inside the border, left of the drop-down arrow (the arrow's contrast is not the text's).
    const inner = { left: selectBox.left + 4, top: selectBox.top + 4, right: selectBox.right - 36, bottom: selectBox.bottom - 4 };
    const ground = commonColour(first.screen, inner);
    let ink = ground;
    for (let y = inner.top; y < inner.bottom; y += 1) {
      for (let x = inner.left; x < inner.right; x += 1) {
        const colour = first.screen.rgb(x, y);
        if (contrast(colour, ground) > contrast(ink, ground)) ink = colour;
      }
    }
    const ratio = contrast(ink, ground);
    assert.ok(ratio >= 4.5, `theme selector text ${hex(ink)} on ${hex(ground)}: contrast ${ratio.toFixed(2)}`);

    // The lending desk, then the dashboard again (twice), each by a click on its sidebar entry. After each
    // the marked entry moves, the screen settles (the focus moves into the view a moment after it
    // shows), and the top bar with its button must still be where it was.
    const entryHeight = entry.bottom - entry.top;
    const desk = ["the desk", entry.bottom + entryHeight / 2];
    const dashboard = ["the dashboard", (entry.top + entry.bottom) / 2];
    const steps = [desk, dashboard, desk, dashboard];
    let marked = entry;
    let last = first.screen;
    for (const [view, y] of steps) {
      await click(xvfb.display, (entry.left + entry.right) / 2, y);
      const moved = await untilScreen(xvfb.screenFile, (screen) => {
        const now = activeEntry(screen);
        return !now || now.top !== marked.top ? { now } : null;
      }, `the sidebar to mark ${view}`);
      let previous = null;
      await untilScreen(xvfb.screenFile, (screen) => {
        const band = [];
        for (let y = 0; y < HEIGHT; y += 7) band.push(screen.rgb(WIDTH - 40, y).join(","), screen.rgb(4, y).join(","));
        const key = band.join(";");
        const same = key === previous;
        previous = key;
        return same;
      }, "the screen to settle");
      await new Promise((resolve) => setTimeout(resolve, 300));
      last = await readScreen(xvfb.screenFile);
      if (!topbarInPlace(last, button)) {
        await writePng(last, join(tmpdir(), "sorvek-window-screen-failed.png"));
        assert.fail(`the top bar and its button left the top of the window after opening ${view}`);
      }
      marked = moved.found.now;
    }
    assert.equal(marked.top, entry.top, "the dashboard's entry is marked again");
    if (process.env.SORVEK_WINDOW_SHOT) await writePng(last, process.env.SORVEK_WINDOW_SHOT);
  } finally {
    await window.close();
    await xvfb.stop();
    await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});
