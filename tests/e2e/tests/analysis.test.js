// The analysis view against the real back end: charts drawn from real loans, sizes set through the
// style object (the page's policy refuses style attributes), hostile names shown as text, the
// accessible tables and the workbook export.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, openPage, until, watchFocus } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { addBook, addStudent, command, createLibrary } from "../lib/library-data.js";

const HOSTILE = "<img src=x onerror=\"window.__xss=1\">";

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-03-09" });
  await mkdir(join(harness.root, "home", "Downloads"), { recursive: true });
  await createLibrary(harness);
  // Twelve categories: "Tür 01" has three copies, "Tür 02" two, the other ten one each.
  let n = 0;
  const book = async (title, category, author = "Yazar") => {
    n += 1;
    const bookId = `SOR${String(n).padStart(4, "0")}`;
    await addBook(harness, { bookId, title, author, category });
    return bookId;
  };
  const hostileBook = await book(HOSTILE, "Tür 01", HOSTILE);
  const momo = await book("Momo", "Tür 01");
  await book("Yaban", "Tür 01");
  await book("Sinekli Bakkal", "Tür 02");
  await book("Çalıkuşu", "Tür 02");
  for (let k = 3; k <= 11; k += 1) await book(`Kitap ${k}`, `Tür ${String(k).padStart(2, "0")}`);
  await book("Son Kitap", HOSTILE);
  const ada = await addStudent(harness, { schoolNumber: "101", firstName: "Ada", lastName: "Kaya", className: "9-A" });
  const bora = await addStudent(harness, { schoolNumber: "102", firstName: "Bora", lastName: "Er", className: HOSTILE });
  for (const [student, bookId] of [[ada, hostileBook], [ada, momo], [bora, hostileBook]]) {
    await command(harness, "checkout_book", { studentId: student.studentId, bookId });
    await command(harness, "return_book", { bookId });
  }
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function openAnalysis(page) {
  await until(page, () => !document.getElementById("nav-reports").disabled, undefined, { message: "database selected" });
  await page.click("#nav-reports");
  await page.click("#open-analysis-from-reports");
  await until(page, () => document.getElementById("analysis-state").textContent === "Güncel", undefined, { message: "analysis loaded" });
}

