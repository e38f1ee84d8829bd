// The students view against the real back end: the debounced search, the back end's folding of
// I, İ, ı and i, the student dialog's saves and refusals, duty mode, anonymisation, and hostile
// names shown as text.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, nativeLog, openPage, until, watchFocus } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { ADMIN_PASSWORD, addStudent, command, createLibrary } from "../lib/library-data.js";

const HOSTILE = "<img src=x onerror=\"window.__xss=1\">";

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-10-05" });
  await createLibrary(harness);
  await addStudent(harness, { schoolNumber: "101", firstName: "Işıl", lastName: "Kaya", className: "9/A", guardianPhone: "05321112233" });
  await addStudent(harness, { schoolNumber: "102", firstName: "Isıl", lastName: "Demir", className: "9/A" });
  await addStudent(harness, { schoolNumber: "103", firstName: "İsmail", lastName: "Kaya", className: "10/B" });
  await addStudent(harness, { schoolNumber: "104", firstName: "Çağrı", lastName: "Öztürk", className: "11/C", schoolUnit: "Ortaokul" });
  const hostile = await addStudent(harness, { schoolNumber: "105", firstName: HOSTILE, lastName: "Yılmaz", className: "12/D" });
  await command(harness, "save_inventory_book", {
    selectedBookId: null,
    input: { bookId: "SOR0001", isbn: "", title: HOSTILE, author: "", publisher: "", publicationYear: "", category: "", translator: "", pageCount: "", language: "", shelf: "", coverUrl: "" },
    syncIsbnCopies: false,
  });
  await command(harness, "checkout_book", { studentId: hostile.studentId, bookId: "SOR0001" });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const live = (page, expected) => until(page, (t) => document.getElementById("live-status").textContent === t, expected, { message: expected });
const alert = (page, expected) => until(page, (t) => document.getElementById("alert-status").textContent === t, expected, { message: expected });

async function searchCalls(page) {
  return (await nativeLog(page)).filter((entry) => entry.service === "cmd" && entry.name === "search_students").map((entry) => entry.args.query);
}

function tableRows(page) {
  return page.$$eval("#student-results-body tr", (rows) => rows.map((row) => Array.from(row.cells).map((c) => c.textContent)));
}

async function openStudentsView(page) {
  await until(page, () => !document.getElementById("nav-students").disabled, undefined, { message: "database selected" });
  await page.click("#nav-students");
  await until(page, () => /^\d+ öğrenci$/.test(document.getElementById("student-result-count").textContent), undefined, { message: "first search" });
}

async function searchNow(page, query) {
  const before = (await searchCalls(page)).length;
  await page.fill("#student-search", query);
  await page.press("#student-search", "Enter");
  await until(page, (n) => {
    const badge = document.getElementById("student-result-count").textContent;
    return window.__sorvekNative.log.filter((e) => e.name === "search_students").length > n && badge !== "Aranıyor";
  }, before);
  return (await tableRows(page)).map((row) => row[2]);
}

