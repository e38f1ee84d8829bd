// The books view against the real back end: the paged search, the editor's new book with the
// proposed inventory number, a refusal, a copy and a delete with their confirmations, duty mode,
// and a hostile title shown as text.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, nativeLog, openPage, until, watchFocus } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { addBook, addStudent, command, createLibrary } from "../lib/library-data.js";

const HOSTILE = "<img src=x onerror=\"window.__xss=1\">";

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-10-05" });
  await createLibrary(harness);
  // 23 plain copies SOR0001..SOR0023 plus one hostile title: 24 books, three pages of ten.
  for (let n = 1; n <= 23; n += 1) {
    const number = String(n).padStart(2, "0");
    await addBook(harness, { bookId: `SOR00${number}`, title: `Kitap ${number}`, author: n % 2 ? "Yazar Bir" : "", shelf: n === 1 ? "A-3" : "" });
  }
  await addBook(harness, { bookId: "SOR0024", title: HOSTILE, author: HOSTILE, shelf: HOSTILE });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const live = (page, expected) => until(page, (t) => document.getElementById("live-status").textContent === t, expected, { message: expected });
const alert = (page, expected) => until(page, (t) => document.getElementById("alert-status").textContent === t, expected, { message: expected });

async function commandCalls(page, name) {
  return (await nativeLog(page)).filter((entry) => entry.service === "cmd" && entry.name === name).map((entry) => entry.args);
}

function tableRows(page) {
  return page.$$eval("#book-results-body tr", (rows) =>
    rows.map((row) => Array.from(row.cells).filter((c) => !c.hidden).map((c) => c.textContent)),
  );
}

async function openBooksView(page) {
  await until(page, () => !document.getElementById("nav-books").disabled, undefined, { message: "database selected" });
  await page.click("#nav-books");
  await until(page, () => /^\d+ kitap$/.test(document.getElementById("book-result-count").textContent), undefined, { message: "first page" });
}

async function searchFor(page, query) {
  const before = (await commandCalls(page, "search_book_page")).length;
  await page.fill("#book-search", query);
  await page.press("#book-search", "Enter");
  await until(page, (n) => {
    const badge = document.getElementById("book-result-count").textContent;
    return window.__sorvekNative.log.filter((e) => e.name === "search_book_page").length > n && badge !== "Aranıyor";
  }, before);
}

async function editBook(page, title) {
  await searchFor(page, title);
  await page.click(`#book-results-body button[aria-label="${title} kitabını düzenle"]`);
  await until(page, (t) => document.getElementById("book-editor-heading").textContent === `${t} Kitap Kaydı`, title);
}

