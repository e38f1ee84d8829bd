// The counting view against the real back end: a count started from the books view's tools tab,
// barcodes typed at scanner speed through the page's queue (one request at a time, in scan order),
// an unknown code dropped, a halt that keeps the unsent codes until the state is refreshed and the
// queue resumed, leaving refused while codes wait, undo and remove, the review with its
// confirmation, a finish refused after the catalogue changed, the finished count read-only, and
// both downloads saved and read back.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { WINDOW_SIZE, focusOn, launchBrowser, nativeLog, openPage, shownOnScreen, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { addBook, command, createLibrary } from "../lib/library-data.js";
import { pageTexts } from "../lib/pdf-check.js";

const HOSTILE = '<b id="injected">Kalın</b>';
const COUNT_NAME = "2026 yıl sonu sayımı";
const code = (n) => `D-${String(n).padStart(2, "0")}`;
const title = (n) => (n === 14 ? HOSTILE : `Sayım kitabı ${String(n).padStart(2, "0")}`);

let browser;
let harness;
let root;
let downloads;
let page;
let errors;

before(async () => {
  root = await mkdtemp(join(tmpdir(), "sorvek-inventory-"));
  downloads = join(root, "home", "Downloads");
  await mkdir(downloads, { recursive: true });
  harness = await startHarness({ root, today: "2026-12-17" });
  await createLibrary(harness);
  for (let n = 1; n <= 14; n += 1) await addBook(harness, { bookId: code(n), title: title(n), author: "Deneme Yazar", shelf: "A-1" });
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, harness, { viewport: WINDOW_SIZE }));
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  if (root) await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

const inView = (selector) => `#inventory-view ${selector}`;
const textOf = (target, selector) => target.evaluate((s) => document.querySelector(s)?.textContent ?? null, inView(selector));
const disabled = (target, selector) => target.evaluate((s) => document.querySelector(s).disabled, inView(selector));
const hidden = (target, selector) => target.evaluate((s) => document.querySelector(s).closest("[hidden]") !== null, inView(selector));
const button = (name) => `[data-action="${name}"]`;

function waitText(target, selector, expected) {
  return until(target, ({ s, t }) => document.querySelector(s)?.textContent === t, { s: inView(selector), t: expected }, { message: `${selector} = ${expected}` });
}

// No request on its way: "Durumu Yenile" is usable again.
function idle(target) {
  return until(target, (s) => document.querySelector(s)?.disabled === false, inView(button("refresh")), { message: "the view idle" });
}

async function scanCalls(target) {
  return (await nativeLog(target))
    .filter((entry) => entry.name === "inventory_request" && entry.args.action === "scan")
    .map((entry) => entry.args.data.barcode);
}

function scannedTitles(target) {
  return target.evaluate(() => Array.from(document.querySelectorAll("#inventory-scans tr"), (row) => row.cells[0].textContent));
}

function missingRows(target) {
  return target.evaluate(() => Array.from(document.querySelectorAll("#inventory-missing tr"), (row) => Array.from(row.cells, (c) => c.textContent)));
}

// Holds the page's scan requests at the door until released, so that a test decides when the
// back end sees them.
async function scanGate(target) {
  let open;
  const opened = new Promise((resolve) => (open = resolve));
  let held = 0;
  await target.route("**/call", async (route) => {
    const body = JSON.parse(route.request().postData() || "{}");
    if (body.name === "inventory_request" && body.args?.action === "scan") {
      held += 1;
      await opened;
    }
    await route.continue();
  });
  return {
    held: () => held,
    release: async () => {
      open();
      // Waits for the handlers on their way, so every held request goes on exactly once.
      await target.unrouteAll({ behavior: "wait" });
    },
  };
}

