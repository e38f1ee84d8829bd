// The real window under Xvfb: it starts, serves the embedded page from its own scheme, answers the
// page's first command through the bridge, and closes on request (test flag or SIGTERM).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, mkdir, readdir, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { test } from "node:test";

import { folderEnvironment, startHarness } from "../lib/harness.js";
import { closeButton, startXvfb } from "../lib/x11-screen.js";

const APP = process.env.SORVEK_APP;

// `display`: an X display of the test's own (for its close button); else xvfb-run makes one.
async function startWindow(flags, givenRoot, display = null) {
  const root = givenRoot ?? (await mkdtemp(join(tmpdir(), "sorvek-window-")));
  const env = {
    ...process.env,
    ...folderEnvironment(root),
    XDG_CACHE_HOME: join(root, "cache"),
    // Leaks inside the system's GTK, WebKit and font libraries are not ours to report.
    ASAN_OPTIONS: "detect_leaks=0",
  };
  await mkdir(env.HOME, { recursive: true });
  // -a takes the next free display from -n on; a start that depends on this process keeps test runs
  // of other build trees on the same machine from racing for the same display.
  const number = String(100 + (process.pid % 5000));
  const child = display
    ? spawn(APP, ["--trace", ...flags], { env: { ...env, DISPLAY: display }, stdio: ["ignore", "pipe", "pipe"] })
    : spawn("xvfb-run", ["-a", "-n", number, "-s", "-screen 0 1280x900x24", APP, "--trace", ...flags], {
        env,
        stdio: ["ignore", "pipe", "pipe"],
      });
  const lines = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    lines.push(line);
    for (const waiter of [...waiters]) if (waiter.match(line)) waiter.resolve(line);
  });
  child.stderr.resume();
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const watchdog = setTimeout(() => child.kill("SIGKILL"), 120000);
  exited.then(() => clearTimeout(watchdog));
  return {
    lines,
    exited,
    waitFor(pattern) {
      const found = lines.find((line) => pattern.test(line));
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        waiters.push({ match: (line) => pattern.test(line), resolve });
        exited.then(() => reject(new Error(`window ended before ${pattern}:\n${lines.join("\n")}`)));
      });
    },
    cleanup: () => rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }),
  };
}