test("the search finds students as the back end folds I, İ, ı and i, and shows names as text", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openStudentsView(page);
  await live(page, "5 aktif öğrenci bulundu.");
  const rows = await tableRows(page);
  // Ordered by the class's leading number, then names.
  assert.deepEqual(rows.map((row) => row[0]), ["102", "101", "103", "104", "105"]);
  assert.deepEqual(rows[1], ["101", "Lise", "IŞIL KAYA", "9/A", "05321112233", "İncele ve Düzenle"]);
  assert.deepEqual(rows[0].slice(4), ["-", "İncele ve Düzenle"]);
  const hostile = rows[4][2];
  assert.equal(hostile, `${HOSTILE.replace(/i/g, "İ").toUpperCase()} YILMAZ`);
  assert.equal(await page.locator("#student-results img").count(), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.equal(await page.textContent("#student-result-count"), "5 öğrenci");
  assert.equal(
    await page.getAttribute("#student-results-body tr:nth-child(2) button", "aria-label"),
    "IŞIL KAYA öğrenci kaydını incele",
  );

  const cases = [
    ["ışıl", ["IŞIL KAYA"]],
    ["IŞIL", ["IŞIL KAYA"]],
    ["işil", ["IŞIL KAYA"]],
    ["isil", ["ISIL DEMİR"]], // "ş" is not folded to "s"
    ["ismail", ["İSMAİL KAYA"]],
    ["ISMAIL", ["İSMAİL KAYA"]],
    ["çağri", ["ÇAĞRI ÖZTÜRK"]],
    ["ortaokul", ["ÇAĞRI ÖZTÜRK"]],
    ["kaya  9/a", ["IŞIL KAYA"]],
    ["kaya", ["IŞIL KAYA", "İSMAİL KAYA"]],
    ["0532", ["IŞIL KAYA"]],
  ];
  for (const [query, names] of cases) assert.deepEqual(await searchNow(page, query), names, query);

  await searchNow(page, "kimse yok");
  assert.deepEqual(await tableRows(page), [["Aramanıza uygun aktif öğrenci bulunamadı."]]);
  assert.equal(await page.getAttribute("#student-results-body td", "colspan"), "6");
  assert.equal(await page.textContent("#student-result-count"), "0 öğrenci");
  assert.equal(await page.getAttribute("#student-result-count", "class"), "status-badge neutral");
  assert.deepEqual(errors, []);
  await context.close();
});

test("typing is debounced by 300 ms and Enter searches at once without a second search", async () => {
  const { context, page } = await openPage(browser, harness, { clock: true });
  await openStudentsView(page);
  assert.deepEqual(await searchCalls(page), [""]);
  await page.focus("#student-search");
  await page.keyboard.type("kay");
  await page.clock.runFor(299);
  assert.deepEqual(await searchCalls(page), [""]);
  await page.keyboard.type("a");
  await page.clock.runFor(299);
  assert.deepEqual(await searchCalls(page), [""]);
  await page.clock.runFor(1);
  await until(page, () => window.__sorvekNative.log.filter((e) => e.name === "search_students").length === 2);
  assert.deepEqual(await searchCalls(page), ["", "kaya"]);

  await page.keyboard.type(" 9");
  await page.keyboard.press("Enter");
  await until(page, () => window.__sorvekNative.log.filter((e) => e.name === "search_students").length === 3);
  await page.clock.runFor(1000);
  assert.deepEqual(await searchCalls(page), ["", "kaya", "kaya 9"]);
  await until(page, () => document.getElementById("student-result-count").textContent === "1 öğrenci");
  await context.close();
});

test("an older answer arriving after a newer one is dropped", async () => {
  const { context, page } = await openPage(browser, harness);
  await openStudentsView(page);
  // Hold back the answer to the search for "kaya" until the next search has been answered.
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  await page.route("**/call", async (route) => {
    const body = JSON.parse(route.request().postData() || "{}");
    if (body.name === "search_students" && body.args.query === "kaya") {
      const response = await route.fetch();
      await held;
      await route.fulfill({ response });
      return;
    }
    await route.continue();
  });
  await page.fill("#student-search", "kaya");
  await page.press("#student-search", "Enter");
  await page.fill("#student-search", "ortaokul");
  await page.press("#student-search", "Enter");
  await until(page, () => document.getElementById("student-result-count").textContent === "1 öğrenci");
  release();
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual((await tableRows(page)).map((row) => row[2]), ["ÇAĞRI ÖZTÜRK"]);
  assert.equal(await page.textContent("#student-result-count"), "1 öğrenci");
  await context.close();
});