// Every text the queue line shows, in order, recorded from the page itself.
function recordQueueLine(target) {
  return target.evaluate(() => {
    const lines = (window.__queueLines = []);
    const record = () => {
      const text = document.getElementById("inventory-queue")?.textContent ?? null;
      if (text !== null && lines[lines.length - 1] !== text) lines.push(text);
    };
    new MutationObserver(record).observe(document.getElementById("inventory-view"), { subtree: true, childList: true, characterData: true });
  });
}

async function typeCodes(target, codes) {
  await target.focus("#inventory-barcode");
  for (const value of codes) {
    await target.keyboard.type(value);
    await target.keyboard.press("Enter");
  }
}

async function openCountingView(target) {
  await until(target, () => !document.getElementById("nav-books").disabled, undefined, { message: "database selected" });
  await target.click("#nav-books");
  await target.click("#books-tab-tools");
  await target.click("#open-inventory");
  await until(target, () => document.activeElement?.matches("#inventory-view h1") === true, undefined, { message: "the heading focused" });
  assert.equal(await target.textContent("#inventory-view h1"), "Demirbaş Sayımı");
  await idle(target);
}

async function countState() {
  return command(harness, "inventory_request", { action: "state", data: { session: "" } });
}

test("a count starts; ten codes typed at once are counted in scan order and an unknown one is dropped", async () => {
  await openCountingView(page);
  // No count yet: the selector is open and the work area hidden.
  assert.equal(await page.evaluate(() => document.querySelector("#inventory-view details").open), true);
  assert.equal(await hidden(page, "#inventory-name"), true);
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll("#inventory-sessions option"), (o) => o.textContent)), ["Sayım seçin"]);

  await page.fill("#inventory-new-name", `  2026   yıl sonu\tsayımı `);
  await page.click("#inventory-start button");
  await waitText(page, "#inventory-live", "Sayım başlatıldı. Okutmalar otomatik kaydedilir.");
  await until(page, () => document.activeElement?.id === "inventory-barcode", undefined, { message: "the barcode field focused" });
  assert.equal(await textOf(page, "#inventory-name"), COUNT_NAME);
  assert.equal(await textOf(page, "#inventory-summary"), "Kapsam: 14 kitap. Fiziken görülen: 0. Sayımda bulunamayan: 14. Okutmalar otomatik kaydediliyor.");
  assert.equal(await page.evaluate(() => document.querySelector("#inventory-view details").open), false);
  assert.equal(await textOf(page, "#inventory-sessions option:checked"), `${COUNT_NAME} (Açık)`);
  assert.equal(await disabled(page, "#inventory-start button"), true, "one open count at a time");
  assert.equal(await disabled(page, button("undo")), true, "nothing to undo yet");
  assert.deepEqual(await scannedTitles(page), ["Henüz barkod okutulmadı."]);

  const typed = [code(1), code(2), code(3), code(4), "X-404", code(5), code(6), code(7), code(8), code(9)];
  await recordQueueLine(page);
  const gate = await scanGate(page);
  await typeCodes(page, typed);
  // Every code waits in the page; scanning goes on while the first one is on its way.
  await waitText(page, "#inventory-queue", "10 barkod işlem bekliyor.");
  assert.equal(gate.held(), 1, "one scan request at a time");
  assert.equal(await disabled(page, "#inventory-barcode"), false);
  assert.equal(await page.evaluate(() => window.__sorvekNative.log.length > 0), true);
  await gate.release();
  await waitText(page, "#inventory-queue", "");
  await idle(page);

  assert.deepEqual(await scanCalls(page), typed, "sent one by one in scan order");
  const lines = await page.evaluate(() => window.__queueLines);
  const top = lines.indexOf("10 barkod işlem bekliyor.");
  assert.deepEqual(lines.slice(top), [...Array.from({ length: 10 }, (_, i) => `${10 - i} barkod işlem bekliyor.`), ""], lines.join(" | "));
  // The unknown code is dropped with the back end's sentence, without its machine prefix.
  assert.equal(await textOf(page, "#inventory-error"), "Bu demirbaş barkodu bulunamadı. Sayıma eklenmedi.");
  assert.equal(await hidden(page, "#inventory-error"), false);
  assert.equal(await textOf(page, "#inventory-live"), `${code(9)} - ${title(9)} sayıma eklendi. Toplam 9 kitap sayıldı.`);
  assert.equal(await textOf(page, "#inventory-summary"), "Kapsam: 14 kitap. Fiziken görülen: 9. Sayımda bulunamayan: 5. Okutmalar otomatik kaydediliyor.");
  assert.deepEqual(await scannedTitles(page), [9, 8, 7, 6, 5, 4, 3, 2, 1].map(code), "newest first");
  assert.equal(await textOf(page, "#inventory-scan-page"), "Sayfa 1 / 1");

  // The same copy again is counted once.
  await typeCodes(page, [code(1)]);
  await waitText(page, "#inventory-live", `${code(1)} zaten sayılmış. Sayı artırılmadı. Toplam 9 kitap sayıldı.`);
  await until(page, () => document.activeElement?.id === "inventory-barcode", undefined, { message: "the barcode field focused" });
  assert.deepEqual(errors, []);
});