test("the charts, drawn from real loans, with hostile names as text and sizes through the style object", async () => {
  const { context: ctx, page, errors } = await openPage(browser, harness);
  // Every refusal of the page's policy is recorded: a style set the forbidden way fails the test.
  await page.evaluate(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (event) => window.__violations.push(event.violatedDirective));
  });
  await openAnalysis(page);

  // One month: one point in the middle of the plot, its label read as month/year.
  const points = await page.$$eval("#trend-chart circle", (circles) => circles.map((c) => [c.getAttribute("cx"), c.getAttribute("cy")]));
  assert.deepEqual(points, [["275", "28"]]);
  const trendTexts = await page.$$eval("#trend-chart text", (texts) => texts.map((t) => t.textContent));
  assert.deepEqual(trendTexts, ["3", "03/2026"]);
  assert.equal(await page.textContent("#trend-chart-total"), "3 işlem");

  // Twelve categories: seven slices and "Diğer" with the remaining share.
  const legend = await page.$$eval("#category-chart li", (rows) => rows.map((row) => Array.from(row.children).slice(1).map((c) => c.textContent)));
  assert.equal(legend.length, 8);
  assert.deepEqual(legend[0], ["Tür 01", "%20,0"]);
  assert.deepEqual(legend[1], ["Tür 02", "%13,3"]);
  assert.deepEqual(legend[2], [HOSTILE, "%6,7"]);
  assert.deepEqual(legend[7], ["Diğer", "%33,3"]);
  const ring = await page.$eval("#category-chart .category-ring", (element) => getComputedStyle(element).backgroundImage);
  assert.match(ring, /^conic-gradient\(/);
  assert.equal(new Set(ring.match(/rgb\([^)]*\)/g)).size, 8); // one colour per slice
  assert.equal(await page.textContent("#category-chart-total"), "15 kitap");

  // Bars: widths relative to the largest value, set through the style object and applied.
  const bars = await page.$$eval("#popular-chart .bar-row", (rows) =>
    rows.map((row) => ({
      label: row.querySelector(".bar-label").textContent,
      title: row.querySelector(".bar-label").title,
      width: row.querySelector(".bar-fill").style.width,
      drawn: row.querySelector(".bar-fill").getBoundingClientRect().width > 0,
      value: row.querySelector(".bar-value").textContent,
    })),
  );
  assert.deepEqual(bars[0], { label: `${HOSTILE}, ${HOSTILE}`, title: `${HOSTILE}, ${HOSTILE}`, width: "100%", drawn: true, value: "2" });
  assert.equal(bars[1].label, "Momo, Yazar");
  assert.equal(bars[1].width, "50%");
  const classes = await page.$$eval("#class-chart .bar-label", (labels) => labels.map((l) => l.textContent));
  assert.deepEqual(classes.sort(), ["9-A", HOSTILE.replace(/i/g, "İ").toUpperCase()].sort());

  assert.equal(await page.locator("#analysis-view img").count(), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  const summary = await page.textContent("#analysis-summary");
  // The busiest month reads as on the chart, month/year.
  assert.match(summary, /^En yüksek okuma hareketine sahip sınıf 9-A: 2 ödünç işlemi\. En yoğun ay 03\/2026: 3 ödünç işlemi\./);
  await until(page, () => /^Grafiksel analiz hazır\. .* En yoğun ay 03\/2026: /.test(document.getElementById("live-status").textContent), undefined, {
    message: "the month in the announcement",
  });
  assert.deepEqual(errors, []);
  await ctx.close();
});

test("the accessible tables list every item and the administrator exports the workbook", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openAnalysis(page);
  assert.equal(await page.getAttribute("#toggle-analysis-tables", "aria-expanded"), "false");
  const focus = await watchFocus(page);
  await page.click("#toggle-analysis-tables");
  await focus.placed("analysis-tables-heading");
  assert.equal(await page.getAttribute("#toggle-analysis-tables", "aria-expanded"), "true");
  assert.equal(await page.textContent("#toggle-analysis-tables"), "Erişilebilir Tabloları Gizle");

  const rows = (id) => page.$$eval(`#${id} tbody tr`, (trs) => trs.map((tr) => Array.from(tr.cells).map((c) => c.textContent)));
  const categories = await rows("category-analysis-table");
  assert.equal(categories.length, 12);
  assert.deepEqual(categories[0], ["Tür 01", "3", "%20,0"]);
  assert.deepEqual((await rows("popular-analysis-table"))[0], [HOSTILE, HOSTILE, "2", "%66,7"]);
  assert.deepEqual((await rows("trend-analysis-table"))[0], ["03/2026", "3", "%100,0"]);

  await page.click("#toggle-analysis-tables");
  assert.equal(await page.isHidden("#analysis-tables"), true);
  assert.equal(await page.getAttribute("#toggle-analysis-tables", "aria-expanded"), "false");

  await page.click("#export-analysis");
  const path = join(harness.root, "home", "Downloads", "Sorvek_Grafiksel_Analiz.xlsx");
  await until(page, (expected) => document.getElementById("analysis-summary").textContent === expected,
    `17 analiz satırı Excel dosyasına aktarıldı: ${path}`, { message: "export answer" });
  assert.equal(existsSync(path), true);
  assert.equal(await page.isDisabled("#export-analysis"), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test("duty mode sees the charts without the export", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await command(harness, "logout_admin");
  await page.reload();
  await openAnalysis(page);
  assert.equal(await page.isHidden("#export-analysis"), true);
  assert.equal(await page.locator("#class-chart .bar-row").count(), 2);
  assert.deepEqual(errors, []);
  await context.close();
});
