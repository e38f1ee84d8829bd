// The book half of the import centre against the real back end: a spreadsheet picked in the open
// dialog (answered by the test with a generated file), its preview, the confirmation and the apply,
// a preview with blocking errors, a refused apply, and titles with markup shown as text.
import assert from "node:assert/strict";
import { join } from "node:path";
import { writeFile } from "node:fs/promises";
import { after, before, test } from "node:test";

import { nativeLog, launchBrowser, openPage, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { addBook, createLibrary } from "../lib/library-data.js";
import { writeXlsx } from "../lib/xlsx-file.js";

const HOSTILE = '<img src=x onerror="window.__xss=1">';
const HEADER = ["Demirbaş", "ISBN", "Kitap Adı", "Yazar", "Raf"];

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-12-17" });
  await createLibrary(harness);
  await addBook(harness, { bookId: "ESKI1", title: "Eski Kitap", author: "Eski Yazar" });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const live = (page, expected) => until(page, (t) => document.getElementById("live-status").textContent === t, expected, { message: expected });
const alert = (page, expected) => until(page, (t) => document.getElementById("alert-status").textContent === t, expected, { message: expected });
const badge = (page, expected) => until(page, (t) => document.getElementById("book-import-state").textContent === t, expected, { message: expected });

async function sheet(name, rows) {
  const path = join(harness.root, name);
  await writeXlsx(path, rows);
  return path;
}

function answerWith(page, answers) {
  return page.evaluate((a) => Object.assign(window.__sorvekAnswers, a), answers);
}

// The commands the page sent, without the session poll that runs on its own timer.
async function commandNames(page) {
  return (await nativeLog(page))
    .filter((entry) => entry.service === "cmd" && entry.name !== "get_admin_session_status")
    .map((entry) => entry.name);
}

async function openImportCentre(answers) {
  const opened = await openPage(browser, harness, { answers });
  const { page } = opened;
  // Start-up ends with its own announcement; waiting for it keeps it from overwriting a later one.
  await until(page, () => document.getElementById("live-status").textContent.includes("otomatik bulundu"), undefined, {
    message: "the end of start-up",
  });
  await until(page, () => !document.getElementById("nav-student-import").disabled, undefined, { message: "the administrator's navigation" });
  await page.click("#nav-student-import");
  await until(page, () => document.activeElement && document.activeElement.id === "bulk-import-heading", undefined, { message: "the import centre" });
  await until(page, () => !document.getElementById("preview-book-excel").disabled, undefined, { message: "the preview button" });
  return opened;
}

function tableRows(page) {
  return page.$$eval("#book-import-rows tr", (rows) => rows.map((row) => Array.from(row.cells).map((c) => c.textContent)));
}

test("a file of 250 new books previews 100 rows, is confirmed and applied, and the summary follows", async () => {
  const rows = [HEADER, ["", "978-975-458-902-3", HOSTILE, HOSTILE, ""]];
  for (let n = 2; n <= 250; n += 1) rows.push(["", "", `Kitap ${n}`, `Yazar ${n}`, `r-${n % 5}`]);
  const path = await sheet("kitaplar.xlsx", rows);
  const { context, page, errors } = await openImportCentre({ "dialog.open": path, "dialog.confirm": false });

  await page.click("#preview-book-excel");
  await badge(page, "Uygulamaya hazır");
  await live(page, "Demirbaş önizlemesi tamamlandı. 250 kitap içe aktarılacak, 0 kayıt atlanacak, 0 engelleyici hata var.");
  const dialogs = (await nativeLog(page)).filter((entry) => entry.service === "dialog.open");
  assert.deepEqual(dialogs.map((entry) => entry.args), [
    { title: "Demirbaş Excel dosyasını seçin", multiple: false, directory: false, filters: [{ name: "Excel", extensions: ["xlsx", "xls", "xlsb", "ods"] }] },
  ]);
  assert.equal(await page.getAttribute("#book-import-state", "class"), "status-badge success");
  assert.equal(await page.isVisible("#book-import-preview"), true);
  assert.deepEqual(
    [await page.textContent("#book-import-valid"), await page.textContent("#book-import-skipped"), await page.textContent("#book-import-errors")],
    ["250", "0", "0"],
  );
  assert.equal(await page.textContent("#book-import-messages"), "Önizlemede engelleyici hata veya uyarı bulunmadı.");
  const shown = await tableRows(page);
  assert.equal(shown.length, 101);
  assert.deepEqual(shown[0], ["SOR0001", "978-975-458-902-3", HOSTILE, HOSTILE, "-"]);
  assert.deepEqual(shown[1], ["SOR0002", "-", "Kitap 2", "Yazar 2", "R-2"]);
  assert.deepEqual(shown[100], ["Tabloda ilk 100 kayıt gösteriliyor. Pakette toplam 250 demirbaş var."]);
  assert.equal(await page.$$eval("#book-import-rows img", (images) => images.length), 0);
  assert.equal(await page.isEnabled("#apply-book-import"), true);

  // "No" at the question sends nothing.
  const before = (await commandNames(page)).length;
  await page.click("#apply-book-import");
  await live(page, "Demirbaş aktarımı iptal edildi.");
  const confirms = (await nativeLog(page)).filter((entry) => entry.service === "dialog.confirm");
  assert.equal(confirms.at(-1).args.message, "250 yeni demirbaş kitap içe aktarılsın mı?");
  assert.equal((await commandNames(page)).length, before);

  await answerWith(page, { "dialog.confirm": true });
  await page.click("#apply-book-import");
  await badge(page, "Tamamlandı");
  await live(page, "250 demirbaş kitap içe aktarıldı.");
  assert.equal(await page.textContent("#book-import-messages"), "250 demirbaş kitap içe aktarıldı.");
  assert.deepEqual((await commandNames(page)).slice(before), ["apply_book_import", "bootstrap_state", "dashboard_state"]);
  await until(page, () => document.getElementById("book-count").textContent === "251", undefined, { message: "the new book count" });
  await until(page, () => document.activeElement && document.activeElement.id === "preview-book-excel", undefined, { message: "focus back on the preview button" });
  assert.equal(await page.isEnabled("#apply-book-import"), false);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(errors, []);
  await context.close();
});

test("blocking errors stop the import: apply disabled, errors styled, the summary said assertively", async () => {
  const path = await sheet("tekrar.xlsx", [HEADER, ["YENI1", "", "A", "B", ""], ["YENI1", "", "C", "D", ""], ["ESKI1", "", "E", "F", ""]]);
  const { context, page, errors } = await openImportCentre({ "dialog.open": [path] });
  await page.click("#preview-book-excel");
  await badge(page, "İşlem durduruldu");
  await alert(page, "Demirbaş önizlemesi tamamlandı. 1 kitap içe aktarılacak, 1 kayıt atlanacak, 1 engelleyici hata var.");
  assert.equal(await page.getAttribute("#book-import-state", "class"), "status-badge danger");
  assert.equal(await page.isEnabled("#apply-book-import"), false);
  const messages = await page.$$eval("#book-import-messages p", (ps) => ps.map((p) => [p.className, p.textContent]));
  assert.deepEqual(messages, [
    ["message-error", "YENI1 demirbaş numarası Excel dosyasında birden fazla kez bulundu."],
    ["", "ESKI1 demirbaş numarası zaten kayıtlı olduğu için atlanacak."],
  ]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a cancelled dialog and an unreadable file change nothing and say so", async () => {
  const { context, page } = await openImportCentre({ "dialog.open": null });
  await page.click("#preview-book-excel");
  await live(page, "Demirbaş dosyası seçimi iptal edildi.");
  assert.equal(await page.textContent("#book-import-state"), "Dosya bekleniyor");
  assert.deepEqual(await tableRows(page), [["Henüz dosya önizlenmedi."]]);

  const broken = join(harness.root, "bozuk.xlsx");
  await writeFile(broken, "düz metin");
  await answerWith(page, { "dialog.open": broken });
  await page.click("#preview-book-excel");
  await badge(page, "Önizleme hatası");
  await alert(page, "Demirbaş önizlemesi hazırlanamadı: Demirbaş Excel dosyası açılamadı.");
  await context.close();
});

test("an apply refused by the back end is told and can be tried again", async () => {
  const path = await sheet("elle.xlsx", [HEADER, ["ELLE1", "", "Elle Girilen", "Yazar", ""], ["", "", "Diğer", "Yazar", ""]]);
  const { context, page, errors } = await openImportCentre({ "dialog.open": path });
  await page.click("#preview-book-excel");
  await badge(page, "Uygulamaya hazır");
  await addBook(harness, { bookId: "ELLE1", title: "Elle", author: "Kayıt" });

  await page.click("#apply-book-import");
  await badge(page, "Uygulama durduruldu");
  await alert(page, "Demirbaş aktarımı uygulanamadı: ELLE1 demirbaş numarası önizlemeden sonra kullanılmış. Lütfen dosyayı yeniden önizleyin.");
  assert.equal(await page.isEnabled("#apply-book-import"), true);
  assert.deepEqual(errors, []);
  await context.close();
});
