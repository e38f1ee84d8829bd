// The WhatsApp reminders view against the real back end: loans made overdue by real checkouts on
// earlier days, the send queue one message per click, the phone dialog in both modes, links handed
// to a recording opener (and to one that cannot start), hostile names shown as text.
import assert from "node:assert/strict";
import { chmod, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { focusOn, launchBrowser, openPage, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { ADMIN_PASSWORD, addBook, addStudent, command, createLibrary } from "../lib/library-data.js";

const PHONE_FORMS = "Veli telefonu 05xx xxx xx xx, 5xx xxx xx xx veya 905xx xxx xx xx biçiminde olmalıdır.";
const HOSTILE = "<img src=x onerror=\"window.__xss=1\">";
// Names are stored in Turkish upper case.
const HOSTILE_NAME = `${HOSTILE.replace(/i/g, "İ").toUpperCase()} YILMAZ`;

let browser;
let root;
let opened;
let opener;
let dueOfFirstLoans;
let today;
const loans = {};

// Starts the harness on the shared library at `day`, with the administrator logged in.
async function harnessOn(day, program = opener) {
  const harness = await startHarness({ today: day, root, opener: program });
  await command(harness, "bootstrap_state");
  await command(harness, "login_admin", { password: ADMIN_PASSWORD });
  return harness;
}

before(async () => {
  browser = await launchBrowser();
  root = await mkdtemp(join(tmpdir(), "sorvek-whatsapp-"));
  opened = join(root, "opened.txt");
  opener = join(root, "record-opener.sh");
  await writeFile(opened, "");
  await writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  await chmod(opener, 0o755);

  // First day: the library, its students and three loans.
  let harness = await startHarness({ today: "2026-09-01", root, opener });
  await createLibrary(harness);
  const ada = await addStudent(harness, { schoolNumber: "101", firstName: "Ada", lastName: "Kaya", className: "9-A", guardianPhone: "0532 111 22 33" });
  const can = await addStudent(harness, { schoolNumber: "102", firstName: "Can", lastName: "Er", className: "9-A" });
  const hostile = await addStudent(harness, { schoolNumber: "103", firstName: HOSTILE, lastName: "Yılmaz", className: "9-B", guardianPhone: "05554443322" });
  const ece = await addStudent(harness, { schoolNumber: "104", firstName: "Ece", lastName: "Su", className: "10-A" });
  await addBook(harness, { bookId: "SOR0001", title: "Çalıkuşu" });
  await addBook(harness, { bookId: "SOR0002", title: "Sefiller" });
  await addBook(harness, { bookId: "SOR0003", title: HOSTILE });
  await addBook(harness, { bookId: "SOR0004", title: "Kar & Kış # Ne?" });
  for (const [student, book] of [[ada, "SOR0001"], [can, "SOR0002"], [hostile, "SOR0003"]]) {
    const lent = await command(harness, "checkout_book", { studentId: student.studentId, bookId: book });
    dueOfFirstLoans = lent.dueDate;
  }
  const { context, page } = await openPage(browser, harness);
  await until(page, () => !document.getElementById("nav-whatsapp").disabled, undefined, { message: "administrator view" });
  await page.click("#nav-whatsapp");
  await until(page, () => document.getElementById("whatsapp-state").textContent === "0 bildirim");
  // The empty list: nothing is due yet.
  assert.equal(await page.textContent("#whatsapp-table-body"), "Geciken veya bugün iade edilecek açık ödünç kaydı bulunamadı.");
  assert.equal(await page.isDisabled("#start-whatsapp-queue"), true);
  assert.equal(await page.textContent("#whatsapp-summary"), "0 bildirim hazır. 0 kayıtta veli telefonu bulunmuyor.");
  await context.close();
  await harness.stop();

  // Three days later: one more loan, due on the day the reminders are sent.
  harness = await harnessOn("2026-09-04");
  const lent = await command(harness, "checkout_book", { studentId: ece.studentId, bookId: "SOR0004" });
  today = lent.dueDate;
  await harness.stop();
  Object.assign(loans, { ada, can, hostile, ece });
});

after(async () => {
  await browser?.close();
  await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

function rows(page) {
  return page.$$eval("#whatsapp-table-body tr", (list) => list.map((row) => Array.from(row.cells).map((c) => c.textContent)));
}

async function openedUrls(count) {
  let lines = [];
  for (let i = 0; i < 200; i += 1) {
    lines = (await readFile(opened, "utf8")).split("\n").filter(Boolean);
    if (lines.length >= count) return lines;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`the opener received ${lines.length} links, expected ${count}`);
}

// Exactly the unreserved characters stay; everything else as %XX of its UTF-8 bytes.
const encode = (text) => encodeURIComponent(text).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
const dotted = (day) => day.split("-").reverse().join(".");
const message = (name, title, due) =>
  `Sayın Velimiz, Sorvek Zozeduduv sistemine göre öğrencimiz ${name} tarafından ödünç alınan '${title}' adlı kitabın son teslim tarihi ${due} itibarıyla dolmuştur. Sistemimizde ceza puanı oluşmaması adına kitabı okula iade etmenizi rica ederiz. İyi günler.`;

async function openView(page) {
  await until(page, () => !document.getElementById("nav-whatsapp").disabled, undefined, { message: "administrator view" });
  await page.click("#nav-whatsapp");
  await until(page, () => /^\d+ bildirim$/.test(document.getElementById("whatsapp-state").textContent), undefined, { message: "list" });
}

test("the queue opens one message per click, skipping rows without a phone; the dialog adds and edits phones", async () => {
  const harness = await harnessOn(today);
  const { context, page, errors } = await openPage(browser, harness);
  try {
    await page.setViewportSize({ width: 1180, height: 780 });
    await openView(page);
    const late = Math.round((Date.parse(today) - Date.parse(dueOfFirstLoans)) / 86400000);
    const listed = await rows(page);
    assert.deepEqual(listed.map((row) => row[0]), ["ADA KAYA", "CAN ER", HOSTILE_NAME, "ECE SU"]);
    assert.deepEqual(listed[0], [
      "ADA KAYA", "9-A", "Çalıkuşu", `SOR0001 · 01.09.2026`, dotted(dueOfFirstLoans),
      "0532 111 22 33 Telefonu Düzenle", `${late} gün gecikti`, "Mesajı Aç",
    ]);
    assert.equal(listed[1][5], "Kayıtlı değil Telefonu Düzenle");
    assert.equal(listed[3][6], "Bugün iade edilecek");
    assert.equal(await page.textContent("#whatsapp-summary"), "4 bildirim hazır. 2 kayıtta veli telefonu bulunmuyor.");
    // Hostile values are text in cells and in labels.
    assert.equal(await page.locator("#whatsapp-table img").count(), 0);
    assert.equal(
      await page.getAttribute(`button[data-whatsapp-loan-id]:nth-of-type(1) >> nth=2`, "aria-label"),
      `${HOSTILE_NAME} öğrencisinin velisi için ${HOSTILE} mesajını WhatsApp'ta aç`,
    );
    await page.screenshot({ path: join(root, "whatsapp-list.png") });

    await page.click("#start-whatsapp-queue");
    await until(page, () => document.getElementById("next-whatsapp").textContent === "Sıradaki Mesajı Aç (2/2)");
    // The start button is disabled now: the focus waits on the next message.
    await focusOn(page, "#next-whatsapp");
    const afterStart = await rows(page);
    assert.deepEqual(afterStart.map((row) => row[6]), ["WhatsApp açıldı", "Telefon yok, atlandı", `${late} gün gecikti`, "Telefon yok, atlandı"]);
    let urls = await openedUrls(1);
    assert.equal(urls[0], `https://wa.me/905321112233?text=${encode(message("ADA KAYA", "Çalıkuşu", dotted(dueOfFirstLoans)))}`);
    assert.match(urls[0], /%27%C3%87al%C4%B1ku%C5%9Fu%27/);
    assert.equal(await page.isDisabled("#start-whatsapp-queue"), true);
    assert.equal(await page.isVisible("#cancel-whatsapp-queue"), true);

    await page.click("#next-whatsapp");
    await until(page, () => document.getElementById("whatsapp-summary").textContent.endsWith(" Sıra tamamlandı: 2 uygun kayıt işlendi."));
    assert.equal(await page.isHidden("#next-whatsapp"), true);
    await focusOn(page, "#cancel-whatsapp-queue");
    urls = await openedUrls(2);
    assert.ok(urls[1].startsWith("https://wa.me/905554443322?text="), urls[1]);
    assert.ok(urls[1].includes(encode(HOSTILE)), urls[1]);

    // Add and open: the row without a phone opens the dialog; saving stores the phone and opens WhatsApp.
    await page.click(`button[data-whatsapp-loan-id] >> nth=1`);
    await until(page, () => document.getElementById("whatsapp-phone-dialog").open && document.activeElement.id === "whatsapp-phone");
    assert.equal(await page.textContent("#save-whatsapp-phone"), "Kaydet ve WhatsApp'ı Aç");
    assert.equal(
      await page.textContent("#whatsapp-phone-description"),
      "CAN ER adlı öğrencinin veli telefonu kayıtlı değil. Numara kaydedildikten sonra WhatsApp mesajı hazırlanacaktır.",
    );
    // A refused number: the dialog's line names the saving step alone, the summary the sending step.
    await page.fill("#whatsapp-phone", "123");
    await page.click("#save-whatsapp-phone");
    await until(page, () => document.getElementById("whatsapp-phone-error").textContent !== "");
    assert.equal(await page.textContent("#whatsapp-phone-error"), `Veli telefonu güncellenemedi: ${PHONE_FORMS}`);
    assert.equal(await page.textContent("#whatsapp-summary"), `WhatsApp mesajı açılamadı: ${PHONE_FORMS}`);
    assert.equal(await page.evaluate(() => document.activeElement.id), "whatsapp-phone");
    assert.equal((await rows(page))[1][6], "Açılamadı");
    await page.fill("#whatsapp-phone", "0555 000 00 00");
    await page.click("#save-whatsapp-phone");
    await until(page, () => !document.getElementById("whatsapp-phone-dialog").open && document.activeElement.dataset.whatsappLoanId !== undefined);
    urls = await openedUrls(3);
    assert.ok(urls[2].startsWith("https://wa.me/905550000000?text="), urls[2]);
    assert.equal((await rows(page))[1][5], "0555 000 00 00 Telefonu Düzenle");
    assert.equal((await rows(page))[1][6], "WhatsApp açıldı");
    const stored = await command(harness, "get_student", { studentId: loans.can.studentId });
    assert.equal(stored.guardianPhone, "0555 000 00 00");

    // Closing the queue keeps the statuses.
    await page.click("#cancel-whatsapp-queue");
    await until(page, () => document.activeElement.id === "refresh-whatsapp");
    assert.equal(await page.textContent("#whatsapp-summary"), "Gönderim sırası kapatıldı. Liste kayıtları korunuyor.");
    assert.equal(await page.isDisabled("#start-whatsapp-queue"), false);
    assert.equal((await rows(page))[0][6], "WhatsApp açıldı");
    assert.equal((await rows(page))[3][6], "Telefon yok, atlandı");

    // Edit mode: a refused phone keeps the dialog open; a good one is stored and the list read
    // again, so the row the queue skipped no longer says it has no phone.
    await page.click(`#whatsapp-phone-${(await command(harness, "get_whatsapp_notifications"))[3].loanId} button`);
    await until(page, () => document.getElementById("whatsapp-phone-dialog").open);
    assert.equal(await page.textContent("#save-whatsapp-phone"), "Telefonu Kaydet");
    assert.equal(await page.textContent("#whatsapp-phone-description"), "ECE SU adlı öğrencinin kayıtlı veli telefonunu güncelleyin.");
    await page.fill("#whatsapp-phone", "123");
    await page.click("#save-whatsapp-phone");
    await until(page, () => document.getElementById("whatsapp-phone-error").textContent !== "");
    assert.equal(await page.textContent("#whatsapp-phone-error"), `Veli telefonu güncellenemedi: ${PHONE_FORMS}`);
    await page.fill("#whatsapp-phone", " 0544 222 33 44 ");
    await page.click("#save-whatsapp-phone");
    await until(page, () => document.getElementById("whatsapp-summary").textContent === "Veli telefonu güncellendi.");
    await until(page, () => document.activeElement.dataset.whatsappLoanId !== undefined, undefined, { message: "focus on the row's button" });
    const edited = await rows(page);
    assert.equal(edited[3][5], "0544 222 33 44 Telefonu Düzenle");
    assert.equal(edited[3][6], "Bugün iade edilecek");
    assert.equal(edited[0][6], `${late} gün gecikti`);
    assert.equal(await page.evaluate(() => document.activeElement.closest("tr").cells[0].textContent), "ECE SU");
    assert.equal((await openedUrls(3)).length, 3);

    await page.click("#refresh-whatsapp");
    await until(page, () => document.getElementById("whatsapp-summary").textContent === "4 bildirim hazır. 0 kayıtta veli telefonu bulunmuyor.");
    assert.equal((await rows(page))[0][6], `${late} gün gecikti`);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await harness.stop();
  }
});

test("an opener that cannot start marks the row and the queue retries it in place", async () => {
  const harness = await harnessOn(today, join(root, "no-such-opener"));
  const { context, page, errors } = await openPage(browser, harness);
  try {
    await openView(page);
    await page.click(`button[data-whatsapp-loan-id] >> nth=0`);
    const failure = "WhatsApp mesajı açılamadı: WhatsApp bağlantısı işletim sisteminde açılamadı.";
    await until(page, (t) => document.getElementById("whatsapp-summary").textContent === t, failure, { message: failure });
    assert.equal((await rows(page))[0][6], "Açılamadı");
    await page.click("#start-whatsapp-queue");
    await until(page, () => document.getElementById("next-whatsapp").textContent === "Mesajı Yeniden Dene (1/4)");
    await focusOn(page, "#next-whatsapp");
    await page.click("#next-whatsapp");
    await until(page, () => document.getElementById("next-whatsapp").textContent === "Mesajı Yeniden Dene (1/4)" && !document.getElementById("next-whatsapp").disabled);
    await focusOn(page, "#next-whatsapp");
    assert.equal(await page.textContent("#whatsapp-summary"), failure);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await harness.stop();
  }
});
