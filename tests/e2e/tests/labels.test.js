// The books view's tools tab against the real back end: the label basket in session storage, label
// sheets printed from the basket, a registration date range and chosen registration days (saved in
// Downloads, opened, read back with poppler and zbar), and the bulk shelf change by scanning.
import assert from "node:assert/strict";
import { chmod, mkdir, mkdtemp, readFile, readdir, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { WINDOW_SIZE, focusOn, launchBrowser, nativeLog, openPage, shownOnScreen, until, watchFocus } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { ADMIN_PASSWORD, addBook, command, createLibrary } from "../lib/library-data.js";
import { contentStreams, fontResourceName, greyRaster, hasPdfEnds, pageWords, pdfInfo, placedImages, readBarcodes } from "../lib/pdf-check.js";

const HOSTILE = "<b id=\"injected\">Kalın</b>";
const SCHOOL = "Atatürk Ortaokulu";
const LONG_ID = "SOR-2026-KUTUPHANE-UZUN-045";

let browser;
let harness;
let root;
let downloads;
let openedLog;

// A new harness over the same folders finds the database, and the administrator logs in again.
async function resume(run) {
  await command(run, "bootstrap_state");
  await command(run, "login_admin", { password: ADMIN_PASSWORD });
}

// Books are registered on the harness's "today": three days, each with its own harness run.
async function registerOn(today, books) {
  const run = await startHarness({ root, today });
  try {
    if (books === null) await createLibrary(run);
    else await resume(run);
    for (const book of books ?? []) await addBook(run, book);
  } finally {
    await run.stop();
  }
}

const numbered = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => `SOR${String(from + i).padStart(4, "0")}`);

