// Debian's Chromium driven by playwright-core, with the native stand-in installed in every page.
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const STUB = fileURLToPath(new URL("./native-stub.js", import.meta.url));

// Playwright adds --headless and a fresh temporary profile (--user-data-dir) itself.
const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// extraArgs: more Chromium flags for one test file (a fake camera, for instance).
export function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.SORVEK_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [...FLAGS, ...extraArgs],
  });
}

// The size the application's window opens with.
export const WINDOW_SIZE = { width: 1180, height: 780 };

// A new context (own storage) with the stand-in and the scripted native answers; `clock` installs
// a paused page clock before the page's script runs, so tests drive its timers (a Date names the
// clock's start); `timezoneId` sets the page's local time zone; `viewport` its size (WINDOW_SIZE
// for a test of what the librarian sees).
export async function openPage(browser, harness, { answers = {}, clock = false, colorScheme = "light", timezoneId, viewport } = {}) {
  const context = await browser.newContext({ colorScheme, ...(timezoneId ? { timezoneId } : {}), ...(viewport ? { viewport } : {}) });
  await context.addInitScript((scripted) => {
    window.__sorvekAnswers = scripted;
  }, answers);
  await context.addInitScript({ path: STUB });
  // Records the page's own focus() calls: a dialog's first field holds the focus as soon as it
  // opens, and the page focuses it once more a moment later, so only the call tells a test when
  // typing elsewhere can no longer be overtaken.
  await context.addInitScript(() => {
    const calls = (window.__sorvekFocusCalls = []);
    const focus = HTMLElement.prototype.focus;
    HTMLElement.prototype.focus = function (...args) {
      calls.push(this.id);
      return focus.apply(this, args);
    };
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  if (clock) {
    // Installed and paused: the page's timers move only when the test runs the clock.
    const start = clock instanceof Date ? clock : new Date("2026-12-17T09:00:00");
    await page.clock.install({ time: start });
    await page.clock.pauseAt(new Date(start.getTime() + 1000));
  }
  await page.goto(harness.url);
  return { context, page, errors };
}

// Polls a condition in the page in real time (the page's own clock may be frozen). The limit only
// bounds a failing wait; a busy machine may take several seconds for one command.
export async function until(page, fn, arg, { timeout = 30000, message = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await page.evaluate(fn, arg);
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${message} (last: ${JSON.stringify(last)})`);
}

// Marks the page's focus calls made so far; `placed(id)` then waits until the page has itself
// focused the element `id` after the mark and the element holds the focus.
export async function watchFocus(page) {
  const start = await page.evaluate(() => window.__sorvekFocusCalls.length);
  return {
    placed: (id) =>
      until(
        page,
        ({ id, start }) => window.__sorvekFocusCalls.slice(start).includes(id) && document.activeElement?.id === id,
        { id, start },
        { message: `the page's focus on #${id}` },
      ),
  };
}

// Whether the element is drawn and lies wholly inside the window and inside every scrolling box
// around it (the main area scrolls under the top bar), so the librarian sees it without scrolling.
export function onScreen(page, selector) {
  return page.evaluate((s) => {
    const element = document.querySelector(s);
    if (!element || element.closest("[hidden]") !== null || element.getClientRects().length === 0) return false;
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return false;
    const inside = (outer) => box.top >= outer.top - 0.5 && box.bottom <= outer.bottom + 0.5 && box.left >= outer.left - 0.5 && box.right <= outer.right + 0.5;
    if (!inside({ top: 0, left: 0, bottom: window.innerHeight, right: window.innerWidth })) return false;
    for (let around = element.parentElement; around; around = around.parentElement) {
      const style = getComputedStyle(around);
      if (style.overflowX !== "visible" || style.overflowY !== "visible") {
        const outer = around.getBoundingClientRect();
        const top = outer.top + around.clientTop;
        const left = outer.left + around.clientLeft;
        if (!inside({ top, left, bottom: top + around.clientHeight, right: left + around.clientWidth })) return false;
      }
      // A modal dialog lies above the page: the boxes around it in the document clip nothing.
      if (around.matches("dialog:modal")) break;
    }
    return true;
  }, selector);
}

// Waits until the element's text is `expected` and it is on screen (see onScreen).
export async function shownOnScreen(page, selector, expected) {
  await until(page, ([s, t]) => document.querySelector(s)?.textContent === t, [selector, expected], { message: `${selector}: ${expected}` });
  const seen = await onScreen(page, selector);
  if (!seen) throw new Error(`${selector} holds "${expected}" but is not on screen`);
}

// Waits until the element the selector names holds the focus (never the page body).
export function focusOn(page, selector) {
  return until(page, (s) => document.activeElement !== document.body && document.activeElement?.matches(s) === true, selector, {
    message: `the focus on ${selector}`,
  });
}

export function nativeLog(page) {
  return page.evaluate(() => window.__sorvekNative.log.map((entry) => ({ ...entry })));
}

export async function text(page, selector) {
  return page.locator(selector).textContent();
}

// The page's start-up has answered: either the setup dialog is open or a failure was announced.
export async function startedUp(page) {
  await until(
    page,
    () => document.getElementById("first-run-dialog").open || document.getElementById("alert-status").textContent !== "",
    undefined,
    { message: "start-up" },
  );
}