test("the student dialog creates and updates students and shows the back end's refusals", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openStudentsView(page);

  let focus = await watchFocus(page);
  await page.click("#new-student");
  await until(page, () => document.getElementById("student-dialog").open);
  assert.equal(await page.textContent("#student-dialog-title"), "Yeni Öğrenci");
  assert.equal(await page.isHidden("#student-summary"), true);
  assert.equal(await page.isHidden("#anonymize-student"), true);
  await focus.placed("student-number");
  await page.fill("#student-number", "201");
  await page.selectOption("#student-unit", "Ortaokul");
  await page.fill("#student-first-name", "ahmet");
  await page.fill("#student-last-name", "yılmaz");
  await page.fill("#student-class", "7/c");
  await page.click("#save-student");
  await live(page, "AHMET YILMAZ öğrenci kaydı oluşturuldu.");
  assert.equal(await page.evaluate(() => document.getElementById("student-dialog").open), false);
  // The dialog has closed: the result is seen in the view's status line.
  assert.equal(await page.textContent("#students-status"), "AHMET YILMAZ öğrenci kaydı oluşturuldu.");
  assert.equal(await page.isVisible("#students-status"), true);
  const saves = (await nativeLog(page)).filter((e) => e.name === "save_student");
  assert.deepEqual(saves[0].args, {
    studentId: null,
    input: { schoolNumber: "201", schoolUnit: "Ortaokul", firstName: "ahmet", lastName: "yılmaz", className: "7/c", guardianPhone: "" },
  });
  await until(page, () => document.getElementById("student-result-count").textContent === "6 öğrenci");

  // The same unit, number and name again: the dialog stays open with the sentence.
  focus = await watchFocus(page);
  await page.click("#new-student");
  await until(page, () => document.getElementById("student-dialog").open);
  assert.equal(await page.isHidden("#students-status"), true, "the next action took the earlier result away");
  // Type only once the dialog has put the focus on its first field, as a person would (the page
  // focuses it again a moment after opening).
  await focus.placed("student-number");
  await page.fill("#student-number", "201");
  await page.selectOption("#student-unit", "Ortaokul");
  await page.fill("#student-first-name", "Ahmet");
  await page.fill("#student-last-name", "Yılmaz");
  await page.fill("#student-class", "7/C");
  await page.click("#save-student");
  const refusal = "Öğrenci kaydedilemedi: Aynı birim, numara ve ad-soyad ile aktif öğrenci var. Mevcut kaydı inceleyin.";
  await alert(page, refusal);
  assert.equal(await page.textContent("#student-operation-status"), refusal);
  assert.equal(await page.evaluate(() => document.getElementById("student-dialog").open), true);
  assert.equal(await page.isEnabled("#save-student"), true);
  await page.click("#cancel-student");
  await until(page, () => document.activeElement.id === "student-search");

  // An existing student: summary, loans, then an update.
  await searchNow(page, "ahmet");
  focus = await watchFocus(page);
  await page.click("#student-results-body button");
  await until(page, () => document.getElementById("student-dialog").open);
  await focus.placed("student-number");
  assert.equal(await page.textContent("#student-dialog-title"), "AHMET YILMAZ");
  assert.equal(await page.textContent("#student-debt"), "0,00 TL");
  assert.equal(await page.textContent("#student-suspension"), "Yok");
  assert.equal(await page.textContent("#student-badges"), "Yok");
  assert.equal(await page.textContent("#student-active-loans"), "Aktif ödünç kaydı yok.");
  assert.equal(await page.inputValue("#student-unit"), "Ortaokul");
  assert.equal(await page.isVisible("#anonymize-student"), true);
  assert.equal(await page.isVisible("#open-discipline"), true);
  await page.fill("#student-class", "8/C");
  await page.fill("#student-phone", "05551234567");
  await page.click("#save-student");
  await live(page, "AHMET YILMAZ öğrenci kaydı güncellendi.");
  const update = (await nativeLog(page)).filter((e) => e.name === "save_student").at(-1).args;
  assert.equal(typeof update.studentId, "number");
  const stored = await command(harness, "get_student", { studentId: update.studentId });
  assert.equal(stored.className, "8/C");
  assert.equal(stored.guardianPhone, "05551234567");
  await until(page, () => document.querySelector("#student-results-body td:nth-child(4)").textContent === "8/C");
  assert.deepEqual(errors, []);
  await context.close();
});

