// The lending desk played as a keyboard-emulating scanner plays it: every code is typed into
// whatever holds the focus and ended by Enter, with no click in between. A code that does not reach
// identify_barcode is a lost scan; a loan or reservation the screen did not ask for is a fault.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, until } from "../lib/browser.js";
import { ADMIN_PASSWORD, addBook, addStudent, call, createLibrary } from "../lib/desk-data.js";
import { commands, deskView, openDesk, settled } from "../lib/desk-page.js";
import { startHarness } from "../lib/harness.js";

const SUSPENDED = "Öğrencinin kitap alma mahrumiyeti devam ediyor.";
const NOT_ACTIVE = "Seçilen öğrenci artık aktif değil.";

let browser;
let harness;
let root;
const students = {};

// Deniz is suspended the way a school day suspends: a book returned weeks late under the
// suspension scenario. The harness is started again on the same folders with a later day.
before(async () => {
  browser = await launchBrowser();
  root = await mkdtemp(join(tmpdir(), "sorvek-scanner-"));
  const september = await startHarness({ root, today: "2026-09-01" });
  try {
    await createLibrary(september);
    const settings = await call(september, "get_program_settings");
    await call(september, "save_program_settings", { input: { ...settings, penaltyEnabled: true, penaltyScenario: "Mahrumiyet" } });
    const people = {
      deniz: { schoolNumber: "3001", firstName: "Deniz", lastName: "Arslan", className: "8-A" },
      ali: { schoolNumber: "3002", firstName: "Ali", lastName: "Çelik", className: "6-C" },
      can: { schoolNumber: "3003", firstName: "Can", lastName: "Uslu", className: "7-B" },
      ece: { schoolNumber: "3004", firstName: "Ece", lastName: "Tan", className: "5-D" },
    };
    for (const [key, person] of Object.entries(people)) students[key] = await addStudent(september, person);
    for (const [bookId, title, isbn] of [
      ["SCN-0001", "Kuyucaklı Yusuf", ""],
      ["SCN-0002", "Çalıkuşu", ""],
      ["SCN-0003", "Sinekli Bakkal", "9789751030009"],
      ["SCN-0004", "Yaban", ""],
      ["SCN-0009", "Geç Gelen", ""],
    ]) {
      await addBook(september, { bookId, title, isbn });
    }
    await call(september, "checkout_book", { studentId: students.deniz.studentId, bookId: "SCN-0009" });
  } finally {
    await september.stop();
  }
  harness = await startHarness({ root, today: "2026-10-05" });
  await call(harness, "bootstrap_state");
  await call(harness, "login_admin", { password: ADMIN_PASSWORD });
  await call(harness, "return_book", { bookId: "SCN-0009" });
  await call(harness, "checkout_book", { studentId: students.can.studentId, bookId: "SCN-0003" });
  await call(harness, "checkout_book", { studentId: students.ece.studentId, bookId: "SCN-0004" });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  if (root) await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

// The scanner: the keys go wherever the focus is, then Enter. The code must reach identify_barcode
// exactly as scanned (not glued to a code left in the field).
async function scanKeys(page, code) {
  const before = (await commands(page, "identify_barcode")).length;
  await page.keyboard.type(code);
  await page.keyboard.press("Enter");
  await until(
    page,
    ([count, expected]) => {
      const log = window.__sorvekNative.log.filter((entry) => entry.name === "identify_barcode");
      return log.length === count + 1 && log[count].args.code === expected;
    },
    [before, code],
    { message: `the scanned ${code} to reach identify_barcode` },
  );
  await settled(page);
}

// The line that names the selected student, with its button.
const named = (name, className, number) => `Seçili öğrenci: ${name}, ${className}, Ortaokul, okul numarası ${number} Masayı Temizle`;

test("a scanner's codes all reach the desk, and nothing is lent or reserved that the screen did not name", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  const loansBefore = await page.locator("#loan-count").textContent();

  // A suspended student, then a shelf book: refused, and the student stays named with the clear button.
  await scanKeys(page, "3001");
  await scanKeys(page, "SCN-0001");
  let view = await deskView(page);
  assert.equal(view.summary, SUSPENDED);
  assert.equal(view.badge, "İşlem yapılamadı");
  assert.equal(view.student, named("DENİZ ARSLAN", "8-A", "3001"));
  assert.equal(view.focus, "scan-code");
  assert.equal(view.code, "SCN-0001");
  assert.equal(await page.locator("#desk-student-clear").isVisible(), true);
  assert.equal(await page.locator("#desk-student-name").isVisible(), true);

  // The next scan replaces the code left in the field; it is refused for the same, named student.
  await scanKeys(page, "SCN-0002");
  view = await deskView(page);
  assert.equal(view.summary, SUSPENDED);
  assert.equal(view.student, named("DENİZ ARSLAN", "8-A", "3001"));
  assert.deepEqual((await commands(page, "checkout_book")).map((entry) => entry.args), [
    { studentId: students.deniz.studentId, bookId: "SCN-0001" },
    { studentId: students.deniz.studentId, bookId: "SCN-0002" },
  ]);
  assert.equal(await page.locator("#loan-count").textContent(), loansBefore);

  // Another student, a book out with someone else: a reservation is offered but not made; the
  // scanner's next code and its Enter go to the desk, and the shelf book is lent to the named student.
  await scanKeys(page, "3002");
  await scanKeys(page, "SCN-0003");
  view = await deskView(page);
  assert.deepEqual(view.actions, ["Rezervasyon Oluştur"]);
  assert.equal(view.student, named("ALİ ÇELİK", "6-C", "3002"));
  assert.equal(view.focus, "scan-code");
  await scanKeys(page, "SCN-0001");
  view = await deskView(page);
  assert.ok(view.summary.startsWith("Kuyucaklı Yusuf adlı kitap ALİ ÇELİK adlı öğrenciye verildi."), view.summary);
  assert.equal(view.student, null);
  assert.deepEqual(await commands(page, "reserve_book"), []);

  // A renewal by click: its result is shown, and the scanner's next code still reaches the desk.
  await scanKeys(page, "3002");
  await until(page, () => !document.getElementById("active-loans").hidden, undefined, { message: "the loan list" });
  view = await deskView(page);
  assert.match(view.loans, /^Aktif kitaplar: 1Kuyucaklı Yusuf\. Son teslim: \d{2}\.\d{2}\.2026\. Kullanılan uzatma: 0\.Süreyi Uzat$/);
  await page.locator("#active-loans button").click();
  await until(page, () => document.getElementById("scan-summary").textContent.includes("uzatıldı"), undefined, { message: "the renewal" });
  await scanKeys(page, "3003");
  assert.equal((await deskView(page)).student, named("CAN USLU", "7-B", "3003"));

  // An unknown code also leaves the focus in the field.
  await scanKeys(page, "YOK-1");
  await scanKeys(page, "3004");
  assert.equal((await deskView(page)).student, named("ECE TAN", "5-D", "3004"));

  assert.deepEqual(
    (await commands(page, "checkout_book")).map((entry) => entry.args.studentId),
    [students.deniz.studentId, students.deniz.studentId, students.ali.studentId],
  );
  assert.deepEqual(await commands(page, "reserve_book"), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a student who leaves the active students leaves the desk: on a refusal and on re-entering it", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  // Ece has a book out; her loans are listed under her name.
  await scanKeys(page, "3004");
  await until(page, () => !document.getElementById("active-loans").hidden, undefined, { message: "Ece's loans" });
  assert.match((await deskView(page)).loans, /Yaban\. Son teslim: \d{2}\.\d{2}\.2026\./);

  // Anonymised meanwhile (elsewhere): re-entering the desk reads her again and clears it.
  await page.click("#nav-students");
  await call(harness, "anonymize_student", { studentId: students.ece.studentId, confirmation: "ANONİMLEŞTİR" });
  await page.click("#nav-scan");
  await until(page, () => document.getElementById("desk-student").hidden && document.getElementById("active-loans").hidden, undefined, {
    message: "the desk cleared after re-entry",
  });
  const cleared = await deskView(page);
  assert.equal(cleared.summary, "Masa temizlendi. Öğrenci veya kitap barkodunu okutun.");
  assert.equal(cleared.loans, null);
  assert.equal(cleared.focus, "scan-code");

  // Chosen, then archived while still on the desk: the back end's refusal clears the desk.
  await scanKeys(page, "3003");
  assert.equal((await deskView(page)).student, named("CAN USLU", "7-B", "3003"));
  await call(harness, "anonymize_student", { studentId: students.can.studentId, confirmation: "ANONİMLEŞTİR" });
  await scanKeys(page, "SCN-0002");
  const refused = await deskView(page);
  assert.equal(refused.summary, NOT_ACTIVE);
  assert.equal(refused.badge, "İşlem yapılamadı");
  assert.equal(refused.student, null);
  assert.equal(refused.loans, null);
  assert.equal(refused.code, "SCN-0002");
  assert.equal(refused.focus, "scan-code");
  assert.deepEqual(errors, []);
  await context.close();
});