test("a halt keeps the unsent codes, refuses leaving and scanning until a refresh and a resume", async () => {
  const gate = await scanGate(page);
  await typeCodes(page, [code(10), code(11), code(12)]);
  await waitText(page, "#inventory-queue", "3 barkod işlem bekliyor.");
  // Meanwhile the count changes elsewhere: the page's revision is now stale.
  const state = await countState();
  await command(harness, "inventory_request", {
    action: "scan",
    data: { session: state.session.id, revision: state.session.revision, barcode: code(13) },
  });
  await gate.release();
  await waitText(
    page,
    "#inventory-error",
    "Sayım başka bir işlemle değişti. Durumu yenileyin; işlem tekrarlanmadı. Bekleyen barkodlar korunuyor. Durumu yenileyin; son okutmayı kontrol ederek devam edin.",
  );
  await idle(page);
  assert.equal(await textOf(page, "#inventory-queue"), "3 barkod işlem bekliyor. Önce durumu yenileyin ve bekleyenleri kontrol ederek devam edin.");
  assert.equal(await disabled(page, "#inventory-barcode"), true, "scanning refused while halted");
  assert.equal(await disabled(page, "#inventory-scan button"), true);
  assert.equal(await hidden(page, button("resume")), false);
  assert.equal(await disabled(page, button("resume")), true, "usable only after a refresh");

  // Leaving the view is refused while codes wait.
  await page.click("#nav-dashboard");
  await until(page, () => document.getElementById("alert-status").textContent === "Sayım barkodları işleniyor veya kontrol bekliyor. Önce sayım ekranında işlemi tamamlayın.");
  assert.equal(await page.evaluate(() => document.getElementById("inventory-view").hidden), false);
  // Closing the page asks first; staying keeps everything.
  const dialog = new Promise((resolve) => page.once("dialog", resolve));
  await page.close({ runBeforeUnload: true });
  const asked = await dialog;
  assert.equal(asked.type(), "beforeunload");
  await asked.dismiss();
  assert.equal(page.isClosed(), false);
  assert.equal(await textOf(page, "#inventory-queue"), "3 barkod işlem bekliyor. Önce durumu yenileyin ve bekleyenleri kontrol ederek devam edin.");

  await page.click(inView(button("refresh")));
  await waitText(page, "#inventory-live", "Sayım durumu yenilendi.");
  await idle(page);
  assert.equal(await textOf(page, "#inventory-summary"), "Kapsam: 14 kitap. Fiziken görülen: 10. Sayımda bulunamayan: 4. Okutmalar otomatik kaydediliyor.");
  assert.equal(await disabled(page, button("resume")), false);
  assert.equal(await disabled(page, "#inventory-barcode"), true, "still halted until resumed");

  await page.click(inView(button("resume")));
  await waitText(page, "#inventory-queue", "");
  await idle(page);
  assert.equal(await hidden(page, "#inventory-error"), true);
  assert.equal(await hidden(page, button("resume")), true);
  assert.equal(await textOf(page, "#inventory-live"), `${code(12)} - ${title(12)} sayıma eklendi. Toplam 13 kitap sayıldı.`);
  const sent = await scanCalls(page);
  assert.deepEqual(sent.slice(-4), [code(10), code(10), code(11), code(12)], "the refused code is sent again, first");
  assert.deepEqual((await scannedTitles(page)).slice(0, 4), [code(12), code(11), code(10), code(13)]);

  assert.deepEqual(errors, []);
});

