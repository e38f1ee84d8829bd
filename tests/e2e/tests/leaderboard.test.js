// The leaderboard view in duty mode against the real back end: the ranking made by real checkouts
// and returns, names shown as text, and a fresh ranking on every entry.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, openPage, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { addBook, addStudent, call, createLibrary } from "../lib/desk-data.js";

const HOSTILE = "<img src=x onerror=\"window.__xss=1\">";

let browser;
let harness;
let books = 0;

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
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-03-09" });
  await createLibrary(harness);
  const ada = await addStudent(harness, { schoolNumber: "101", firstName: "Ada", lastName: "Kaya", className: "9-A" });
  const hostile = await addStudent(harness, { schoolNumber: "102", firstName: HOSTILE, lastName: "Yılmaz", className: "9-B" });
  await addStudent(harness, { schoolNumber: "103", firstName: "Can", lastName: "Er", className: "9-C" });
  await readBooks(ada.studentId, 3);
  await readBooks(hostile.studentId, 1);
  await addBook(harness, { bookId: "SOR9000", title: "Sonra Okunan" });
  // The desk works without the administrator.
  await call(harness, "logout_admin");
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

function tableRows(page) {
  return page.$$eval("#leaderboard-table tbody tr", (rows) => rows.map((row) => Array.from(row.cells).map((c) => c.textContent)));
}

const badgeIs = (page, expected) =>
  until(page, (t) => document.getElementById("leaderboard-state").textContent === t, expected, { message: expected });

test("duty mode sees the ranked readers, hostile names as text, reloaded on every entry", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await until(page, () => !document.getElementById("nav-leaderboard").disabled, undefined, { message: "database selected" });
  await page.click("#nav-leaderboard");
  await badgeIs(page, "2 okur");

  const rows = await tableRows(page);
  assert.deepEqual(rows[0], ["1.", "ADA KAYA", "9-A", "3", "150 XP", "Bronz Okur"]);
  assert.equal(rows[1][0], "2.");
  // The name exactly as the back end stored it (upper-cased the Turkish way), not as markup.
  assert.equal(rows[1][1], `${HOSTILE.replace(/i/g, "İ").toUpperCase()} YILMAZ`);
  assert.deepEqual(rows[1].slice(2), ["9-B", "1", "50 XP", "Henüz rozet yok"]);
  assert.equal(await page.locator("#leaderboard-table img").count(), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.equal(await page.textContent("#leaderboard-reading-summary"), "Katılan öğrenci: 2. Toplam okunan kitap: 4.");
  assert.equal(await page.textContent("#leaderboard-status"), "Bu sezon 2 öğrenci okuma hareketine katıldı; toplam 4 kitap okundu.");
  // The administrator's two buttons are not offered at the duty desk.
  assert.equal(await page.locator("#create-certificates").isHidden(), true);
  assert.equal(await page.locator("#open-season-reset").isHidden(), true);

  // A return made meanwhile at the desk shows up when the view is entered again.
  const can = (await call(harness, "search_students", { query: "103" }))[0];
  await call(harness, "checkout_book", { studentId: can.studentId, bookId: "SOR9000" });
  await call(harness, "return_book", { bookId: "SOR9000" });
  await page.click("#nav-dashboard");
  await page.click("#nav-leaderboard");
  await badgeIs(page, "3 okur");
  assert.deepEqual((await tableRows(page))[2], ["3.", "CAN ER", "9-C", "1", "50 XP", "Henüz rozet yok"]);

  assert.deepEqual(errors, []);
  await context.close();
});
