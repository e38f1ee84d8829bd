// The real window at its own size (1180 x 780) on a private Xvfb screen, looked at as a person
// looks at it: regions of the screen are compared, not pixels. The theme selector's text must be
// legible against its own background in the toolkit's theme, and opening the dashboard must leave
// the top bar (with its button) at the top while only the main area scrolls.
import assert from "node:assert/strict";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import { addBook, addStudent, call, createLibrary } from "../lib/desk-data.js";
import { startHarness } from "../lib/harness.js";
import { boxOf, click, commonColour, contrast, hex, near, readScreen, startXvfb, writePng } from "../lib/x11-screen.js";
import { activeEntry, HEIGHT, settled, startWindow, TOPBAR, topbarButton, untilScreen, WIDTH } from "../lib/x11-window.js";

const APP = process.env.SORVEK_APP;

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
      await settled(xvfb.screenFile);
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