before(async () => {
  root = await mkdtemp(join(tmpdir(), "sorvek-labels-"));
  downloads = join(root, "home", "Downloads");
  await mkdir(downloads, { recursive: true });
  openedLog = join(root, "opened.txt");
  const opener = join(root, "record-opener.sh");
  await writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  await chmod(opener, 0o755);
  await registerOn("2026-09-01", null);
  await registerOn("2026-09-01", numbered(1, 3).map((bookId) => ({ bookId, title: `Kitap ${bookId}` })));
  await registerOn("2026-09-15", [
    ...numbered(4, 44).map((bookId) => ({ bookId, title: `Kitap ${bookId}` })),
    { bookId: LONG_ID, title: "Uzun numaralı kitap" },
  ]);
  await registerOn("2026-09-20", [{ bookId: "ŞOR0001", title: "Türkçe harfli numara" }, { bookId: "SOR9000", title: HOSTILE }]);
  browser = await launchBrowser();
  harness = await startHarness({ root, today: "2026-10-05", opener });
  await resume(harness);
  const settings = await command(harness, "get_program_settings");
  await command(harness, "save_program_settings", { input: { ...settings, schoolName: SCHOOL } });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  if (root) await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

const live = (page, expected) => until(page, (t) => document.getElementById("live-status").textContent === t, expected, { message: expected });
const alert = (page, expected) => until(page, (t) => document.getElementById("alert-status").textContent === t, expected, { message: expected });
const liveMatching = (page, pattern) =>
  until(page, (source) => {
    const text = document.getElementById("live-status").textContent;
    return new RegExp(source).test(text) ? text : false;
  }, pattern.source, { message: String(pattern) });

async function calls(page, name) {
  return (await nativeLog(page)).filter((entry) => entry.service === "cmd" && entry.name === name).map((entry) => entry.args);
}

async function savedFiles() {
  return (await readdir(downloads)).filter((name) => name.endsWith(".pdf")).sort();
}

async function openedFiles() {
  return (await readFile(openedLog, "utf8").catch(() => "")).split("\n").filter((line) => line !== "");
}

async function openBooks(page) {
  await until(page, () => !document.getElementById("nav-books").disabled, undefined, { message: "database selected" });
  await page.click("#nav-books");
  await until(page, () => /^\d+ kitap$/.test(document.getElementById("book-result-count").textContent), undefined, { message: "first page" });
  await until(page, () => !document.getElementById("registration-day-options").textContent.includes("yükleniyor"), undefined, {
    message: "registration days",
  });
}

// Opens the bulk-shelf dialog and waits until the page itself has focused the barcode field.
async function openBulkShelf(page) {
  const focus = await watchFocus(page);
  await page.click("#open-bulk-shelf");
  await focus.placed("bulk-shelf-barcode");
}

async function toolsTab(page) {
  await page.click("#books-tab-tools");
  await until(page, () => !document.getElementById("books-panel-tools").hidden, undefined, { message: "tools tab" });
}

async function searchList(page, query) {
  await page.click("#books-tab-list");
  const before = (await calls(page, "search_book_page")).length;
  await page.fill("#book-search", query);
  await page.press("#book-search", "Enter");
  await until(page, (n) => window.__sorvekNative.log.filter((e) => e.name === "search_book_page").length > n
    && document.getElementById("book-result-count").textContent !== "Aranıyor", before);
}

// Prints with `click` and answers the saved file's path once the page has announced it.
async function printedFile(page, click, count) {
  const before = new Set(await savedFiles());
  await click();
  const message = await liveMatching(page, new RegExp(`^${count} kitap için etiket PDF dosyası oluşturuldu\\. Dosya: `));
  const path = message.slice(message.indexOf("Dosya: ") + 7);
  const added = (await savedFiles()).filter((name) => !before.has(name));
  assert.deepEqual(added.map((name) => join(downloads, name)), [path]);
  await until(page, () => true);
  return path;
}

test("the basket collects checked rows once each, survives leaving the view and prints one sheet", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openBooks(page);
  await toolsTab(page);
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 0 kitap");
  for (const id of ["#show-label-basket", "#print-label-basket", "#clear-label-basket", "#add-selected-to-basket"]) {
    assert.equal(await page.isDisabled(id), true, id);
  }

  await searchList(page, "SOR000");
  for (const n of [1, 2, 3]) await page.check(`#book-results-body tr:nth-child(${n}) input[type=checkbox]`);
  await toolsTab(page);
  await page.click("#add-selected-to-basket");
  await live(page, "3 yeni barkod sepete eklendi. Sepette toplam 3 kitap var.");
  await page.click("#add-selected-to-basket");
  await live(page, "Seçilen barkodlar zaten sepetteydi. Sepette toplam 3 kitap var.");
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 3 kitap");
  const key = await page.evaluate(() => Object.keys(sessionStorage).find((k) => k.startsWith("sorvekLabelBasket:")));
  const state = await command(harness, "bootstrap_state");
  assert.equal(key, `sorvekLabelBasket:${SCHOOL}:${state.database.fileName}`);
  assert.deepEqual(JSON.parse(await page.evaluate((k) => sessionStorage.getItem(k), key)), ["SOR0001", "SOR0002", "SOR0003"]);

  // Leaving and entering again reads the same basket.
  await page.click("#nav-dashboard");
  await openBooks(page);
  await toolsTab(page);
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 3 kitap");

  const path = await printedFile(page, () => page.click("#print-label-basket"), 3);
  assert.deepEqual(await openedFiles(), [path]);
  const bytes = await readFile(path);
  assert.ok(hasPdfEnds(bytes));
  assert.equal(pdfInfo(path).pages, 1);
  assert.deepEqual((await readBarcodes(path)).map((codes) => codes.sort()), [["SOR0001", "SOR0002", "SOR0003"]]);
  // Printing keeps the basket.
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 3 kitap");

  // Clearing asks first; "no" keeps everything.
  await page.evaluate(() => { window.__sorvekAnswers = { "dialog.confirm": false }; });
  await page.click("#clear-label-basket");
  await live(page, "Etiket sepetini temizleme işlemi iptal edildi.");
  const asked = (await nativeLog(page)).filter((entry) => entry.service === "dialog.confirm").map((entry) => entry.args.message);
  assert.deepEqual(asked, ["3 barkod etiket sepetinden çıkarılsın mı?"]);
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 3 kitap");
  await page.evaluate(() => { window.__sorvekAnswers = { "dialog.confirm": true }; });
  await page.click("#clear-label-basket");
  await live(page, "Etiket sepeti boşaltıldı.");
  assert.equal(await page.evaluate((k) => sessionStorage.getItem(k), key), null);
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 0 kitap");
  assert.equal(await page.isDisabled("#print-label-basket"), true);
  assert.deepEqual(errors, []);
  await context.close();
});

async function storeBasket(page, value) {
  const state = await command(harness, "bootstrap_state");
  const key = `sorvekLabelBasket:${state.database.schoolName}:${state.database.fileName}`;
  await page.evaluate(([k, v]) => sessionStorage.setItem(k, v), [key, value]);
}

test("a basket of 45 shows its first 40 and prints two pages of readable labels in their cells", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  const ids = [...numbered(1, 44), LONG_ID];
  // Blanks, repeats and untrimmed entries are cleaned when the basket is read.
  await storeBasket(page, JSON.stringify(["", ...ids.slice(0, 3), " SOR0001 ", ...ids.slice(3), "SOR0002", 7].filter((v) => v !== 7)));
  await openBooks(page);
  await toolsTab(page);
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 45 kitap");

  const focus = await watchFocus(page);
  await page.click("#show-label-basket");
  await focus.placed("close-label-basket");
  assert.equal(await page.textContent("#label-basket-summary"), "Sepette 45 kitap var. İlk 40 barkod gösteriliyor; 5 barkod daha bulunuyor.");
  assert.deepEqual(await page.$$eval("#label-basket-list li", (items) => items.map((item) => item.textContent)), ids.slice(0, 40));
  await page.click("#close-label-basket");
  assert.equal(await page.evaluate(() => document.getElementById("label-basket-dialog").open), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), "show-label-basket");

  const path = await printedFile(page, () => page.click("#print-label-basket"), 45);
  const bytes = await readFile(path);
  assert.ok(hasPdfEnds(bytes));
  assert.equal(pdfInfo(path).pages, 2);
  const codes = await readBarcodes(path);
  assert.deepEqual(codes.map((page) => page.length), [40, 5]);
  assert.deepEqual(codes.flat().sort(), [...ids].sort());

  // Label 41 opens page 2 in the top-left cell: its number centred on x 30, baseline at y 31
  // (Helvetica Bold's descent puts the bottom of its box 0.73 mm under the baseline).
  const words = pageWords(path);
  const label41 = words[1].find((word) => word.text === ids[40]);
  assert.ok(Math.abs((label41.xMin + label41.xMax) / 2 - 30) < 0.3, JSON.stringify(label41));
  assert.ok(Math.abs(label41.yMax - 0.73 - 31) < 0.3, JSON.stringify(label41));
  // Every number is drawn in Helvetica Bold at 10 pt.
  const bold = fontResourceName(bytes, "Helvetica-Bold");
  const selections = contentStreams(bytes).flatMap((stream) => Array.from(stream.matchAll(/\/(F\d+) ([\d.]+) Tf/g), (m) => `${m[1]} ${m[2]}`));
  assert.equal(selections.length, 45);
  assert.deepEqual([...new Set(selections)], [`${bold} 10`]);
  // Short and long numbers alike are stretched to 46 × 15 mm.
  const images = placedImages(path);
  assert.equal(images.length, 45);
  for (const image of images) {
    assert.ok(Math.abs(image.widthMm - 46) < 0.3 && Math.abs(image.heightMm - 15) < 0.3, JSON.stringify(image));
  }
  // Slot 39, the last cell of page 1: origin (155, 259.2), frame from (156, 259.7) down to y 286.2.
  const grey = await greyRaster(path, 1);
  const darkRows = (x, from, to) => {
    const rows = [];
    for (let y = from; y <= to; y += 0.1) if (grey(x, y) < 240) rows.push(Math.round(y * 10) / 10);
    return rows;
  };
  const near = (rows, y) => rows.some((row) => Math.abs(row - y) <= 0.15);
  const below = darkRows(180, 282, 296);
  assert.ok(near(below, 286.2) && below.every((row) => row < 286.5), JSON.stringify(below));
  assert.ok(near(darkRows(180, 259, 261), 259.7), "frame top of slot 39");
  const columns = [];
  for (let x = 150; x <= 160; x += 0.1) if (grey(x, 283) < 240) columns.push(Math.round(x * 10) / 10);
  assert.ok(near(columns, 156) && near(columns, 154), JSON.stringify(columns));
  assert.deepEqual(errors, []);
  await context.close();
});

