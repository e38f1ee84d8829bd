// The lending desk in a real browser against the real back end: lending, the serial-lending lock,
// returns, shared school numbers, reservations, refusals, unknown codes, the lost report and the
// lost book that turns up, with the dashboard following every desk action.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, until } from "../lib/browser.js";
import { addBook, addStudent, call, createLibrary } from "../lib/desk-data.js";
import { commands, deskView, openDesk, scan } from "../lib/desk-page.js";
import { startHarness } from "../lib/harness.js";

const LOCK_NOTE = " Seri ödünç kilidi açık; aynı öğrenci için yeni kitap okutabilirsiniz.";
const QUOTA = "Öğrenci aktif kitap kotasını doldurdu; önce bir kitabı iade etmelidir.";

let browser;
let harness;
const students = {};

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-10-05" });
  await createLibrary(harness);
  const people = {
    ayse: { schoolNumber: "1001", firstName: "Ayşe", lastName: "Yılmaz", className: "6-B" },
    mehmet: { schoolNumber: "1002", firstName: "Mehmet", lastName: "Demir", className: "7-A" },
    zeynep: { schoolNumber: "1003", firstName: "Zeynep", lastName: "Şahin" },
    elif: { schoolNumber: "2002", firstName: "Elif", lastName: "Kaya", className: "5-A" },
    ilkay: { schoolNumber: "2002", firstName: "İlkay", lastName: "Kara", className: "8-C", schoolUnit: "Lise" },
    can: { schoolNumber: "1004", firstName: "Can", lastName: "Öztürk" },
    deniz: { schoolNumber: "1005", firstName: "Deniz", lastName: "Aksoy", className: "8-B" },
  };
  for (const [key, person] of Object.entries(people)) students[key] = await addStudent(harness, person);
  const books = [
    ["DSK-0001", "Kuyucaklı Yusuf", "Sabahattin Ali", "", "A-1"],
    ["DSK-0002", "Saatleri Ayarlama Enstitüsü", "", "", ""],
    ["DSK-0003", "Tutunamayanlar", "Oğuz Atay", "", ""],
    ["DSK-0004", "İnce Memed", "Yaşar Kemal", "", ""],
    ["DSK-0005", "Çalıkuşu", "Reşat Nuri Güntekin", "", ""],
    ["DSK-0006", "Sinekli Bakkal", "Halide Edib Adıvar", "9789751030009", ""],
    ["DSK-0007", "Yaban", "Yakup Kadri Karaosmanoğlu", "", ""],
    ["DSK-0008", "Dokuzuncu Hariciye Koğuşu", "Peyami Safa", "", "B-2"],
  ];
  for (const [bookId, title, author, isbn, shelf] of books) await addBook(harness, { bookId, title, author, isbn, shelf });
  // Out on loan before any page opens: the reservation offer needs a book that is away.
  await call(harness, "checkout_book", { studentId: students.can.studentId, bookId: "DSK-0006" });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const metric = (page, id) => page.locator(`#${id}`).textContent();

test("a student then a shelf book lends it, releases the student and refreshes the dashboard", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  const loansBefore = Number(await metric(page, "loan-count"));
  const shelfBefore = Number(await metric(page, "available-book-count"));
  assert.equal(await page.locator("#overdue-call-panel").isHidden(), true);
  assert.equal(await page.locator("section.metrics").isHidden(), true);

  await scan(page, "1001");
  const selected = "AYŞE YILMAZ, 6-B, Ortaokul, okul numarası 1001 seçildi. Şimdi kitap barkodunu okutun.";
  assert.deepEqual(await deskView(page), {
    summary: selected,
    badge: "Öğrenci seçildi",
    tone: "status-badge success",
    code: "",
    focus: "scan-code",
    choices: null,
    actions: null,
    loans: null,
    student: "Seçili öğrenci: AYŞE YILMAZ, 6-B, Ortaokul, okul numarası 1001 Masayı Temizle",
  });
  await until(page, (text) => document.getElementById("live-status").textContent === text, selected);

  await scan(page, "DSK-0001");
  const lent = await deskView(page);
  assert.ok(lent.summary.startsWith("Kuyucaklı Yusuf adlı kitap AYŞE YILMAZ adlı öğrenciye verildi. Son teslim tarihi "), lent.summary);
  assert.ok(!lent.summary.includes("Seri ödünç"));
  assert.deepEqual({ ...lent, summary: undefined }, {
    summary: undefined,
    badge: "İşlem başarılı",
    tone: "status-badge success",
    code: "",
    focus: "scan-code",
    choices: null,
    actions: null,
    loans: null,
    student: null,
  });
  const names = (await commands(page)).map((entry) => entry.name);
  const checkoutAt = names.indexOf("checkout_book");
  assert.ok(checkoutAt > 0 && names.indexOf("dashboard_state", checkoutAt) > checkoutAt, names.join(","));
  assert.deepEqual((await commands(page, "checkout_book"))[0].args, { studentId: students.ayse.studentId, bookId: "DSK-0001" });
  assert.equal(Number(await metric(page, "loan-count")), loansBefore + 1);
  assert.equal(Number(await metric(page, "available-book-count")), shelfBefore - 1);

  // The student has left the desk: a shelf book now only shows its summary and sends nothing.
  await scan(page, "DSK-0002");
  assert.deepEqual(await deskView(page), {
    summary: "Saatleri Ayarlama Enstitüsü, yazarı belirtilmemiş. Durum: Rafta.",
    badge: "Kitap bulundu",
    tone: "status-badge success",
    code: "",
    focus: "scan-code",
    choices: null,
    actions: null,
    loans: null,
    student: null,
  });
  assert.equal((await commands(page, "checkout_book")).length, 1);

  await page.click("#nav-dashboard");
  const firstMovement = await page.$$eval("#recent-movement-rows tr:first-child > *", (cells) => cells.map((cell) => cell.textContent));
  assert.deepEqual(firstMovement, ["Kuyucaklı Yusuf", "AYŞE YILMAZ", "6-B", "05.10.2026", "Ödünç Verildi"]);
  assert.equal(await page.locator("#recent-movements-count").getAttribute("class"), "status-badge success");
  assert.deepEqual(errors, []);
  await context.close();
});