test("the window shows the embedded page, answers its first command, stays on its page and closes", { skip: !APP }, async () => {
  const window = await startWindow(["--exit-after-load"]);
  const { code } = await window.exited;
  assert.equal(code, 0, window.lines.join("\n"));
  assert.ok(window.lines.includes("page loaded sorvek://app/index.html"), window.lines.join("\n"));
  // The module script applied the theme and the style sheet drew the top bar's 4 px border.
  assert.ok(window.lines.includes('page state {"theme":"light","topbarBorder":"4px"}'), window.lines.join("\n"));
  // The page may neither open a window nor navigate away from its own scheme.
  for (const line of [
    "new window opened false",
    "navigation refused https://example.invalid/",
    "page address sorvek://app/index.html",
    "window size 1180x780",
  ]) {
    assert.ok(window.lines.includes(line), `${line}\n${window.lines.join("\n")}`);
  }
  assert.ok(window.lines.some((line) => /^bridge cmd bootstrap_state \{"(ok|err)":/.test(line)), window.lines.join("\n"));
  await window.cleanup();
});

test("SIGTERM closes the window; without an update channel the silent check gets a sentence", { skip: !APP }, async () => {
  const window = await startWindow([]);
  const started = await window.waitFor(/^started pid \d+$/);
  await window.waitFor(/^page loaded /);
  // No update channel is configured in a test build: the check fails with a sentence, which the page keeps silent.
  const check = await window.waitFor(/^bridge updater\.check /);
  assert.match(check, /^bridge updater\.check  \{"err":"Bu kurulumda güncelleme kanalı tanımlanmamış\."\}$/);
  process.kill(Number(started.split(" ")[2]), "SIGTERM");
  const { code } = await window.exited;
  assert.equal(code, 0, window.lines.join("\n"));
  await window.cleanup();
});

test("without a display the program ends with its start-up failure", { skip: !APP }, async () => {
  const env = { ...process.env, ASAN_OPTIONS: "detect_leaks=0" };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(APP, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const code = await new Promise((resolve) => child.once("exit", resolve));
  assert.equal(code, 1);
  assert.match(stderr, /^Sorvek Zozeduduv başlatılamadı: /m);
});

test("closing with a database selected writes one closing backup; a failing one keeps the window open", { skip: !APP }, async () => {
  // A database made by the first run, in the folders the window will search.
  const root = await mkdtemp(join(tmpdir(), "sorvek-window-"));
  const harness = await startHarness({ root });
  const created = await harness.call("initialize_new_database", { password: "kapanis-yedegi-1", confirmation: "kapanis-yedegi-1" });
  await harness.stop();
  assert.equal(created.ok?.role, "ADMIN", JSON.stringify(created));
  const folder = join(root, "data", "Sorvek_Vaduvodoz");
  const backups = join(folder, "yedekler");
  const closingBackups = async () => (await readdir(backups)).filter((name) => /^sorvek_2_0_kapanis_.*\.backup$/.test(name));

  // A file where the backup folder belongs: the closing backup cannot be written.
  await rename(backups, `${backups}.kenara`).catch(() => {});
  await writeFile(backups, "engel");
  const window = await startWindow([], root);
  const started = await window.waitFor(/^started pid \d+$/);
  const pid = Number(started.split(" ")[2]);
  await window.waitFor(/^bridge cmd bootstrap_state \{"ok":/);
  process.kill(pid, "SIGTERM");
  const refused = await window.waitFor(/^close refused /);
  const sentence = refused.slice("close refused ".length);
  assert.ok(sentence.length > 0);
  // The page got the event and shows the sentence in the native message box; the window stays.
  await window.waitFor(new RegExp(`^message box Program kapatılamadı: ${sentence.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`));

  // The cause removed, a second close (to the same, still running process) writes the backup and the window goes.
  await rm(backups);
  await rename(`${backups}.kenara`, backups).catch(() => mkdir(backups));
  process.kill(pid, "SIGTERM");
  const { code } = await window.exited;
  assert.equal(code, 0, window.lines.join("\n"));
  assert.equal((await closingBackups()).length, 1, window.lines.join("\n"));
  await window.cleanup();
});

test("the close button asks the page first, then writes the closing backup and the window goes", { skip: !APP }, async () => {
  const root = await mkdtemp(join(tmpdir(), "sorvek-window-"));
  await mkdir(join(root, "fb"));
  const harness = await startHarness({ root });
  const created = await harness.call("initialize_new_database", { password: "kapanis-yedegi-2", confirmation: "kapanis-yedegi-2" });
  await harness.stop();
  assert.equal(created.ok?.role, "ADMIN", JSON.stringify(created));
  const backups = join(root, "data", "Sorvek_Vaduvodoz", "yedekler");
  const xvfb = await startXvfb(join(root, "fb"), 1280, 900);
  try {
    const window = await startWindow([], root, xvfb.display);
    await window.waitFor(/^bridge cmd bootstrap_state \{"ok":/);
    await closeButton(xvfb.display, "Sorvek Zozeduduv");
    const { code } = await window.exited;
    assert.equal(code, 0, window.lines.join("\n"));
    // The page was asked (no work of its own held it back) before the backup ran.
    const asked = window.lines.indexOf("close asked the page");
    const agreed = window.lines.indexOf("page agreed to close");
    assert.ok(asked >= 0 && agreed > asked, window.lines.join("\n"));
    assert.ok(!window.lines.includes("page asked to stay"), window.lines.join("\n"));
    const written = (await readdir(backups)).filter((name) => /^sorvek_2_0_kapanis_.*\.backup$/.test(name));
    assert.equal(written.length, 1, window.lines.join("\n"));
  } finally {
    await xvfb.stop();
    await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});