test("stored baskets that are not arrays load empty, and deleted books leave the sheet", async () => {
  for (const stored of ["{\"SOR0001\": true}", "bozuk [", "\"SOR0001\""]) {
    const { context, page, errors } = await openPage(browser, harness);
    await storeBasket(page, stored);
    await openBooks(page);
    await toolsTab(page);
    assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 0 kitap", stored);
    assert.equal(await page.textContent("#alert-status"), "");
    assert.deepEqual(errors, []);
    await context.close();
  }

  await addBook(harness, { bookId: "SIL0001", title: "Silinecek bir" });
  await addBook(harness, { bookId: "SIL0002", title: "Silinecek iki" });
  await addBook(harness, { bookId: "SIL0003", title: "Kalacak" });
  const { context, page, errors } = await openPage(browser, harness);
  await storeBasket(page, JSON.stringify(["SIL0001", "SIL0002", "SIL0003"]));
  await openBooks(page);
  await toolsTab(page);
  await command(harness, "delete_inventory_book", { bookId: "SIL0001" });
  await command(harness, "delete_inventory_book", { bookId: "SIL0002" });
  const path = await printedFile(page, () => page.click("#print-label-basket"), 1);
  assert.deepEqual(await readBarcodes(path), [["SIL0003"]]);
  await command(harness, "delete_inventory_book", { bookId: "SIL0003" });
  const saves = (await calls(page, "save_barcode_label_pdf")).length;
  await page.click("#print-label-basket");
  await alert(page, "Etiket sepetindeki kitaplar veritabanında bulunamadı.");
  assert.equal((await calls(page, "save_barcode_label_pdf")).length, saves);
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 3 kitap");
  assert.deepEqual(errors, []);
  await context.close();
});

