// The administrator's side of the leaderboard against the real back end: certificates of new
// badges written into Downloads and opened, and the season close (the word checked by the page
// first, a stale archive refused with the dialog kept open, the archive PDF stored and read back
// with poppler, the counters cleared); the duty desk sees neither button.
import assert from "node:assert/strict";
import { chmod, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { WINDOW_SIZE, focusOn, launchBrowser, nativeLog, openPage, shownOnScreen, until, watchFocus } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { addBook, addStudent, call, createLibrary } from "../lib/desk-data.js";
import { pageTexts } from "../lib/pdf-check.js";

const SCHOOL = "Şehit Öğretmen Ümran Işık Ortaokulu";
const HOSTILE = "<img src=x onerror=\"window.__xss=1\">";
const STALE = "Sezon verileri değişti. PDF hazırlığını yeniden başlatın; sıfırlama yapılmadı.";
const WORD = "Sezonu kapatmak için ARŞİVLE yazılmalıdır.";

let browser;
let harness;
let root;
let downloads;
let openedLog;
let books = 0;
const students = {};

async function readBooks(studentId, count) {
  for (let i = 0; i < count; i += 1) {
    books += 1;
    const bookId = `SOR${String(books).padStart(4, "0")}`;
    await addBook(harness, { bookId, title: `Kitap ${books}` });
    await call(harness, "checkout_book", { studentId, bookId });
    await call(harness, "return_book", { bookId });
  }
}

before(async () => {
  root = await mkdtemp(join(tmpdir(), "sorvek-season-"));
  downloads = join(root, "home", "Downloads");
  await mkdir(downloads, { recursive: true });
  openedLog = join(root, "opened.txt");
  const opener = join(root, "record-opener.sh");
  await writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  await chmod(opener, 0o755);
  browser = await launchBrowser();
  harness = await startHarness({ root, today: "2026-06-12", opener });
  await createLibrary(harness);
  const settings = await call(harness, "get_program_settings");
  await call(harness, "save_program_settings", { input: { ...settings, schoolName: SCHOOL } });
  students.cagla = (await addStudent(harness, { schoolNumber: "101", firstName: "Çağla", lastName: "Şahin", className: "9-A" })).studentId;
  students.omer = (await addStudent(harness, { schoolNumber: "102", firstName: "Ömer", lastName: "Işık", className: "9-B" })).studentId;
  students.hostile = (await addStudent(harness, { schoolNumber: "103", firstName: HOSTILE, lastName: "Yılmaz", className: "9-C" })).studentId;
  students.late = (await addStudent(harness, { schoolNumber: "104", firstName: "Deniz", lastName: "Ak", className: "9-C" })).studentId;
  await readBooks(students.cagla, 3); // Bronz Okur
  await readBooks(students.omer, 3); // Bronz Okur
  await readBooks(students.hostile, 1);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  if (root) await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

const badgeIs = (page, expected) =>
  until(page, (t) => document.getElementById("leaderboard-state").textContent === t, expected, { message: expected });

function tableRows(page) {
  return page.$$eval("#leaderboard-table tbody tr", (rows) => rows.map((row) => Array.from(row.cells).map((c) => c.textContent)));
}

// Every command sent so far has been answered.
function allAnswered(page) {
  return until(page, () => window.__sorvekNative.answered === window.__sorvekNative.log.filter((e) => e.service === "cmd").length, undefined, {
    message: "every command answered",
  });
}

async function submitWord(page, word) {
  await page.fill("#season-reset-confirmation", word);
  await page.click("#confirm-season-reset");
}

async function seasonCommands(page) {
  return (await nativeLog(page)).filter((entry) => entry.service === "cmd" && /season/.test(entry.name)).map((entry) => entry.name);
}

test("the administrator prints new certificates and closes the season into a stored PDF", async () => {
  const { context, page, errors } = await openPage(browser, harness, { viewport: WINDOW_SIZE });
  await until(page, () => !document.getElementById("nav-leaderboard").disabled, undefined, { message: "database selected" });
  await page.click("#nav-leaderboard");
  await badgeIs(page, "3 okur");
  const rows = await tableRows(page);
  assert.deepEqual(rows[0], ["1.", "ÇAĞLA ŞAHİN", "9-A", "3", "150 XP", "Bronz Okur"]);
  assert.equal(rows[2][1], `${HOSTILE.replace(/i/g, "İ").toUpperCase()} YILMAZ`);
  assert.equal(await page.locator("#leaderboard-table img").count(), 0);
  assert.equal(await page.locator("#create-certificates").isVisible(), true);
  assert.equal(await page.locator("#open-season-reset").isVisible(), true);

  // Certificates: the message stays on screen through the reload; the page opened by the launcher.
  await page.click("#create-certificates");
  const message = "2 öğrenci için 2 yeni sertifika A4 yatay basıma hazırlandı. Yazdırırken Sayfaya sığdır seçeneğini kullanın.";
  await focusOn(page, "#create-certificates");
  await allAnswered(page);
  await shownOnScreen(page, "#leaderboard-status", message);
  const certificate = join(downloads, "Sorvek_Sertifikalar_20260612.html");
  assert.deepEqual((await readFile(openedLog, "utf8")).trim().split("\n"), [certificate]);
  const html = await readFile(certificate, "utf8");
  assert.equal(html.match(/<section class="certificate"/g).length, 2);
  assert.match(html, /<div class="student">ÇAĞLA ŞAHİN<\/div>/);
  assert.ok(html.includes("<strong>Şehit Öğretmen Ümran Işık Ortaokulu Yönetimi</strong>"));
  assert.equal(await page.textContent("#leaderboard-reading-summary"), "Katılan öğrenci: 3. Toplam okunan kitap: 7.");
  // None left to print: the refusal in the same line, the focus back on the button.
  await page.click("#create-certificates");
  await focusOn(page, "#create-certificates");
  await shownOnScreen(page, "#leaderboard-status", "Sertifikalar hazırlanamadı: Basılacak yeni sertifika bulunmuyor.");

  // The word is checked by the page before any command.
  const focus = await watchFocus(page);
  await page.click("#open-season-reset");
  await focus.placed("season-reset-confirmation");
  await submitWord(page, " arşivle ");
  await until(page, (w) => document.getElementById("season-reset-error").textContent === w, WORD, { message: WORD });
  assert.deepEqual(await seasonCommands(page), []);
  assert.equal(await page.evaluate(() => document.getElementById("season-reset-dialog").open), true);

  // A return between the archive and the close makes it stale: refused, the dialog stays open.
  let changed = false;
  await page.route("**/call", async (route) => {
    const body = route.request().postData() ?? "";
    if (!changed && body.includes("\"reset_gamification_season\"")) {
      changed = true;
      await readBooks(students.late, 1);
    }
    await route.continue();
  });
  await submitWord(page, " ARŞİVLE ");
  await shownOnScreen(page, "#season-reset-error", STALE);
  await focusOn(page, "#season-reset-confirmation");
  assert.equal(await page.evaluate(() => document.getElementById("season-reset-dialog").open), true);
  await until(page, () => !document.getElementById("confirm-season-reset").disabled, undefined, { message: "buttons back" });
  assert.deepEqual(
    (await readdir(downloads)).filter((name) => name.endsWith(".pdf")),
    [],
  );

  // Submitting again prepares a fresh archive and closes the season.
  await submitWord(page, " ARŞİVLE ");
  await until(page, () => !document.getElementById("season-reset-dialog").open, undefined, { message: "the dialog closed" });
  await badgeIs(page, "0 okur");
  assert.deepEqual(await tableRows(page), [["Henüz okuma hareketine katılan aktif öğrenci yok."]]);
  const pdfs = (await readdir(downloads)).filter((name) => name.endsWith(".pdf"));
  assert.equal(pdfs.length, 1);
  assert.match(pdfs[0], /^2026-06-12_Sezon_Liderlik_Tablosu_\d+\.pdf$/);
  // The message and the archive's path stay on screen after the reload.
  const closeLine = `4 öğrencinin PDF sezon arşivi kaydedildi ve yeni sezon başlatıldı. Arşiv: ${join(downloads, pdfs[0])}`;
  await focusOn(page, "#open-season-reset");
  await allAnswered(page);
  await shownOnScreen(page, "#leaderboard-status", closeLine);
  assert.equal(await page.textContent("#leaderboard-reading-summary"), "Katılan öğrenci: 0. Toplam okunan kitap: 0.");
  assert.deepEqual(await seasonCommands(page), [
    "prepare_gamification_season_pdf",
    "reset_gamification_season",
    "prepare_gamification_season_pdf",
    "reset_gamification_season",
  ]);

  // The stored archive, read the way a reader sees it.
  const text = pageTexts(join(downloads, pdfs[0])).join("\n");
  for (const expected of ["Liderlik Sezon Kapanışı", SCHOOL, "1. sezon", "ÇAĞLA ŞAHİN", "ÖMER IŞIK", "DENİZ AK", "Sayfa 1"]) {
    assert.ok(text.includes(expected), `${expected} in ${text}`);
  }
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(errors, []);
  await context.close();
});

test("the duty desk sees neither the certificates nor the season close", async () => {
  // The next season has begun: a book read last season counts again.
  await call(harness, "checkout_book", { studentId: students.cagla, bookId: "SOR0001" });
  await call(harness, "return_book", { bookId: "SOR0001" });
  const archive = await call(harness, "prepare_gamification_season_pdf");
  assert.equal(archive.seasonLabel, "2. sezon");
  assert.deepEqual(archive.rows.map((row) => [row.studentName, row.booksRead, row.xp]), [["ÇAĞLA ŞAHİN", 1, 50]]);
  await call(harness, "logout_admin");
  const { context, page, errors } = await openPage(browser, harness);
  await until(page, () => !document.getElementById("nav-leaderboard").disabled, undefined, { message: "database selected" });
  await page.click("#nav-leaderboard");
  await badgeIs(page, "1 okur");
  assert.equal(await page.locator("#create-certificates").isHidden(), true);
  assert.equal(await page.locator("#open-season-reset").isHidden(), true);
  assert.deepEqual(errors, []);
  await context.close();
});
