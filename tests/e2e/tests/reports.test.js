// The reports view against the real back end: report tables paged ten rows at a time in the page,
// database values as text, the spreadsheet export and the loan-history PDF drawn by the page and
// stored in Downloads (read back with poppler), duty mode, and the form's local-calendar dates.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readdir, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, openPage, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { ADMIN_PASSWORD, addBook, addStudent, command, createLibrary } from "../lib/library-data.js";
import { pageTexts } from "../lib/pdf-check.js";

const HOSTILE = "<img src=x onerror=\"window.__xss=1\">Şiir";
const SCHOOL = "Şehit Öğretmen Gülçin İlkokulu";

let browser;
let harness;
let root;
let downloads;

before(async () => {
  root = await mkdtemp(join(tmpdir(), "sorvek-reports-"));
  downloads = join(root, "home", "Downloads");
  await mkdir(downloads, { recursive: true });
  browser = await launchBrowser();
  harness = await startHarness({ root, today: "2026-03-09" });
  await createLibrary(harness);
  const settings = await command(harness, "get_program_settings");
  await command(harness, "save_program_settings", { input: { ...settings, schoolName: SCHOOL, activeBookLimit: 3 } });
  const students = [];
  for (let i = 1; i <= 8; i += 1) {
    students.push(await addStudent(harness, { schoolNumber: String(100 + i), firstName: `Öğrenci${i}`, lastName: "Çağlar", className: "9-A" }));
  }
  // 23 open loans, and one title without an author.
  for (let i = 1; i <= 23; i += 1) {
    const bookId = `SOR${String(i).padStart(4, "0")}`;
    await addBook(harness, { bookId, title: i === 1 ? HOSTILE : i === 2 ? "Ağaç Ev" : `Kitap ${i}`, author: i === 2 ? "" : "Sait Faik" });
    await command(harness, "checkout_book", { studentId: students[i % 8].studentId, bookId });
  }
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  if (root) await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

const badgeIs = (page, expected) =>
  until(page, (t) => document.getElementById("report-state").textContent === t, expected, { message: expected });
const exportStatusIs = (page, pattern) =>
  until(
    page,
    (source) => {
      const text = document.getElementById("export-status").textContent;
      return new RegExp(source).test(text) ? text : false;
    },
    pattern.source,
    { message: String(pattern) },
  );

function bodyRows(page) {
  return page.$$eval("#report-table tbody tr", (rows) => rows.map((row) => Array.from(row.cells).map((c) => c.textContent)));
}

async function openReports(page) {
  await until(page, () => !document.getElementById("nav-reports").disabled, undefined, { message: "database selected" });
  await page.click("#nav-reports");
  await until(page, () => !document.getElementById("reports-view").hidden, undefined, { message: "reports view" });
}

test("the administrator pages a report, exports a list and stores the loan history as a PDF", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openReports(page);
  assert.equal(await page.textContent("#open-analysis-from-reports"), "Grafiksel Analizi Aç");
  assert.equal(await page.isVisible('[data-report="discipline"]'), true);

  await page.click('[data-report="active_loans"]');
  await badgeIs(page, "23 kayıt");
  assert.equal(await page.textContent("#report-caption"), "Ödünçteki Kitaplar");
  assert.equal(await page.textContent("#report-summary"), "23 ödünçteki kitap listelendi.");
  assert.equal(await page.getAttribute('[data-report="active_loans"]', "aria-pressed"), "true");
  assert.equal(await page.getAttribute('[data-report="overdue"]', "aria-pressed"), "false");
  assert.deepEqual(
    await page.$$eval("#report-table thead th", (cells) => cells.map((c) => [c.textContent, c.getAttribute("scope")])),
    ["Kitap Adı", "Ad", "Soyad", "Sınıf", "Alış Tarihi", "Son Teslim Tarihi"].map((h) => [h, "col"]),
  );
  assert.equal(await page.textContent("#report-page-status"), "Sayfa 1 / 3. Her sayfada 10 kayıt gösteriliyor.");
  assert.equal((await bodyRows(page)).length, 10);
  assert.equal(await page.isDisabled("#previous-report-page"), true);
  await page.click("#next-report-page");
  await page.click("#next-report-page");
  await until(page, () => document.getElementById("report-page-status").textContent.startsWith("Sayfa 3 / 3."), undefined, {
    message: "page 3",
  });
  assert.equal((await bodyRows(page)).length, 3);
  assert.equal(await page.isDisabled("#next-report-page"), true);
  assert.equal(await page.isDisabled("#previous-report-page"), false);
  await until(page, () => document.activeElement?.id === "report-result", undefined, { message: "focus on the result" });

  // The hostile title stays text; the empty author cell shows "-".
  await page.click('[data-report="popular"]');
  await badgeIs(page, "23 kayıt");
  const popular = await bodyRows(page);
  assert.ok(popular.some((row) => row[0] === HOSTILE && row[1] === "Sait Faik"), JSON.stringify(popular));
  assert.ok(popular.some((row) => row[0] === "Ağaç Ev" && row[1] === "-"), JSON.stringify(popular));
  assert.equal(await page.locator("#report-table img").count(), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.equal(await page.textContent("#report-page-status"), "Sayfa 1 / 3. Her sayfada 10 kayıt gösteriliyor.");

  // A report without rows.
  await page.click('[data-report="overdue"]');
  await badgeIs(page, "0 kayıt");
  assert.equal(await page.getAttribute("#report-state", "class"), "status-badge neutral");
  assert.deepEqual(await bodyRows(page), [["Bu raporda gösterilecek kayıt bulunamadı."]]);
  assert.equal(await page.getAttribute("#report-table tbody td", "colspan"), "5");
  assert.equal(await page.textContent("#report-page-status"), "Sayfa 1 / 1. Her sayfada 10 kayıt gösteriliyor.");

  // The book list as a spreadsheet in Downloads.
  await page.click('[data-export="books"]');
  const saved = await exportStatusIs(page, /^23 kayıt Excel dosyasına aktarıldı: /);
  assert.equal(saved, `23 kayıt Excel dosyasına aktarıldı: ${join(downloads, "Sorvek_books.xlsx")}`);
  assert.ok((await stat(join(downloads, "Sorvek_books.xlsx"))).size > 0);

  // The loan history: refused dates, then the month of the loans.
  await page.fill("#loan-start-date", "2026-03-10");
  await page.fill("#loan-end-date", "2026-03-01");
  await page.click("#loan-export-submit");
  await exportStatusIs(page, /^PDF dışa aktarımı tamamlanamadı: Geçerli bir başlangıç ve bitiş tarihi seçin\.$/);
  assert.equal(await page.isDisabled("#loan-export-submit"), false);
  await page.fill("#loan-start-date", "2026-03-01");
  await page.fill("#loan-end-date", "2026-03-31");
  await page.click("#loan-export-submit");
  const stored = await exportStatusIs(page, /^PDF dosyası kaydedildi: /);
  const path = stored.slice("PDF dosyası kaydedildi: ".length);
  assert.match(path, new RegExp(`^${downloads}/Odunc_Iade_Hareketleri_2026-03-01_2026-03-31_\\d+\\.pdf$`));
  const text = pageTexts(path).join("\n");
  assert.match(text, /Ödünç ve İade Hareketleri/);
  assert.ok(text.includes(SCHOOL), text.slice(0, 300));
  assert.match(text, /Öğrenci1 Çağlar|ÖĞRENCİ1 ÇAĞLAR/);
  assert.match(text, /Sayfa 1/);
  assert.match(text, /Ödünç verme: 23 \| İade: 0 \| Toplam hareket: 23/);
  assert.deepEqual((await readdir(downloads)).filter((name) => name.endsWith(".pdf")).length, 1);

  // The button opens the analysis view through the navigation.
  await page.click("#open-analysis-from-reports");
  await until(page, () => !document.getElementById("analysis-view").hidden, undefined, { message: "analysis view" });

  assert.deepEqual(errors, []);
  await context.close();
});

test("duty mode sees no discipline report and no exports", async () => {
  await command(harness, "logout_admin");
  try {
    const { context, page, errors } = await openPage(browser, harness);
    await openReports(page);
    assert.equal(await page.isHidden('[data-report="discipline"]'), true);
    assert.equal(await page.isHidden("#excel-heading"), true);
    await page.click('[data-report="reservations"]');
    await badgeIs(page, "0 kayıt");
    // An export started anyway (the card is only hidden) is refused by the page.
    await page.evaluate(() => document.getElementById("loan-export-form").requestSubmit());
    await until(page, () => document.getElementById("export-status").textContent, undefined, { message: "export status" });
    assert.equal(await page.textContent("#export-status"), "Bu işlem için yönetici girişi gereklidir.");
    assert.equal((await readdir(downloads)).filter((name) => name.endsWith(".pdf")).length, 1);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await command(harness, "login_admin", { password: ADMIN_PASSWORD });
  }
});

test("the form's days follow the local calendar, not the UTC date", async () => {
  // 01:30 on 31 March in Istanbul is still 30 March in UTC; a month earlier rolls over to 3 March.
  const { context, page } = await openPage(browser, harness, {
    clock: new Date("2026-03-30T22:30:00Z"),
    timezoneId: "Europe/Istanbul",
  });
  await page.waitForSelector("#loan-end-date", { state: "attached" });
  assert.equal(await page.inputValue("#loan-end-date"), "2026-03-31");
  assert.equal(await page.inputValue("#loan-start-date"), "2026-03-03");
  await context.close();
});

test("report days read as DD.MM.YYYY, and a recorded time of day with its hour", async () => {
  const reader = await addStudent(harness, { schoolNumber: "201", firstName: "Deniz", lastName: "Ak", className: "10-B" });
  const waiting = await addStudent(harness, { schoolNumber: "202", firstName: "Ece", lastName: "Su", className: "10-B" });
  await addBook(harness, { bookId: "SOR0100", title: "Beklenen Kitap", author: "Sait Faik", isbn: "9789750719387" });
  const lent = await command(harness, "checkout_book", { studentId: reader.studentId, bookId: "SOR0100" });
  await command(harness, "reserve_book", { studentId: waiting.studentId, isbn: "9789750719387" });
  await command(harness, "apply_discipline", {
    studentId: waiting.studentId,
    input: { payment: 0, xpPenalty: 0, suspensionDays: 3, description: "Sessizlik kuralı" },
  });
  const suspended = await command(harness, "get_student", { studentId: waiting.studentId });
  const dotted = (day) => day.split("-").reverse().join(".");

  const { context, page, errors } = await openPage(browser, harness);
  await openReports(page);
  const rowsOf = async (kind, count, pick) => {
    await page.click(`[data-report="${kind}"]`);
    await badgeIs(page, `${count} kayıt`);
    return (await bodyRows(page)).find(pick);
  };
  assert.deepEqual(
    await rowsOf("active_loans", 24, (row) => row[0] === "Beklenen Kitap"),
    ["Beklenen Kitap", "DENİZ", "AK", "10-B", "09.03.2026", dotted(lent.dueDate)],
  );
  assert.deepEqual(
    await rowsOf("reservations", 1, () => true),
    ["Beklenen Kitap", "9789750719387", "ECE", "SU", "10-B", "09.03.2026", "Bekliyor"],
  );
  assert.deepEqual(await rowsOf("penalized", 1, () => true), ["202", "ECE", "SU", "10-B", "0,00", dotted(suspended.suspensionUntil)]);
  // The register records the moment of a manual action: its hour is shown, its seconds are not.
  const [recorded] = await rowsOf("discipline", 1, () => true);
  assert.match(recorded, /^\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}$/);
  assert.deepEqual(errors, []);
  await context.close();
});