test("an inventory number CODE128 cannot encode abandons the sheet: nothing is sent or saved", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await storeBasket(page, JSON.stringify(["SOR0001", "ŞOR0001"]));
  await openBooks(page);
  await toolsTab(page);
  const before = await savedFiles();
  await page.click("#print-label-basket");
  await alert(page, "Etiket PDF dosyası oluşturulamadı: ŞOR0001 demirbaş numarası CODE128 barkodu olarak çizilemez.");
  assert.deepEqual(await calls(page, "save_barcode_label_pdf"), []);
  assert.deepEqual(await savedFiles(), before);
  assert.deepEqual(errors, []);
  await context.close();
});

test("labels by registration date range and by chosen registration days", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openBooks(page);
  await toolsTab(page);

  // A range without registered books ends with the empty-list sentence.
  await page.fill("#label-start-date", "2026-08-01");
  await page.fill("#label-end-date", "2026-08-31");
  await page.click("#date-label-form button[type=submit]");
  await alert(page, "Etiket için en az bir kitap seçin.");
  assert.deepEqual(await calls(page, "books_registered_between"), [{ startDate: "2026-08-01", endDate: "2026-08-31" }]);
  assert.deepEqual(await calls(page, "get_books_by_ids"), []);

  await page.fill("#label-end-date", "2026-09-10");
  const rangePath = await printedFile(page, () => page.click("#date-label-form button[type=submit]"), 3);
  assert.deepEqual((await readBarcodes(rangePath)).flat().sort(), ["SOR0001", "SOR0002", "SOR0003"]);

  // The days, newest first; the print button follows the checkboxes.
  const options = await page.$$eval("#registration-day-options label", (labels) =>
    labels.map((label) => [label.querySelector("input").name, label.querySelector("input").value, label.textContent]),
  );
  const dates = options.map((option) => option[1]);
  assert.deepEqual(dates, [...dates].sort().reverse());
  assert.deepEqual(
    options.filter((option) => option[1] < "2026-10-01"),
    [
      ["registrationDay", "2026-09-20", "20.09.2026, 2 kitap"],
      ["registrationDay", "2026-09-15", "15.09.2026, 42 kitap"],
      ["registrationDay", "2026-09-01", "01.09.2026, 3 kitap"],
    ],
  );
  assert.equal(await page.isDisabled("#print-registration-days"), true);
  await page.evaluate(() => document.getElementById("registration-day-label-form").requestSubmit());
  await alert(page, "Etiket için en az bir kayıt günü seçin.");
  await page.check('#registration-day-options input[value="2026-09-01"]');
  assert.equal(await page.isDisabled("#print-registration-days"), false);
  await page.uncheck('#registration-day-options input[value="2026-09-01"]');
  assert.equal(await page.isDisabled("#print-registration-days"), true);
  await page.check('#registration-day-options input[value="2026-09-15"]');
  await page.check('#registration-day-options input[value="2026-09-01"]');
  const dayPath = await printedFile(page, () => page.click("#print-registration-days"), 45);
  assert.deepEqual((await calls(page, "books_registered_on_dates")).at(-1), { dates: ["2026-09-15", "2026-09-01"] });
  assert.equal(pdfInfo(dayPath).pages, 2);
  assert.equal((await readBarcodes(dayPath)).flat().length, 45);
  assert.deepEqual(errors, []);
  await context.close();
});