test("the dialog shows the open loans, hostile titles and names included, as text", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openStudentsView(page);
  await searchNow(page, "yılmaz 12/d");
  await page.click("#student-results-body button");
  await until(page, () => document.getElementById("student-dialog").open);
  const name = `${HOSTILE.replace(/i/g, "İ").toUpperCase()} YILMAZ`;
  assert.equal(await page.textContent("#student-dialog-title"), name);
  const loans = await page.$$eval("#student-active-loans p", (items) => items.map((p) => p.textContent));
  assert.equal(loans.length, 1);
  assert.match(loans[0], /^<img src=x onerror="window.__xss=1">, SOR0001\. Son teslim tarihi \d{2}\.\d{2}\.\d{4}\.$/);
  assert.equal(await page.locator("#student-dialog img").count(), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  await page.click("#cancel-student");
  assert.deepEqual(errors, []);
  await context.close();
});

test("the discipline form starts at the debt rounded to cents, which it also takes as its maximum", async () => {
  const { context, page } = await openPage(browser, harness);
  // A stored debt that is not a whole number of cents, as sums of fines in floating point give.
  await page.route("**/call", async (route) => {
    const body = JSON.parse(route.request().postData() || "{}");
    if (body.name !== "search_students") return route.continue();
    const response = await route.fetch();
    const answer = await response.json();
    for (const student of answer.ok || []) if (student.schoolNumber === "101") student.debt = 0.1 + 0.2;
    return route.fulfill({ response, json: answer });
  });
  await openStudentsView(page);
  await searchNow(page, "ışıl");
  await page.click("#student-results-body button");
  await until(page, () => document.getElementById("student-dialog").open);
  assert.equal(await page.textContent("#student-debt"), "0,30 TL");
  await page.click("#open-discipline");
  await until(page, () => document.getElementById("discipline-dialog").open);
  assert.equal(await page.inputValue("#discipline-payment"), "0.3");
  assert.equal(await page.getAttribute("#discipline-payment", "max"), "0.3");
  assert.equal(await page.evaluate(() => document.getElementById("discipline-payment").validity.valid), true);
  assert.match(await page.textContent("#discipline-dialog-description"), /^IŞIL KAYA\. Güncel borç 0,30 TL, deneyim puanı 0, mahrumiyet bitişi yok\.$/);

  // Above the debt: the field refuses it and nothing reaches the back end.
  await page.fill("#discipline-payment", "0.31");
  await page.click("#apply-discipline");
  assert.equal(await page.evaluate(() => document.getElementById("discipline-payment").validity.rangeOverflow), true);
  assert.equal((await nativeLog(page)).filter((e) => e.name === "apply_discipline").length, 0);
  await page.click("#close-discipline");
  await until(page, () => !document.getElementById("discipline-dialog").open && document.activeElement.id === "open-discipline");
  await context.close();
});

test("the dialog writes money with two decimals and days as day.month.year", async () => {
  const { context, page } = await openPage(browser, harness);
  await page.route("**/call", async (route) => {
    const body = JSON.parse(route.request().postData() || "{}");
    if (body.name !== "search_students") return route.continue();
    const response = await route.fetch();
    const answer = await response.json();
    for (const student of answer.ok || []) {
      if (student.schoolNumber !== "103") continue;
      student.debt = 7.5;
      student.suspensionUntil = "2026-10-20";
    }
    return route.fulfill({ response, json: answer });
  });
  await openStudentsView(page);
  await searchNow(page, "ismail");
  await page.click("#student-results-body button");
  await until(page, () => document.getElementById("student-dialog").open);
  assert.equal(await page.textContent("#student-debt"), "7,50 TL");
  assert.equal(await page.textContent("#student-suspension"), "20.10.2026");
  await page.click("#open-discipline");
  await until(page, () => document.getElementById("discipline-dialog").open);
  assert.equal(await page.textContent("#discipline-dialog-description"), "İSMAİL KAYA. Güncel borç 7,50 TL, deneyim puanı 0, mahrumiyet bitişi 20.10.2026.");
  await context.close();
});

