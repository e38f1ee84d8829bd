// The dashboard's tables over a library with an overdue loan whose title and borrower are hostile
// markup: every table and the desk show them as text. The loan is made on one day and the page is
// opened months later, by two harness runs over the same folders.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, until } from "../lib/browser.js";
import { addBook, addStudent, call, createLibrary } from "../lib/desk-data.js";
import { deskView, openDashboard, scan } from "../lib/desk-page.js";
import { startHarness } from "../lib/harness.js";

// The back end keeps names in Turkish capitals: these stay markup after that (no lower-case "i").
const FIRST = "<IMG SRC=X ONERROR=ALERT(1)>";
const LAST = "<B>KALAN</B>";
const CLASS = "<U>9-Z</U>";
const TITLE = '<script>window.__hostile=2</script><img src=y onerror="window.__hostile=3">Başlık';

let browser;
let harness;
let root;
let student;

before(async () => {
  browser = await launchBrowser();
  root = await mkdtemp(join(tmpdir(), "sorvek-e2e-desk-"));
  const lending = await startHarness({ today: "2026-09-01", root });
  try {
    await createLibrary(lending);
    student = await addStudent(lending, { schoolNumber: "3003", firstName: FIRST, lastName: LAST, className: CLASS });
    await addBook(lending, { bookId: "XSS-0001", title: TITLE, author: "<u>Yazar</u>" });
    await call(lending, "checkout_book", { studentId: student.studentId, bookId: "XSS-0001" });
  } finally {
    await lending.stop();
  }
  harness = await startHarness({ today: "2026-12-01", root });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  if (root) await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

const rows = (page, id) =>
  page.$$eval(`#${id} tr`, (trs) => trs.map((tr) => Array.from(tr.children).map((cell) => [cell.tagName, cell.textContent])));

test("overdue calls and movements show hostile values as text; the panel is hidden on the desk", async () => {
  const { context, page, errors } = await openDashboard(browser, harness);
  assert.deepEqual([student.firstName, student.lastName, student.className], [FIRST, LAST, CLASS]);
  assert.equal(await page.locator("#overdue-count").textContent(), "1");
  assert.equal(await page.locator("#overdue-call-panel").isVisible(), true);
  const overdue = await rows(page, "overdue-call-rows");
  assert.equal(overdue.length, 1);
  assert.deepEqual(overdue[0].slice(0, 4), [
    ["TH", `${FIRST} ${LAST}, okul numarası 3003`],
    ["TD", CLASS],
    ["TD", TITLE],
    ["TD", "XSS-0001"],
  ]);
  assert.match(overdue[0][4][1], /^\d{2}\.\d{2}\.2026$/);
  assert.deepEqual(await rows(page, "recent-movement-rows"), [
    [["TH", TITLE], ["TD", `${FIRST} ${LAST}`], ["TD", CLASS], ["TD", "01.09.2026"], ["TD", "Ödünç Verildi"]],
  ]);
  assert.equal(await page.locator("#recent-movements-count").textContent(), "1 kayıt");

  await page.click("#nav-scan");
  assert.equal(await page.locator("#overdue-call-panel").isHidden(), true);
  await scan(page, "3003");
  const view = await deskView(page);
  assert.equal(view.summary, `${FIRST} ${LAST}, ${CLASS}, Ortaokul, okul numarası 3003 seçildi. Şimdi kitap barkodunu okutun.`);
  await until(page, () => !document.getElementById("active-loans").hidden);
  assert.match(await page.locator("#active-loans p").textContent(), /^<script>window.__hostile=2<\/script>.*Başlık\. Son teslim: /);
  await scan(page, "XSS-0001");
  assert.equal((await deskView(page)).summary, `${TITLE}, <u>Yazar</u>. Durum: OduncVerildi.`);

  await page.click("#nav-dashboard");
  assert.equal(await page.locator("#overdue-call-panel").isVisible(), true);
  const injected = await page.evaluate(() => ({
    hostile: window.__hostile ?? null,
    elements: document.querySelectorAll("#dashboard-view img, #dashboard-view script, #dashboard-view b, #dashboard-view i, #dashboard-view u").length,
  }));
  assert.deepEqual(injected, { hostile: null, elements: 0 });
  assert.deepEqual(errors, []);
  await context.close();
});