test("the bulk shelf dialog lists scanned copies once, never submits on Enter and moves them", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openBooks(page);
  await toolsTab(page);
  await openBulkShelf(page);
  assert.equal(await page.textContent("#bulk-shelf-count"), "Henüz barkod eklenmedi.");

  // An empty list is refused (the shelf is filled so the browser lets the form through).
  await page.fill("#bulk-shelf-value", "B-7");
  await page.click("#save-bulk-shelf");
  await alert(page, "Rafı değiştirilecek en az bir kitap barkodu okutun.");
  assert.equal(await page.evaluate(() => document.activeElement.id), "bulk-shelf-barcode");

  await page.fill("#bulk-shelf-barcode", " sor0001 ");
  await page.press("#bulk-shelf-barcode", "Enter");
  await live(page, "Kitap SOR0001 listeye eklendi. Toplam 1 kitap.");
  assert.deepEqual((await calls(page, "get_book")).at(-1), { bookId: "SOR0001" });
  assert.equal(await page.inputValue("#bulk-shelf-barcode"), "");
  await page.fill("#bulk-shelf-barcode", "sor0001");
  await page.press("#bulk-shelf-barcode", "Enter");
  await live(page, "SOR0001 barkodu zaten listede.");
  await page.fill("#bulk-shelf-barcode", "yok-999");
  await page.press("#bulk-shelf-barcode", "Enter");
  await alert(page, "YOK-999 barkoduyla demirbaş kitap bulunamadı.");
  const selected = await page.evaluate(() => {
    const field = document.getElementById("bulk-shelf-barcode");
    return field.value.slice(field.selectionStart, field.selectionEnd);
  });
  assert.equal(selected, "yok-999");
  await page.fill("#bulk-shelf-barcode", "SOR9000");
  await page.press("#bulk-shelf-barcode", "Enter");
  await live(page, `${HOSTILE} listeye eklendi. Toplam 2 kitap.`);
  await page.fill("#bulk-shelf-barcode", "SOR0002");
  await page.press("#bulk-shelf-barcode", "Enter");
  await live(page, "Kitap SOR0002 listeye eklendi. Toplam 3 kitap.");
  assert.equal(await page.textContent("#bulk-shelf-count"), "3 barkod listeye eklendi.");
  const cards = await page.$$eval("#bulk-shelf-list .bulk-shelf-card", (items) =>
    items.map((item) => [item.querySelector("span").textContent, item.querySelector("button").getAttribute("aria-label")]),
  );
  assert.deepEqual(cards, [
    ["SOR0001: Kitap SOR0001", "SOR0001 barkodunu listeden çıkar"],
    [`SOR9000: ${HOSTILE}`, "SOR9000 barkodunu listeden çıkar"],
    ["SOR0002: Kitap SOR0002", "SOR0002 barkodunu listeden çıkar"],
  ]);
  assert.equal(await page.locator("#injected").count(), 0);
  assert.deepEqual(await calls(page, "bulk_update_book_shelf"), []);

  // "Çıkar" drops one card; a copy deleted meanwhile comes back as missing, announced assertively.
  await page.click('#bulk-shelf-list button[aria-label="SOR9000 barkodunu listeden çıkar"]');
  assert.equal(await page.textContent("#bulk-shelf-count"), "2 barkod listeye eklendi.");
  assert.equal(await page.evaluate(() => document.activeElement.id), "bulk-shelf-barcode");
  await addBook(harness, { bookId: "SOR7777", title: "Geçici" });
  await page.fill("#bulk-shelf-barcode", "SOR7777");
  await page.press("#bulk-shelf-barcode", "Enter");
  await live(page, "Geçici listeye eklendi. Toplam 3 kitap.");
  await command(harness, "delete_inventory_book", { bookId: "SOR7777" });
  const searches = (await calls(page, "search_book_page")).length;
  await page.fill("#bulk-shelf-value", "B-7");
  await page.click("#save-bulk-shelf");
  const [update] = await calls(page, "bulk_update_book_shelf");
  assert.deepEqual(update, { bookIds: ["SOR0001", "SOR0002", "SOR7777"], shelf: "B-7" });
  await until(page, () => document.getElementById("alert-status").textContent.includes("SOR7777"), undefined, { message: "the answer" });
  assert.equal(await page.evaluate(() => document.getElementById("bulk-shelf-dialog").open), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), "open-bulk-shelf");
  await until(page, (n) => window.__sorvekNative.log.filter((e) => e.name === "search_book_page").length > n, searches, { message: "list searched again" });
  assert.equal((await command(harness, "get_book", { bookId: "SOR0002" })).shelf, "B-7");

  // Without missing copies the answer is polite; "Vazgeç" and "Listeyi Temizle" drop the list.
  await openBulkShelf(page);
  assert.equal(await page.textContent("#bulk-shelf-count"), "Henüz barkod eklenmedi.");
  await page.fill("#bulk-shelf-barcode", "SOR0003");
  await page.press("#bulk-shelf-barcode", "Enter");
  await live(page, "Kitap SOR0003 listeye eklendi. Toplam 1 kitap.");
  await page.click("#clear-bulk-shelf");
  await live(page, "Toplu raf barkod listesi temizlendi.");
  assert.equal(await page.textContent("#bulk-shelf-count"), "Henüz barkod eklenmedi.");
  await page.fill("#bulk-shelf-barcode", "SOR0003");
  await page.press("#bulk-shelf-barcode", "Enter");
  await live(page, "Kitap SOR0003 listeye eklendi. Toplam 1 kitap.");
  await page.fill("#bulk-shelf-value", "c-1");
  await page.click("#save-bulk-shelf");
  const answer = await until(page, () => document.getElementById("bulk-shelf-dialog").open ? false : document.getElementById("live-status").textContent, undefined, { message: "polite answer" });
  assert.match(answer, /1/);
  await page.click("#open-bulk-shelf");
  await page.click("#cancel-bulk-shelf");
  assert.equal(await page.evaluate(() => document.getElementById("bulk-shelf-dialog").open), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), "open-bulk-shelf");
  assert.deepEqual(errors, []);
  await context.close();
});

