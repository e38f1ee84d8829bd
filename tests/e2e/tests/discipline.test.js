// Discipline, the pardon and the cash box through their dialogs against the real back end: the
// debt comes from a real late return under the penalty engine, the payment goes into the cash box,
// the dashboard follows, and the cash box closes into a book purchase.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { WINDOW_SIZE, focusOn, launchBrowser, openPage, shownOnScreen, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { ADMIN_PASSWORD, addBook, addStudent, command, createLibrary } from "../lib/library-data.js";

const HOSTILE = "<img src=x onerror=\"window.__xss=1\">";

let browser;
let root;
let harness;
let student;
let returnDay;

const addDays = (day, n) => new Date(Date.parse(`${day}T00:00:00Z`) + n * 86400000).toISOString().slice(0, 10);

before(async () => {
  browser = await launchBrowser();
  root = await mkdtemp(join(tmpdir(), "sorvek-discipline-"));
  let first = await startHarness({ today: "2026-09-01", root });
  await createLibrary(first);
  const settings = await command(first, "get_program_settings");
  await command(first, "save_program_settings", {
    input: { ...settings, penaltyEnabled: true, penaltyScenario: "Para", dailyPenalty: 2.5, includeWeekends: true, penaltyToleranceDays: 0 },
  });
  student = await addStudent(first, { schoolNumber: "101", firstName: "Ada", lastName: "Kaya", className: "9-A" });
  await addBook(first, { bookId: "SOR0001", title: "Çalıkuşu" });
  const lent = await command(first, "checkout_book", { studentId: student.studentId, bookId: "SOR0001" });
  await first.stop();

  // Five days late: a fine of 12.50 TL.
  returnDay = addDays(lent.dueDate, 5);
  harness = await startHarness({ today: returnDay, root });
  await command(harness, "bootstrap_state");
  await command(harness, "login_admin", { password: ADMIN_PASSWORD });
  await command(harness, "return_book", { bookId: "SOR0001" });
  assert.equal((await command(harness, "get_student", { studentId: student.studentId })).debt, 12.5);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

const live = (page, expected) => until(page, (t) => document.getElementById("live-status").textContent === t, expected, { message: expected });

test("a payment, a pardon and a cash closing through their dialogs, the dashboard refreshed", async () => {
  const { context, page, errors } = await openPage(browser, harness, { viewport: WINDOW_SIZE });
  try {
    await until(page, () => !document.getElementById("nav-students").disabled && !document.getElementById("nav-whatsapp").disabled, undefined, {
      message: "administrator with a database",
    });
    await page.click("#nav-students");
    await until(page, () => document.querySelector("#student-results-body button") !== null);
    await page.click("#student-results-body button");
    await until(page, () => document.getElementById("student-dialog").open);
    await page.click("#open-discipline");
    await until(page, () => document.getElementById("discipline-dialog").open && document.activeElement.id === "discipline-payment");
    assert.equal(await page.inputValue("#discipline-payment"), "12.5");
    const history = () => page.$$eval("#discipline-history-body tr", (rows) => rows.map((row) => Array.from(row.cells).map((c) => c.textContent)));
    const fine = await history();
    assert.equal(fine.length, 1);
    assert.equal(fine[0][1], "Otomatik Ceza");
    assert.match(fine[0][4], /^Ceza: 12,50? TL$/);
    // The fine of a late return is recorded for the day of the return, without a time of day.
    assert.equal(fine[0][0], returnDay.split("-").reverse().join("."));

    // A payment of 10 with a hostile note: shown as text in the history.
    await page.fill("#discipline-payment", "10");
    await page.fill("#discipline-description", HOSTILE);
    await page.click("#apply-discipline");
    await until(page, () => document.getElementById("discipline-status").textContent.startsWith("İşlem başarıyla disiplin siciline işlendi."));
    assert.match(await page.textContent("#discipline-status"), /Güncel borç 2,5 TL|Güncel borç 2,50 TL/);
    await until(page, () => document.getElementById("cash-balance").textContent === "10,00");
    await until(page, () => document.querySelectorAll("#discipline-history-body tr").length === 2);
    const rows = await history();
    assert.equal(rows[0][1], "Ödeme Alındı");
    // A payment is recorded at the moment it is taken: its hour is shown, its seconds are not.
    assert.match(rows[0][0], /^\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}$/);
    assert.equal(rows[0][2], HOSTILE);
    assert.match(rows[0][4], /^Tahsilat: 10(,00)? TL$/);
    assert.equal(await page.locator("#discipline-dialog img").count(), 0);
    assert.equal(await page.inputValue("#discipline-payment"), "2.5");

    // The pardon: a wrong word is refused in the dialog; the exact word clears the debt.
    await page.click("#open-forgive");
    await until(page, () => document.getElementById("forgive-dialog").open && document.activeElement.id === "forgive-confirmation");
    await page.fill("#forgive-confirmation", "affet");
    await page.click("#apply-forgive");
    await until(page, () => document.getElementById("forgive-error").textContent === "Af işlemi için AFFET yazılmalıdır.");
    await page.fill("#forgive-confirmation", "AFFET");
    await page.click("#apply-forgive");
    const pardoned = "Öğrencinin borcu ve mahrumiyeti temizlendi; kasaya veya XP'ye dokunulmadı.";
    await live(page, pardoned);
    assert.equal(await page.evaluate(() => document.getElementById("forgive-dialog").open), false);
    assert.equal(await page.textContent("#discipline-status"), pardoned);
    assert.equal((await command(harness, "get_student", { studentId: student.studentId })).debt, 0);
    await until(page, () => document.querySelectorAll("#discipline-history-body tr").length === 3);
    assert.equal((await history())[0][1], "Cezalar Affedildi");
    assert.equal(await page.textContent("#cash-balance"), "10,00");

    // The cash box becomes a book purchase; the dashboard shows it empty.
    await page.click("#close-discipline");
    await page.keyboard.press("Escape");
    await until(page, () => !document.querySelector("dialog[open]"));
    await page.click("#nav-dashboard");
    await page.click("#open-cash-close");
    await until(page, () => document.getElementById("cash-close-dialog").open && document.activeElement.id === "cash-close-note");
    // A note of blanks is refused in the dialog, under the field.
    await page.fill("#cash-close-note", "   ");
    await page.click("#submit-cash-close");
    await shownOnScreen(page, "#cash-close-status", "Kitap alımı için kısa bir açıklama yazın.");
    await focusOn(page, "#cash-close-note");
    await page.fill("#cash-close-note", "  Yeni romanlar ");
    await page.click("#submit-cash-close");
    const converted = "10,00 TL kasa bakiyesi kitap alımına dönüştürüldü. Açıklama: Yeni romanlar";
    await live(page, converted);
    await until(page, () => document.getElementById("cash-balance").textContent === "0,00" && document.getElementById("open-cash-close").disabled);
    // The answer stays on the dashboard; with the button now disabled the focus waits at its top.
    await focusOn(page, "#main-content");
    await shownOnScreen(page, "#dashboard-status", converted);
    // Leaving the dashboard and coming back starts without it.
    await page.click("#nav-students");
    await page.click("#nav-dashboard");
    assert.equal(await page.isHidden("#dashboard-status"), true);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