test("a failed search is seen in the view's status line and goes with the next search", async () => {
  const { context, page } = await openPage(browser, harness);
  await openStudentsView(page);
  await page.route("**/call", async (route) => {
    const body = JSON.parse(route.request().postData() || "{}");
    if (body.name !== "search_students" || body.args.query !== "bozuk") return route.continue();
    return route.fulfill({ status: 200, body: JSON.stringify({ err: "Öğrenci arama sonuçları okunamadı." }) });
  });
  await page.fill("#student-search", "bozuk");
  await page.press("#student-search", "Enter");
  const failure = "Öğrenci araması yapılamadı: Öğrenci arama sonuçları okunamadı.";
  await alert(page, failure);
  assert.equal(await page.textContent("#students-status"), failure);
  assert.equal(await page.isVisible("#students-status"), true);
  await searchNow(page, "kaya");
  assert.equal(await page.isHidden("#students-status"), true);
  await context.close();
});

test("anonymisation asks in its own dialog and sends the dotted confirmation only after it", async () => {
  const target = await addStudent(harness, { schoolNumber: "301", firstName: "Silinecek", lastName: "Öğrenci", className: "5/A" });
  const { context, page, errors } = await openPage(browser, harness);
  await openStudentsView(page);
  await searchNow(page, "silinecek");
  await page.click("#student-results-body button");
  await until(page, () => document.getElementById("student-dialog").open);

  await page.click("#anonymize-student");
  await until(page, () => document.getElementById("anonymize-dialog").open);
  assert.equal(
    await page.textContent("#anonymize-dialog-description"),
    "SİLİNECEK ÖĞRENCİ adlı öğrencinin kimlik ve iletişim bilgileri kalıcı olarak anonimleştirilecektir. Ödünç geçmişi korunur. Bu işlem geri alınamaz.",
  );
  assert.equal(await page.evaluate(() => document.activeElement.id), "cancel-anonymize");
  await page.click("#cancel-anonymize");
  await live(page, "Öğrenci anonimleştirme işlemi iptal edildi.");
  assert.equal((await nativeLog(page)).filter((e) => e.name === "anonymize_student").length, 0);

  await page.click("#anonymize-student");
  await until(page, () => document.getElementById("anonymize-dialog").open);
  await page.click("#confirm-anonymize");
  await live(page, "SİLİNECEK ÖĞRENCİ öğrenci kaydı KVKK kapsamında anonimleştirildi.");
  const calls = (await nativeLog(page)).filter((e) => e.name === "anonymize_student");
  assert.deepEqual(calls.map((e) => e.args), [{ studentId: target.studentId, confirmation: "ANONİMLEŞTİR" }]);
  assert.equal(await page.evaluate(() => document.querySelector("dialog[open]")), null);
  await until(page, () => document.getElementById("student-result-count").textContent === "0 öğrenci");
  assert.equal((await command(harness, "get_student", { studentId: target.studentId })).firstName, "SİLİNMİŞ");
  assert.deepEqual(errors, []);
  await context.close();
});

test("on duty the dialog only shows the record", async () => {
  const { context, page } = await openPage(browser, harness);
  await openStudentsView(page);
  await page.click("#admin-toggle");
  await until(page, () => document.getElementById("admin-toggle").textContent === "Yönetici Girişi", undefined, { message: "logged out" });
  assert.equal(await page.isHidden("#new-student"), true);
  await searchNow(page, "ışıl");
  assert.equal(await page.textContent("#student-results-body button"), "İncele");
  await page.click("#student-results-body button");
  await until(page, () => document.getElementById("student-dialog").open);
  assert.equal(await page.textContent("#student-dialog-description"), "Nöbetçi modunda öğrenci kaydı yalnız incelenebilir.");
  for (const id of ["student-number", "student-unit", "student-first-name", "student-last-name", "student-class", "student-phone"]) {
    assert.equal(await page.isDisabled(`#${id}`), true, id);
  }
  for (const id of ["save-student", "anonymize-student", "open-discipline"]) assert.equal(await page.isHidden(`#${id}`), true, id);
  await until(page, () => document.activeElement.id === "cancel-student");
  await page.keyboard.press("Escape");
  await until(page, () => !document.getElementById("student-dialog").open && document.activeElement.id === "student-search");
  await context.close();
  await command(harness, "login_admin", { password: ADMIN_PASSWORD });
});