test("every result and refusal of the tools tab stays on screen in its line, at the window's size", async () => {
  const { context, page, errors } = await openPage(browser, harness, { viewport: WINDOW_SIZE });
  await storeBasket(page, JSON.stringify(["SOR0001", "SOR0002"]));
  await openBooks(page);
  await toolsTab(page);
  assert.equal(await page.isHidden("#books-tools-status"), true);

  // No Downloads folder: the sheet is refused, and the refusal is read next to the basket.
  const away = `${downloads}-kaldirildi`;
  await rename(downloads, away);
  try {
    await page.click("#print-label-basket");
    await shownOnScreen(page, "#books-tools-status", "Etiket PDF dosyası oluşturulamadı: İndirilenler klasörü bulunamadı.");
  } finally {
    await rename(away, downloads);
  }
  assert.equal(await page.getAttribute("#books-tools-status", "class"), "view-status danger");
  // The next sheet takes the refusal away and names its file.
  const path = await printedFile(page, () => page.click("#print-label-basket"), 2);
  await shownOnScreen(page, "#books-tools-status", `2 kitap için etiket PDF dosyası oluşturuldu. Dosya: ${path}`);
  assert.equal(await page.getAttribute("#books-tools-status", "class"), "view-status success");

  // A range without books, printed from the bottom of the tab.
  await page.fill("#label-start-date", "2026-08-01");
  await page.fill("#label-end-date", "2026-08-31");
  await page.click("#date-label-form button[type=submit]");
  await shownOnScreen(page, "#books-tools-status", "Etiket için en az bir kitap seçin.");

  // The bulk shelf: a blank shelf is refused in the dialog, beside the fields; the move is read in
  // the tab's line once the dialog has closed.
  await openBulkShelf(page);
  assert.equal(await page.isHidden("#books-tools-status"), true, "a new action starts without the last sentence");
  await page.fill("#bulk-shelf-barcode", "SOR0004");
  await page.press("#bulk-shelf-barcode", "Enter");
  await shownOnScreen(page, "#bulk-shelf-status", "Kitap SOR0004 listeye eklendi. Toplam 1 kitap.");
  await page.fill("#bulk-shelf-barcode", "yok-999");
  await page.press("#bulk-shelf-barcode", "Enter");
  await shownOnScreen(page, "#bulk-shelf-status", "YOK-999 barkoduyla demirbaş kitap bulunamadı.");
  await page.fill("#bulk-shelf-value", "   ");
  await page.click("#save-bulk-shelf");
  await shownOnScreen(page, "#bulk-shelf-status", "Toplu raf işlemi yapılamadı: Yeni raf numarası zorunludur.");
  await focusOn(page, "#bulk-shelf-value");
  await page.fill("#bulk-shelf-value", "D-4");
  await page.click("#save-bulk-shelf");
  await focusOn(page, "#open-bulk-shelf");
  await shownOnScreen(page, "#books-tools-status", "1 kitabın raf numarası D-4 olarak güncellendi.");
  assert.deepEqual(errors, []);
  await context.close();
});