test("undo takes the latest scan, remove any; the review's finish needs the box and a current fingerprint", async () => {
  await page.click(inView(button("undo")));
  await waitText(page, "#inventory-live", "Okutma sayımdan çıkarıldı. Kitap kaydı değiştirilmedi.");
  await until(page, () => document.activeElement?.id === "inventory-barcode", undefined, { message: "the barcode field focused" });
  assert.equal((await scannedTitles(page))[0], code(11));
  await page.click(`#inventory-scans button[aria-label="${code(1)} - ${title(1)} okutmasını çıkar"]`);
  await waitText(page, "#inventory-live", "Okutma sayımdan çıkarıldı. Kitap kaydı değiştirilmedi.");
  await idle(page);
  assert.equal(await textOf(page, "#inventory-summary"), "Kapsam: 14 kitap. Fiziken görülen: 11. Sayımda bulunamayan: 3. Okutmalar otomatik kaydediliyor.");
  assert.equal((await scannedTitles(page)).includes(code(1)), false);

  // Review: the books not seen, the hostile title as text, the finish behind the box.
  assert.equal(await hidden(page, ".inventory-results"), true);
  await page.click(inView(button("preview")));
  await until(page, () => document.activeElement?.textContent === "Sayımda Bulunamayan Kitaplar", undefined, { message: "the results heading focused" });
  assert.equal(await hidden(page, ".inventory-scanner"), true);
  assert.deepEqual(await missingRows(page), [
    [code(1), "-", title(1), "Deneme Yazar", "A-1", "Rafta"],
    [code(12), "-", title(12), "Deneme Yazar", "A-1", "Rafta"],
    [code(14), "-", HOSTILE, "Deneme Yazar", "A-1", "Rafta"],
  ]);
  assert.equal(await page.evaluate(() => document.getElementById("injected")), null);
  assert.equal(await disabled(page, button("finish")), true, "not ticked");
  await page.check("#inventory-confirm");
  assert.equal(await disabled(page, button("finish")), false);

  // Back to scanning and into the review again: the box starts unticked.
  await page.click(inView(button("continue")));
  await until(page, () => document.activeElement?.id === "inventory-barcode", undefined, { message: "the barcode field focused" });
  assert.equal(await hidden(page, ".inventory-results"), true);
  await page.click(inView(button("preview")));
  await until(page, () => document.activeElement?.textContent === "Sayımda Bulunamayan Kitaplar", undefined, { message: "the results heading focused" });
  await idle(page);
  assert.equal(await page.isChecked("#inventory-confirm"), false);

  // A book registered after the review: the finish is refused and nothing is stored.
  await page.check("#inventory-confirm");
  await addBook(harness, { bookId: code(15), title: title(15), author: "Deneme Yazar", shelf: "A-1" });
  await page.click(inView(button("finish")));
  // The refusal is brought into sight above the results, and the focus waits on the refresh it asks for.
  await focusOn(page, inView(button("refresh")));
  await shownOnScreen(
    page,
    "#inventory-error",
    "Envanter veya sonuç değişti. Sonucu yeniden görüntüleyip onaylayın. Yeni işlemden önce Durumu Yenile düğmesini kullanın.",
  );
  await idle(page);
  assert.equal((await countState()).session.status, "OPEN");

  await page.click(inView(button("refresh")));
  await waitText(page, "#inventory-live", "Sayım durumu yenilendi.");
  await idle(page);
  assert.equal((await missingRows(page)).length, 4);
  await page.check("#inventory-confirm");
  await page.click(inView(button("finish")));
  // The completion is read above the results; the focus waits on the shortfall list's download.
  await focusOn(page, inView(button("xlsx")));
  await shownOnScreen(page, "#inventory-live", "Sayım tamamlandı ve sonuçları saklandı. Hiçbir kitap kayıp işaretlenmedi.");
  await idle(page);
  assert.equal(await textOf(page, "#inventory-summary"), "Kapsam: 15 kitap. Fiziken görülen: 11. Sayımda bulunamayan: 4. Tamamlandı; sonuçlar salt okunur.");
  assert.equal(await hidden(page, "#inventory-finish"), true);
  assert.equal(await hidden(page, button("continue")), true);
  assert.equal(await hidden(page, ".inventory-scanner"), true);
  assert.equal(await disabled(page, "#inventory-start button"), false, "a new count may start");
  assert.deepEqual(errors, []);
});