test("with the serial-lending lock the student stays selected until a refusal and Escape", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  await page.check("#serial-loan-lock");
  await scan(page, "1002");
  assert.equal((await deskView(page)).summary, "MEHMET DEMİR, 7-A, Ortaokul, okul numarası 1002 seçildi. Şimdi kitap barkodunu okutun.");

  await scan(page, "DSK-0003");
  let view = await deskView(page);
  assert.ok(view.summary.startsWith("Tutunamayanlar adlı kitap MEHMET DEMİR adlı öğrenciye verildi."), view.summary);
  assert.ok(view.summary.endsWith(LOCK_NOTE), view.summary);
  assert.equal(view.actions, null);
  assert.equal(view.student, "Seçili öğrenci: MEHMET DEMİR, 7-A, Ortaokul, okul numarası 1002 Masayı Temizle");
  assert.match(view.loans, /^Aktif kitaplar: 1Tutunamayanlar\. Son teslim: \d{2}\.\d{2}\.\d{4}\. Kullanılan uzatma: 0\.Süreyi Uzat$/);
  assert.equal(view.focus, "scan-code");

  await scan(page, "DSK-0004");
  view = await deskView(page);
  assert.ok(view.summary.startsWith("İnce Memed adlı kitap MEHMET DEMİR adlı öğrenciye verildi.") && view.summary.endsWith(LOCK_NOTE));
  assert.ok(view.loans.startsWith("Aktif kitaplar: 2"), view.loans);

  // A renewal from the loan list: the back end's message, the list read again.
  await page.locator("#active-loans button").first().click();
  await until(page, () => document.getElementById("scan-summary").textContent.includes("süresi"));
  view = await deskView(page);
  assert.match(view.summary, /^(Tutunamayanlar|İnce Memed) adlı kitabın süresi \d{2}\.\d{2}\.\d{4} tarihine kadar uzatıldı\.$/);
  await until(page, () => document.getElementById("active-loans").textContent.includes("Kullanılan uzatma: 1."));
  await until(page, () => {
    const names = window.__sorvekNative.log.map((entry) => entry.name);
    return names.lastIndexOf("dashboard_state") > names.indexOf("renew_book");
  }, undefined, { message: "the dashboard after the renewal" });

  // The quota of two is full: the sentence alone, the code back in the field and selected, the
  // focus in the field; the student stays selected and named on screen.
  const loansBefore = await metric(page, "loan-count");
  const loansShown = (await deskView(page)).loans;
  await scan(page, "DSK-0005");
  assert.deepEqual(await deskView(page), {
    summary: QUOTA,
    badge: "İşlem yapılamadı",
    tone: "status-badge danger",
    code: "DSK-0005",
    focus: "scan-code",
    choices: null,
    actions: null,
    loans: loansShown,
    student: "Seçili öğrenci: MEHMET DEMİR, 7-A, Ortaokul, okul numarası 1002 Masayı Temizle",
  });
  await until(page, (text) => document.getElementById("alert-status").textContent === text, QUOTA);
  assert.equal(await metric(page, "loan-count"), loansBefore);

  // Still selected: Escape clears the desk.
  await page.keyboard.press("Escape");
  assert.deepEqual(await deskView(page), {
    summary: "Masa temizlendi. Öğrenci veya kitap barkodunu okutun.",
    badge: "Hazır",
    tone: "status-badge neutral",
    code: "",
    focus: "scan-code",
    choices: null,
    actions: null,
    loans: null,
    student: null,
  });
  assert.deepEqual(errors, []);
  await context.close();
});