test("the list pages through the catalogue ten books at a time and shows every value as text", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openBooksView(page);
  assert.equal(await page.textContent("#book-result-count"), "24 kitap");
  assert.equal(await page.getAttribute("#book-result-count", "class"), "status-badge success");
  assert.equal(await page.textContent("#book-page-status"), "Sayfa 1 / 3. Her sayfada 10 kitap gösteriliyor.");
  await live(page, "24 kitap bulundu. Sayfa 1 / 3.");
  let rows = await tableRows(page);
  assert.equal(rows.length, 10);
  // Titles sort before letters when they start with "<"; the hostile one is an ordinary row.
  assert.deepEqual(rows[0], ["", "SOR0024", "Rafta", HOSTILE, HOSTILE, HOSTILE.toUpperCase(), "Düzenle"]); // shelves are kept upper-case
  assert.deepEqual(rows[1], ["", "SOR0001", "Rafta", "Kitap 01", "Yazar Bir", "A-3", "Düzenle"]);
  assert.deepEqual(rows[2].slice(1, 6), ["SOR0002", "Rafta", "Kitap 02", "Belirtilmemiş", "-"]);
  assert.equal(await page.locator("#book-results img").count(), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.equal(await page.isDisabled("#previous-book-page"), true);

  await page.click("#next-book-page");
  await live(page, "24 kitap bulundu. Sayfa 2 / 3.");
  assert.equal((await tableRows(page))[0][3], "Kitap 10");
  await page.click("#next-book-page");
  await live(page, "24 kitap bulundu. Sayfa 3 / 3.");
  rows = await tableRows(page);
  assert.deepEqual(rows.map((row) => row[3]), ["Kitap 20", "Kitap 21", "Kitap 22", "Kitap 23"]);
  assert.equal(await page.isDisabled("#next-book-page"), true);
  assert.equal(await page.isDisabled("#previous-book-page"), false);
  const pages = (await commandCalls(page, "search_book_page")).map(({ page: p, pageSize, query }) => [p, pageSize, query]);
  assert.deepEqual(pages, [[1, 10, ""], [2, 10, ""], [3, 10, ""]]);

  // Select-all follows the row boxes; a new search clears the selection.
  await page.check("#book-results-body tr:first-child input[type=checkbox]");
  assert.equal(await page.evaluate(() => document.getElementById("book-select-all").indeterminate), true);
  await page.check("#book-select-all");
  assert.equal(await page.locator("#book-results-body input:checked").count(), 4);

  await searchFor(page, "yok böyle kitap");
  assert.deepEqual(await tableRows(page), [["Aramanıza uygun demirbaş kitap bulunamadı."]]);
  assert.equal(await page.getAttribute("#book-results-body td", "colspan"), "7");
  assert.equal(await page.textContent("#book-result-count"), "0 kitap");
  assert.equal(await page.getAttribute("#book-result-count", "class"), "status-badge neutral");
  assert.equal(await page.isDisabled("#previous-book-page"), true);
  assert.equal(await page.isDisabled("#next-book-page"), true);
  assert.equal(await page.isDisabled("#book-select-all"), true);
  assert.equal(await page.isChecked("#book-select-all"), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test("the editor saves a new book under the proposed inventory number and shows a refusal", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openBooksView(page);
  const expected = await command(harness, "next_inventory_number");
  await page.click("#new-book");
  await until(page, (n) => document.getElementById("book-id").value === n, expected, { message: "proposed number" });
  assert.equal(await page.getAttribute("#books-tab-editor", "aria-selected"), "true");
  assert.equal(await page.isHidden("#books-panel-list"), true);
  assert.equal(await page.isHidden("#delete-book"), true);

  // A refusal keeps the form and shows the sentence after the action phrase.
  await page.fill("#book-title", "Çalıkuşu");
  await page.fill("#book-year", "19a2");
  await page.click("#save-book");
  const refusal = "Kitap kaydedilemedi: Baskı yılı yalnız rakam içerebilir.";
  await alert(page, refusal);
  assert.equal(await page.textContent("#book-operation-status"), refusal);
  assert.equal(await page.textContent("#book-editor-state"), "Kayıt hatası");
  assert.equal(await page.inputValue("#book-title"), "Çalıkuşu");

  await page.fill("#book-year", "1922");
  await page.fill("#book-author", "Reşat Nuri Güntekin");
  await page.fill("#book-shelf", "R-1");
  await page.click("#save-book");
  await until(page, () => document.getElementById("books-tab-list").getAttribute("aria-selected") === "true");
  const saves = await commandCalls(page, "save_inventory_book");
  assert.equal(saves.length, 2);
  assert.equal(saves[1].selectedBookId, null);
  assert.equal(saves[1].syncIsbnCopies, false);
  assert.equal(saves[1].input.bookId, expected);
  assert.equal(saves[1].input.publicationYear, "1922");
  const stored = await command(harness, "get_book", { bookId: expected });
  assert.equal(stored.title, "Çalıkuşu");
  assert.equal(stored.shelf, "R-1");
  // The result is seen on the list where the librarian lands; the closed editor keeps no sentence.
  assert.equal(await page.textContent("#books-status"), "Kitap eklendi.");
  assert.equal(await page.isVisible("#books-status"), true);
  assert.equal(await page.textContent("#book-operation-status"), "");
  assert.equal(await page.inputValue("#book-id"), "");
  assert.equal(await page.textContent("#book-editor-heading"), "Yeni Kitap");
  await until(page, () => document.activeElement.id === "book-search");

  // With the barcode emptied by hand, saving takes the next number first.
  const next = await command(harness, "next_inventory_number");
  assert.notEqual(next, expected);
  await page.click("#new-book");
  await until(page, (n) => document.getElementById("book-id").value === n, next);
  await page.fill("#book-id", "  ");
  await page.fill("#book-title", "Sinekli Bakkal");
  await page.click("#save-book");
  await until(page, () => document.getElementById("books-tab-list").getAttribute("aria-selected") === "true");
  assert.equal((await command(harness, "get_book", { bookId: next })).title, "Sinekli Bakkal");
  assert.deepEqual(errors, []);
  await context.close();
});

test("arrow keys move between the tabs and Escape in the form clears it back to the list", async () => {
  const { context, page } = await openPage(browser, harness);
  await openBooksView(page);
  const selected = () => page.evaluate(() => document.querySelector("#books-view [aria-selected=true]").id);
  await page.focus("#books-tab-list");
  for (const [key, expected] of [["ArrowRight", "books-tab-editor"], ["ArrowRight", "books-tab-tools"], ["ArrowRight", "books-tab-list"], ["ArrowLeft", "books-tab-tools"], ["Home", "books-tab-list"], ["End", "books-tab-tools"]]) {
    await page.keyboard.press(key);
    assert.equal(await selected(), expected, key);
    assert.equal(await page.evaluate(() => document.activeElement.id), expected, key);
    assert.equal(await page.isVisible(`#${expected.replace("tab", "panel")}`), true, key);
  }

  await page.click("#books-tab-editor");
  await page.fill("#book-title", "Yarım kalan kayıt");
  await page.keyboard.press("Escape");
  await live(page, "Kitap formu temizlendi. Kitap Listesi bölümü açıldı.");
  assert.equal(await selected(), "books-tab-list");
  assert.equal(await page.inputValue("#book-title"), "");
  await until(page, () => document.activeElement.id === "book-search");
  await context.close();
});

test("a copy goes through its dialog and a delete through the native confirmation", async () => {
  await addBook(harness, { bookId: "KOP-1", title: "Kopyalanacak Kitap", author: "Halide Edib", shelf: "B-2", isbn: "9789750719387" });
  const { context, page, errors } = await openPage(browser, harness, { answers: { "dialog.confirm": false } });
  await openBooksView(page);
  await editBook(page, "Kopyalanacak Kitap");
  assert.equal(await page.inputValue("#book-id"), "KOP-1");
  assert.equal(await page.evaluate(() => document.getElementById("book-id").readOnly), true);
  assert.equal(await page.isVisible("#sync-copies-field"), true);
  assert.equal(await page.textContent("#book-editor-state"), "Rafta");
  assert.equal(await page.getAttribute("#mark-editor-book-lost", "aria-label"), "Kopyalanacak Kitap kitabını kayıp işaretle");

  const proposed = await command(harness, "next_inventory_number");
  const focus = await watchFocus(page);
  await page.click("#copy-book");
  await until(page, () => document.getElementById("copy-dialog").open);
  // Type only once the dialog has put the focus on its first field, as a person would: the page
  // focuses it again a moment after opening, which would take the shelf's typing with it.
  await focus.placed("copy-book-id");
  assert.equal(await page.textContent("#copy-book-description"), "Kopyalanacak Kitap için yeni demirbaş kopyası oluşturulacak.");
  assert.equal(await page.inputValue("#copy-book-id"), proposed);
  assert.equal(await page.inputValue("#copy-shelf"), "B-2");
  await page.fill("#copy-shelf", "B-3");
  await page.click("#save-copy");
  await until(page, () => !document.getElementById("copy-dialog").open);
  assert.deepEqual((await commandCalls(page, "create_book_copy"))[0], { sourceBookId: "KOP-1", newBookId: proposed, shelf: "B-3" });
  const copy = await command(harness, "get_book", { bookId: proposed });
  assert.equal(copy.title, "Kopyalanacak Kitap");
  assert.equal(copy.author, "Halide Edib");
  assert.equal(copy.shelf, "B-3");
  await until(page, () => document.getElementById("books-tab-list").getAttribute("aria-selected") === "true");

  // A second copy under a taken barcode is refused inside the dialog, which stays open.
  await editBook(page, "Kopyalanacak Kitap");
  await page.click("#copy-book");
  await until(page, () => document.getElementById("copy-dialog").open);
  await page.fill("#copy-book-id", "KOP-1");
  await page.click("#save-copy");
  await alert(page, "Kopya oluşturulamadı: Bu demirbaş barkodu zaten kayıtlı.");
  assert.equal(await page.evaluate(() => document.getElementById("copy-dialog").open), true);
  await page.click("#cancel-copy");

  // "No" sends nothing; "yes" deletes.
  await page.click("#delete-book");
  await live(page, "Kitap silme işlemi iptal edildi.");
  assert.deepEqual(await commandCalls(page, "delete_inventory_book"), []);
  const confirms = (await nativeLog(page)).filter((entry) => entry.service === "dialog.confirm");
  assert.equal(confirms.at(-1).args.message, "Kopyalanacak Kitap adlı kitap kalıcı olarak silinsin mi?");
  await page.evaluate(() => {
    window.__sorvekAnswers["dialog.confirm"] = true;
  });
  await page.click("#delete-book");
  await until(page, () => document.getElementById("books-tab-list").getAttribute("aria-selected") === "true");
  assert.deepEqual(await commandCalls(page, "delete_inventory_book"), [{ bookId: "KOP-1" }]);
  assert.equal(await command(harness, "get_book", { bookId: "KOP-1" }), null);
  assert.notEqual(await command(harness, "get_book", { bookId: proposed }), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a lent book is listed as on loan and cannot be reported lost; a shelved one can, after a yes", async () => {
  await addBook(harness, { bookId: "ODN-1", title: "Ödünçteki Kitap" });
  await addBook(harness, { bookId: "KYP-1", title: "Kaybolan Kitap" });
  const student = await addStudent(harness, { schoolNumber: "77", schoolUnit: "Lise", firstName: "Okur", lastName: "Öğrenci", className: "9/A" });
  await command(harness, "checkout_book", { studentId: student.studentId, bookId: "ODN-1" });
  const { context, page, errors } = await openPage(browser, harness);
  await openBooksView(page);
  await searchFor(page, "ODN-1");
  assert.deepEqual((await tableRows(page))[0].slice(1, 4), ["ODN-1", "Ödünçte", "Ödünçteki Kitap"]);
  await page.click("#book-results-body .table-action");
  await until(page, () => document.getElementById("book-editor-state").textContent === "OduncVerildi");
  assert.equal(await page.getAttribute("#book-editor-state", "class"), "status-badge warning");
  assert.equal(await page.isDisabled("#mark-editor-book-lost"), true);
  assert.equal(
    await page.getAttribute("#mark-editor-book-lost", "aria-label"),
    "Ödünçteki Kitap kitabı OduncVerildi durumunda olduğu için kayıp işaretlenemez",
  );

  await page.click("#books-tab-list");
  await editBook(page, "Kaybolan Kitap");
  await page.click("#mark-editor-book-lost");
  await until(page, () => document.getElementById("books-tab-list").getAttribute("aria-selected") === "true");
  await live(page, "Kaybolan Kitap adlı kitap kayıp olarak işaretlendi.");
  const confirms = (await nativeLog(page)).filter((entry) => entry.service === "dialog.confirm");
  assert.equal(confirms.at(-1).args.message, "Kaybolan Kitap adlı kitap kayıp olarak işaretlensin mi?");
  assert.equal((await command(harness, "get_book", { bookId: "KYP-1" })).status, "Kayıp");
  assert.deepEqual(errors, []);
  await context.close();
});

test("every result and refusal is seen on screen, and none outlives the next action", async () => {
  await addBook(harness, { bookId: "GOR-1", title: "Görünen Kitap" });
  await addBook(harness, { bookId: "GOR-2", title: "İkinci Görünen" });
  await addBook(harness, { bookId: "GEC-1", title: "Geçmişli Kitap" });
  const reader = await addStudent(harness, { schoolNumber: "88", schoolUnit: "Lise", firstName: "Geçmiş", lastName: "Okur", className: "10/A" });
  await command(harness, "checkout_book", { studentId: reader.studentId, bookId: "GEC-1" });
  await command(harness, "return_book", { bookId: "GEC-1" });
  const { context, page, errors } = await openPage(browser, harness, { answers: { "dialog.confirm": true } });
  await openBooksView(page);
  // The visible sentences: the list's line, the editor's line and the copy dialog's error line.
  const shown = () =>
    page.evaluate(() =>
      ["books-status", "book-operation-status", "copy-error"].map((id) => {
        const element = document.getElementById(id);
        return element.checkVisibility() && element.textContent !== "" ? element.textContent : null;
      }),
    );

  // A copy under a barcode already taken: the dialog stays open with the refusal in its error line.
  await editBook(page, "Görünen Kitap");
  await page.click("#copy-book");
  await until(page, () => document.activeElement.id === "copy-book-id");
  await page.fill("#copy-book-id", "GOR-2");
  await page.click("#save-copy");
  await until(page, () => document.getElementById("copy-error").textContent !== "", undefined, { message: "the copy refusal" });
  assert.deepEqual(await shown(), [null, null, "Kopya oluşturulamadı: Bu demirbaş barkodu zaten kayıtlı."]);
  await page.click("#cancel-copy");

  // A book with loan history cannot be deleted: the refusal stays under the open editor.
  await page.click("#books-tab-list");
  await editBook(page, "Geçmişli Kitap");
  await page.click("#delete-book");
  const refusal = "Kitap silinemedi: Kitap, ilişkili işlem geçmişi bulunduğu için silinemedi. Geçmiş kayıtları korunmuştur.";
  await alert(page, refusal);
  assert.deepEqual(await shown(), [null, refusal, null]);
  assert.equal(await page.getAttribute("#books-tab-editor", "aria-selected"), "true");

  // A new book: the refusal goes as the action starts; the saved book's message waits on the list.
  await page.click("#new-book");
  assert.deepEqual(await shown(), [null, null, null]);
  await until(page, () => document.getElementById("book-id").value !== "", undefined, { message: "the proposed number" });
  await page.fill("#book-title", "Yeni Gelen");
  await page.click("#save-book");
  await until(page, () => document.getElementById("books-tab-list").getAttribute("aria-selected") === "true");
  assert.deepEqual(await shown(), ["Kitap eklendi.", null, null]);

  // Editing another book starts with no sentence of the earlier save.
  await editBook(page, "İkinci Görünen");
  assert.deepEqual(await shown(), [null, null, null]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("on duty the list has neither the selection nor the action column and the editor stays shut", async () => {
  const { context, page } = await openPage(browser, harness);
  await openBooksView(page);
  assert.equal(await page.isVisible("#books-tab-editor"), true);
  await page.evaluate(() => {
    window.__sorvekAnswers["dialog.confirm"] = true;
  });
  await page.click("#admin-toggle");
  await until(page, () => document.getElementById("admin-toggle").textContent === "Yönetici Girişi", undefined, { message: "logged out" });
  await until(page, () => document.querySelector("#book-results-body tr").cells.length === 5, undefined, { message: "duty columns" });
  assert.equal(await page.isHidden("#books-tab-editor"), true);
  assert.equal(await page.isHidden("#new-book"), true);
  assert.equal(await page.locator("#book-results-body button").count(), 0);
  assert.equal(await page.textContent("#books-view-help"), "Kitapları arayın, rafını ve durumunu görüntüleyin. Düzenleme ve raf işlemleri yöneticiye aittir.");
  await searchFor(page, "yok böyle kitap");
  assert.equal(await page.getAttribute("#book-results-body td", "colspan"), "5");
  await context.close();
  await command(harness, "login_admin", { password: "kutuphane-2026" });
});