test("both downloads of the finished count are saved in Downloads and read back", async () => {
  await page.click(inView(button("xlsx")));
  const xlsxLine = await until(page, () => {
    const text = document.querySelector("#inventory-live").textContent;
    return text.startsWith("Excel dosyası kaydedildi: ") ? text : false;
  });
  await idle(page);
  const xlsxPath = xlsxLine.slice("Excel dosyası kaydedildi: ".length);
  assert.match(xlsxPath, new RegExp(`^${downloads}/Sorvek_Demirbas_Sayimi_\\d{8}_\\d{6}_\\d{3}\\.xlsx$`));
  const workbook = execFileSync("unzip", ["-p", xlsxPath, "xl/workbook.xml"], { encoding: "utf8" });
  assert.match(workbook, /name="Sayımda Bulunamayanlar"/);
  const strings = execFileSync("unzip", ["-p", xlsxPath], { encoding: "utf8" })
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&amp;/g, "&");
  for (const expected of ["Barkod / ID", code(1), code(12), code(15), HOSTILE]) {
    assert.ok(strings.includes(expected), expected);
  }

  await page.click(inView(button("pdf")));
  const pdfLine = await until(page, () => {
    const text = document.querySelector("#inventory-live").textContent;
    return text.startsWith("PDF dosyası kaydedildi: ") ? text : false;
  });
  await idle(page);
  const pdfPath = pdfLine.slice("PDF dosyası kaydedildi: ".length);
  assert.match(pdfPath, new RegExp(`^${downloads}/Sorvek_Demirbas_Sayimi_\\d{8}_\\d{6}_\\d{3}\\.pdf$`));
  const text = pageTexts(pdfPath).join("\n");
  for (const expected of ["Sayımda Bulunamayan Kitaplar", COUNT_NAME, code(1), code(12), code(15), "Kalın"]) assert.ok(text.includes(expected), expected);
  assert.equal(text.includes(code(2)), false, "a copy seen is not listed");
  assert.deepEqual((await readdir(downloads)).sort(), [xlsxPath, pdfPath].map((path) => path.slice(downloads.length + 1)).sort());
  assert.deepEqual(errors, []);
});