test("a book on loan scanned with no student selected is returned at once", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  const loansBefore = Number(await metric(page, "loan-count"));
  await scan(page, "DSK-0001");
  const view = await deskView(page);
  assert.ok(view.summary.startsWith("Kuyucaklı Yusuf adlı kitap başarıyla iade alındı."), view.summary);
  assert.equal(view.badge, "İşlem başarılı");
  assert.equal(view.actions, null);
  assert.deepEqual((await commands(page, "return_book")).map((entry) => entry.args), [{ bookId: "DSK-0001" }]);
  assert.equal(Number(await metric(page, "loan-count")), loansBefore - 1);
  const movements = await page.$$eval("#recent-movement-rows tr", (trs) => trs.map((tr) => `${tr.children[0].textContent}: ${tr.children[4].textContent}`));
  assert.ok(movements.includes("Kuyucaklı Yusuf: İade Alındı"), movements.join("\n"));
  assert.deepEqual(errors, []);
  await context.close();
});

test("a school number shared by two students asks for a choice", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  await scan(page, "2002");
  // The back end keeps names in capitals; the cards come in its order.
  const cards = ["ELİF KAYA, 5-A, Ortaokul, okul numarası 2002", "İLKAY KARA, 8-C, Lise, okul numarası 2002"];
  const view = await deskView(page);
  view.choices.sort();
  // The focus stays in the scan field: a scanner's Enter must not pick a card.
  assert.deepEqual(view, {
    summary: "Bu okul numarası birden fazla kişiye ait. Doğru öğrenciyi seçin.",
    badge: "Seçim gerekli",
    tone: "status-badge warning",
    code: "",
    focus: "scan-code",
    choices: cards,
    actions: null,
    loans: null,
    student: null,
  });
  assert.equal(await page.locator("#student-choices p").textContent(), "2 öğrenci bulundu:");
  await until(page, () => document.getElementById("alert-status").textContent === "Bu okul numarası 2 öğrenciye ait. Doğru öğrenciyi seçin.");

  await page.getByRole("button", { name: cards[0] }).click();
  const chosen = await deskView(page);
  assert.equal(chosen.summary, `${cards[0]} seçildi. Şimdi kitap barkodunu okutun.`);
  assert.equal(chosen.choices, null);
  assert.equal(chosen.actions, null);
  assert.equal(chosen.student, `Seçili öğrenci: ${cards[0]} Masayı Temizle`);
  assert.equal(chosen.focus, "scan-code");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a student and a book on loan are offered a reservation, which releases the student even when locked", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  const waitingBefore = Number(await metric(page, "reservation-count"));
  await page.check("#serial-loan-lock");
  await scan(page, "1003");
  await scan(page, "DSK-0006");
  const offer = await deskView(page);
  assert.equal(offer.summary, "Sinekli Bakkal, Halide Edib Adıvar. Durum: OduncVerildi.");
  assert.deepEqual(offer.actions, ["Rezervasyon Oluştur"]);
  assert.equal(offer.student, "Seçili öğrenci: ZEYNEP ŞAHİN, 7-A, Ortaokul, okul numarası 1003 Masayı Temizle");
  assert.equal(offer.focus, "scan-code");
  assert.equal(offer.code, "");
  assert.deepEqual(await commands(page, "checkout_book"), []);

  await page.click("text=Rezervasyon Oluştur");
  await until(page, () => document.activeElement.id === "scan-code" && document.getElementById("scan-state").textContent === "İşlem başarılı");
  const done = await deskView(page);
  assert.equal(done.summary, "ZEYNEP ŞAHİN için rezervasyon oluşturuldu.");
  assert.equal(done.actions, null);
  assert.equal(done.student, null);
  assert.equal(done.focus, "scan-code");
  assert.deepEqual((await commands(page, "reserve_book"))[0].args, { studentId: students.zeynep.studentId, isbn: "9789751030009" });
  await until(page, (count) => Number(document.getElementById("reservation-count").textContent) === count + 1, waitingBefore);

  // Released: the same student's number is needed again before a book acts on anyone.
  await scan(page, "DSK-0002");
  assert.equal((await deskView(page)).summary, "Saatleri Ayarlama Enstitüsü, yazarı belirtilmemiş. Durum: Rafta.");
  assert.deepEqual(await commands(page, "checkout_book"), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test("an unknown code is reported and left selected in the field", async () => {
  const { context, page } = await openDesk(browser, harness);
  await scan(page, "YOK-999");
  const view = await deskView(page);
  assert.equal(view.summary, "YOK-999 koduyla öğrenci veya kitap bulunamadı.");
  assert.equal(view.tone, "status-badge danger");
  assert.equal(view.code, "YOK-999");
  assert.equal(view.focus, "scan-code");
  assert.deepEqual(
    await page.evaluate(() => [document.getElementById("scan-code").selectionStart, document.getElementById("scan-code").selectionEnd]),
    [0, 7],
  );
  // Blanks never reach the back end.
  await page.fill("#scan-code", "   ");
  await page.press("#scan-code", "Enter");
  await until(page, () => document.getElementById("alert-status").textContent === "Barkod veya okul numarası girin.");
  assert.equal((await commands(page, "identify_barcode")).length, 1);
  await context.close();
});

test("a shelf book is reported lost only after the administrator confirms", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  assert.equal(await page.isDisabled("#mark-lost-book"), true);
  await scan(page, "DSK-0007");
  assert.equal(await page.isEnabled("#mark-lost-book"), true);

  await page.evaluate(() => {
    window.__sorvekAnswers = { "dialog.confirm": false };
  });
  await page.click("#mark-lost-book");
  await until(page, () => document.getElementById("live-status").textContent === "Kayıp bildirimi iptal edildi.");
  assert.deepEqual(await commands(page, "mark_book_lost"), []);

  const shelfBefore = Number(await metric(page, "available-book-count"));
  await page.evaluate(() => {
    window.__sorvekAnswers = { "dialog.confirm": true };
  });
  await page.click("#mark-lost-book");
  await until(page, () => document.getElementById("scan-state").textContent === "Kayıp bildirildi");
  const view = await deskView(page);
  assert.equal(view.summary, "Yaban adlı kitap kayıp olarak işaretlendi.");
  assert.equal(view.tone, "status-badge warning");
  await until(page, (count) => Number(document.getElementById("available-book-count").textContent) === count - 1, shelfBefore);
  const questions = await page.evaluate(() =>
    window.__sorvekNative.log.filter((entry) => entry.service === "dialog.confirm").map((entry) => entry.args.message),
  );
  assert.deepEqual(questions, ["Yaban adlı kitap kayıp olarak işaretlensin mi?", "Yaban adlı kitap kayıp olarak işaretlensin mi?"]);
  assert.equal(await page.isDisabled("#mark-lost-book"), true);

  // With a student at the desk the lost copy triggers nothing, and is not lent.
  await scan(page, "1001");
  await scan(page, "DSK-0007");
  assert.equal((await deskView(page)).summary, "Yaban, Yakup Kadri Karaosmanoğlu. Durum: Kayıp.");
  assert.deepEqual(await commands(page, "checkout_book"), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a lost book scanned with no student selected goes back on the shelf and can be lent again", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  await scan(page, "DSK-0008");
  await page.evaluate(() => {
    window.__sorvekAnswers = { "dialog.confirm": true };
  });
  await page.click("#mark-lost-book");
  await until(page, () => document.getElementById("scan-state").textContent === "Kayıp bildirildi");
  assert.equal((await call(harness, "get_book", { bookId: "DSK-0008" })).status, "Kayıp");
  const shelfBefore = Number(await metric(page, "available-book-count"));

  // Found again: scanned with nobody at the desk, it is taken back like a book on loan.
  await scan(page, "DSK-0008");
  const found = "Dokuzuncu Hariciye Koğuşu bulundu ve yeniden rafa alındı.";
  assert.deepEqual(await deskView(page), {
    summary: found,
    badge: "İşlem başarılı",
    tone: "status-badge success",
    code: "",
    focus: "scan-code",
    choices: null,
    actions: null,
    loans: null,
    student: null,
  });
  await until(page, (text) => document.getElementById("live-status").textContent === text, found);
  assert.deepEqual((await commands(page, "return_book")).map((entry) => entry.args), [{ bookId: "DSK-0008" }]);
  assert.equal((await call(harness, "get_book", { bookId: "DSK-0008" })).status, "Rafta");
  await until(page, (count) => Number(document.getElementById("available-book-count").textContent) === count + 1, shelfBefore);

  // Back on the shelf, it is lent to the next student who takes it.
  await scan(page, "1005");
  await scan(page, "DSK-0008");
  const lent = await deskView(page);
  assert.ok(lent.summary.startsWith("Dokuzuncu Hariciye Koğuşu adlı kitap DENİZ AKSOY adlı öğrenciye verildi."), lent.summary);
  assert.equal(lent.badge, "İşlem başarılı");
  assert.equal((await call(harness, "get_book", { bookId: "DSK-0008" })).status, "OduncVerildi");
  assert.deepEqual(errors, []);
  await context.close();
});
