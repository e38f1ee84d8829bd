// The real window on a Turkish desktop (LANG=tr_TR.UTF-8, no LC_ variable), used as a librarian
// uses it: a click on "Yönetici Girişi", the password typed, then the keyboard through the sidebar
// to the reports, on to the graphical analysis and its export. The workbook the window's process
// wrote is read back: every number and numeric attribute of its XML carries a decimal point,
// whatever the desktop's language writes numbers with.
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { mkdtemp, mkdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { ADMIN_PASSWORD, addBook, addStudent, call, createLibrary } from "../lib/desk-data.js";
import { startHarness } from "../lib/harness.js";
import { click, keys, near, startXvfb } from "../lib/x11-screen.js";
import { activeEntry, HEIGHT, settled, startWindow, TOPBAR, topbarButton, untilScreen, WIDTH } from "../lib/x11-window.js";

const APP = process.env.SORVEK_APP;
const TURKISH = "tr_TR.UTF-8";

function turkishLocaleMissing() {
  const known = execFileSync("locale", ["-a"], { encoding: "utf8" }).split("\n");
  return known.some((name) => /^tr_TR\.utf-?8$/i.test(name)) ? false : "tr_TR.UTF-8 is not generated here; scripts/install-deps.sh makes it";
}

// Three readers, two of them in 9-A: the class shares are two thirds and one third.
async function makeLibrary(root) {
  const harness = await startHarness({ root });
  try {
    await createLibrary(harness);
    const readers = [["701", "9-A"], ["702", "9-A"], ["703", "10-B"]];
    for (const [number, className] of readers) {
      const student = await addStudent(harness, { schoolNumber: number, firstName: "Işıl", lastName: `Okur${number}`, className });
      await addBook(harness, { bookId: `TR-${number}`, title: `Çalıkuşu ${number}` });
      await call(harness, "checkout_book", { studentId: student.studentId, bookId: `TR-${number}` });
    }
  } finally {
    await harness.stop();
  }
}

// The XML parts of a workbook, by name (the shared texts left out: they hold the cells' texts).
async function xmlParts(path, folder) {
  const run = promisify(execFile);
  const { stdout } = await run("unzip", ["-Z1", path]);
  await run("unzip", ["-q", path, "-d", folder]);
  const parts = new Map();
  for (const name of stdout.split("\n").filter((n) => /\.(xml|rels)$/.test(n) && n !== "xl/sharedStrings.xml")) {
    parts.set(name, await readFile(join(folder, name), "utf8"));
  }
  return parts;
}

const DECIMAL_COMMA = /^[-+]?\d*,\d+([eE][-+]?\d+)?$/;
const NUMBER = /^[-+]?\d+(\.\d+)?([eE][-+]?\d+)?$/;

test("on a Turkish desktop the window's workbook writes its numbers with a decimal point", { skip: !APP || turkishLocaleMissing() }, async () => {
  const root = await mkdtemp(join(tmpdir(), "sorvek-window-locale-"));
  await mkdir(join(root, "fb"));
  const downloads = join(root, "home", "Downloads");
  await makeLibrary(root);
  await mkdir(downloads, { recursive: true });
  const xvfb = await startXvfb(join(root, "fb"), WIDTH, HEIGHT);
  const window = startWindow(root, xvfb.display, { LANG: TURKISH });
  try {
    await window.waitFor(/^bridge cmd dashboard_state \{"ok":/);
    const { found: button } = await untilScreen(xvfb.screenFile, topbarButton, "the top bar's button");
    const { found: dashboardEntry } = await untilScreen(xvfb.screenFile, activeEntry, "the marked dashboard entry");

    // "Yönetici Girişi": the dialog's backdrop darkens the top bar; the password field has the focus.
    await click(xvfb.display, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    await untilScreen(xvfb.screenFile, (screen) => !near(screen.rgb(4, 40), TOPBAR, 6), "the login dialog");
    await settled(xvfb.screenFile);
    await keys(xvfb.display, `text:${ADMIN_PASSWORD}`, "Return");
    await window.waitFor(/^bridge cmd login_admin \{"ok":/);

    // The focus is back on the top bar's button; the seventh sidebar entry after it is the reports.
    await keys(xvfb.display, ...Array(7).fill("Tab"), "Return");
    await untilScreen(xvfb.screenFile, (screen) => activeEntry(screen)?.top > dashboardEntry.top, "the reports entry marked");
    await settled(xvfb.screenFile);
    // From the view's heading: "Grafiksel Analizi Aç".
    await keys(xvfb.display, "Tab", "Return");
    await window.waitFor(/^bridge cmd get_graphical_analysis \{"ok":/);
    await settled(xvfb.screenFile);
    // From the analysis heading: "Analizi Yenile", "Erişilebilir Tabloları Göster", "Analizi Excel'e Aktar".
    await keys(xvfb.display, "Tab", "Tab", "Tab", "Return");
    const line = await window.waitFor(/^bridge cmd export_graphical_analysis /);
    const answer = JSON.parse(line.slice("bridge cmd export_graphical_analysis ".length));
    const path = join(downloads, "Sorvek_Grafiksel_Analiz.xlsx");
    assert.match(answer.ok ?? answer.err, new RegExp(`^\\d+ analiz satırı Excel dosyasına aktarıldı: ${path.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`));

    const parts = await xmlParts(path, join(root, "workbook"));
    const commas = [];
    const numbers = { width: [], margin: [], cell: [] };
    for (const [name, xml] of parts) {
      for (const [, value] of xml.matchAll(/="([^"]*)"/g)) if (DECIMAL_COMMA.test(value)) commas.push(`${name}: ="${value}"`);
      for (const [, text] of xml.matchAll(/>([^<]+)</g)) if (DECIMAL_COMMA.test(text.trim())) commas.push(`${name}: >${text}<`);
      if (!name.startsWith("xl/worksheets/")) continue;
      for (const [, value] of xml.matchAll(/<col [^>]*\bwidth="([^"]*)"/g)) numbers.width.push(value);
      for (const [tag] of xml.matchAll(/<pageMargins [^>]*>/g)) for (const [, value] of tag.matchAll(/="([^"]*)"/g)) numbers.margin.push(value);
      for (const [, value] of xml.matchAll(/<v>([^<]*)<\/v>/g)) numbers.cell.push(value);
    }
    assert.deepEqual(commas, [], "numbers written with a decimal comma");
    // Five sheets, each with its widths and page margins; the class shares are fractions.
    assert.ok(numbers.width.length >= 5 && numbers.margin.length >= 30, JSON.stringify(numbers));
    for (const value of [...numbers.width, ...numbers.margin, ...numbers.cell]) assert.match(value, NUMBER);
    assert.ok(numbers.cell.some((value) => value.startsWith("66.666")), JSON.stringify(numbers.cell));
  } finally {
    await window.close();
    await xvfb.stop();
    await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});