test("a finished count chosen in the list opens read-only in its results", async () => {
  const fresh = await openPage(browser, harness);
  try {
    await openCountingView(fresh.page);
    // No open count: nothing is chosen, the finished one is listed.
    assert.equal(await hidden(fresh.page, "#inventory-name"), true);
    assert.equal(await fresh.page.evaluate(() => document.querySelector("#inventory-view details").open), true);
    const options = await fresh.page.evaluate(() => Array.from(document.querySelectorAll("#inventory-sessions option"), (o) => [o.value, o.textContent]));
    assert.equal(options.length, 2);
    assert.equal(options[1][1], `${COUNT_NAME} (Tamamlandı)`);
    await fresh.page.selectOption("#inventory-sessions", options[1][0]);
    await waitText(fresh.page, "#inventory-name", COUNT_NAME);
    await idle(fresh.page);
    assert.equal(await hidden(fresh.page, ".inventory-results"), false);
    assert.equal(await hidden(fresh.page, ".inventory-scanner"), true);
    assert.equal(await hidden(fresh.page, "#inventory-finish"), true);
    assert.equal(await hidden(fresh.page, button("continue")), true);
    assert.equal((await missingRows(fresh.page)).length, 4);
    assert.equal(await textOf(fresh.page, "#inventory-missing-page"), "Sayfa 1 / 1");
    assert.equal(await disabled(fresh.page, button("xlsx")), false);
    // Leaving is free again: nothing waits.
    await fresh.page.click(inView(button("back")));
    await until(fresh.page, () => !document.getElementById("books-view").hidden, undefined, { message: "the books view" });
    assert.deepEqual(fresh.errors, []);
  } finally {
    await fresh.context.close();
  }
});

test("both lists page by fifty; a page change unticks the confirmation", async () => {
  for (let n = 16; n <= 60; n += 1) await addBook(harness, { bookId: code(n), title: title(n), author: "Deneme Yazar", shelf: "B-2" });
  // The finished count is on screen: the selector is folded until opened.
  await page.click("#inventory-view summary");
  await page.fill("#inventory-new-name", "Sayfa denemesi");
  await page.click("#inventory-start button");
  await waitText(page, "#inventory-live", "Sayım başlatıldı. Okutmalar otomatik kaydedilir.");
  await idle(page);

  await page.click(inView(button("preview")));
  await until(page, () => document.activeElement?.textContent === "Sayımda Bulunamayan Kitaplar", undefined, { message: "the results heading focused" });
  await idle(page);
  assert.equal(await textOf(page, "#inventory-missing-page"), "Sayfa 1 / 2");
  assert.equal((await missingRows(page)).length, 50);
  assert.equal(await disabled(page, button("missing-prev")), true);
  await page.check("#inventory-confirm");
  await page.click(inView(button("missing-next")));
  await waitText(page, "#inventory-missing-page", "Sayfa 2 / 2");
  await idle(page);
  assert.deepEqual((await missingRows(page)).map((row) => row[0]), Array.from({ length: 10 }, (_, i) => code(51 + i)));
  assert.equal(await page.isChecked("#inventory-confirm"), false);
  assert.equal(await disabled(page, button("finish")), true);
  assert.equal(await disabled(page, button("missing-next")), true);

  await page.click(inView(button("continue")));
  await until(page, () => document.activeElement?.id === "inventory-barcode", undefined, { message: "the barcode field focused" });
  const { session } = await countState();
  for (let n = 1; n <= 51; n += 1) {
    await command(harness, "inventory_request", { action: "scan", data: { session: session.id, revision: session.revision + n - 1, barcode: code(n) } });
  }
  await page.click(inView(button("refresh")));
  await waitText(page, "#inventory-live", "Sayım durumu yenilendi.");
  await idle(page);
  assert.equal(await textOf(page, "#inventory-scan-page"), "Sayfa 1 / 2");
  assert.equal((await scannedTitles(page))[0], code(51));
  await page.click(inView(button("scan-next")));
  await waitText(page, "#inventory-scan-page", "Sayfa 2 / 2");
  await idle(page);
  assert.deepEqual(await scannedTitles(page), [code(1)], "the oldest scan on the last page");
  await page.click(inView(button("scan-prev")));
  await waitText(page, "#inventory-scan-page", "Sayfa 1 / 2");
  assert.deepEqual(errors, []);
});