test("each school keeps its own basket, and logging in on the view does not read the tools again", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await storeBasket(page, JSON.stringify(["SOR0001", "SOR0002"]));
  const settings = await command(harness, "get_program_settings");
  await command(harness, "save_program_settings", { input: { ...settings, schoolName: "Başka Okul" } });
  await page.reload();
  await openBooks(page);
  await toolsTab(page);
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 0 kitap");
  await command(harness, "save_program_settings", { input: settings });
  await page.reload();
  await openBooks(page);
  await toolsTab(page);
  assert.equal(await page.textContent("#label-basket-status"), "Etiket sepeti: 2 kitap");

  // Duty mode on the view, then the administrator logs in there: the list is searched again, the
  // registration days are not read again.
  await command(harness, "logout_admin");
  await page.reload();
  await until(page, () => !document.getElementById("nav-books").disabled, undefined, { message: "database selected" });
  await page.click("#nav-books");
  await until(page, () => /^\d+ kitap$/.test(document.getElementById("book-result-count").textContent), undefined, { message: "first page" });
  assert.equal(await page.isVisible("#books-tab-tools"), false);
  assert.deepEqual(await calls(page, "get_book_registration_dates"), []);
  const searches = (await calls(page, "search_book_page")).length;
  await page.click("#admin-toggle");
  await page.fill("#admin-password", ADMIN_PASSWORD);
  await page.click("#admin-dialog button[type=submit]");
  await live(page, "Yönetici girişi başarılı. Korunan işlemler açıldı.");
  await until(page, (n) => window.__sorvekNative.log.filter((e) => e.name === "search_book_page").length > n, searches, { message: "list searched again" });
  assert.equal(await page.isVisible("#books-tab-tools"), true);
  assert.deepEqual(await calls(page, "get_book_registration_dates"), []);
  assert.deepEqual(await calls(page, "get_books_by_ids"), []);
  assert.deepEqual(errors, []);
  await context.close();
});
