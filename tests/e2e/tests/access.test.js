// The first-run dialog as far as the back end's answers allow: it cannot be dismissed, the form's
// own validation keeps a short password from the back end, and a refusal comes back with its
// action phrase, the fields emptied; a start-up whose state cannot be read says so on screen.
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { WINDOW_SIZE, launchBrowser, nativeLog, openPage, shownOnScreen, startedUp, until } from "../lib/browser.js";
import { folderEnvironment, startHarness } from "../lib/harness.js";
import { createLibrary } from "../lib/library-data.js";

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness();
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const alertText = (page) => page.locator("#alert-status").textContent();
const initializeCalls = async (page) =>
  (await nativeLog(page)).filter((entry) => entry.service === "cmd" && entry.name === "initialize_new_database");

test("the first-run dialog stays open, checks length itself and shows the back end's refusal", async () => {
  const { context, page } = await openPage(browser, harness);
  await startedUp(page);
  if (!(await page.evaluate(() => document.getElementById("first-run-dialog").open))) {
    await page.click("#admin-toggle");
    await until(page, () => document.getElementById("alert-status").textContent === "Önce zorunlu ilk kurulumu tamamlayın.");
  }
  assert.equal(await page.evaluate(() => document.getElementById("first-run-dialog").open), true);

  // The same announcement twice is spoken twice: the region is emptied before each text.
  await until(page, () => document.getElementById("alert-status").textContent !== "");  // start-up's own has landed
  await page.evaluate(() => {
    window.__alertTexts = [];
    new MutationObserver(() => window.__alertTexts.push(document.getElementById("alert-status").textContent)).observe(
      document.getElementById("alert-status"),
      { childList: true, characterData: true, subtree: true },
    );
  });
  const refusal = "Yönetici parolası belirlenmeden ilk kurulum kapatılamaz.";
  await page.keyboard.press("Escape");
  await until(page, (text) => document.getElementById("alert-status").textContent === text, refusal);
  await page.keyboard.press("Escape");
  await until(page, () => window.__alertTexts.length >= 4);
  assert.deepEqual(await page.evaluate(() => window.__alertTexts.filter((t, i, all) => i === 0 || t !== all[i - 1])), [
    "",
    refusal,
    "",
    refusal,
  ]);
  assert.equal(await page.evaluate(() => document.getElementById("first-run-dialog").open), true);
  // The dialog takes the focus back once it has handled the key; wait for it rather than race it.
  await until(page, () => document.activeElement.id === "first-run-password");

  // Closed without a cancel event (a browser's repeated Escape): it opens again and says why.
  await page.evaluate(() => {
    window.__alertTexts = [];
    document.getElementById("first-run-dialog").close();
  });
  await until(page, (text) => window.__alertTexts.includes(text), refusal);
  assert.equal(await page.evaluate(() => document.getElementById("first-run-dialog").open), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), "first-run-password");

  await page.fill("#first-run-password", "123456789");
  await page.fill("#first-run-confirmation", "123456789");
  await page.click("#initialize-database");
  assert.equal(await page.evaluate(() => document.getElementById("first-run-password").validity.tooShort), true);
  assert.deepEqual(await initializeCalls(page), []);

  await page.fill("#first-run-password", "1234567890");
  await page.fill("#first-run-confirmation", "0987654321");
  await page.click("#initialize-database");
  await until(page, () => document.getElementById("first-run-error").textContent.startsWith("İlk kurulum tamamlanamadı: "));
  const calls = await initializeCalls(page);
  assert.equal(calls.length, 1);
  assert.deepEqual(calls[0].args, { password: "1234567890", confirmation: "0987654321" });
  const shown = await page.locator("#first-run-error").textContent();
  assert.ok(shown.length > "İlk kurulum tamamlanamadı: ".length);
  await until(page, (text) => document.getElementById("alert-status").textContent === text, shown);
  assert.equal(await page.inputValue("#first-run-password"), "");
  assert.equal(await page.inputValue("#first-run-confirmation"), "");
  assert.equal(await page.isEnabled("#initialize-database"), true);
  assert.equal(await page.evaluate(() => document.getElementById("first-run-dialog").open), true);
  assert.equal(await alertText(page), shown);
  await context.close();
});

test("a start-up whose state cannot be read says so on the dashboard", async () => {
  // A library of its own whose file is damaged after it was chosen: the state's read then fails.
  const own = await startHarness();
  try {
    const created = await createLibrary(own);
    // A new library is made in the first of the default folders.
    const file = join(folderEnvironment(own.root).XDG_DATA_HOME, "Sorvek_Vaduvodoz", created.database.fileName);
    await writeFile(file, Buffer.alloc(4096, 0x5a));
    const { context, page } = await openPage(browser, own, { viewport: WINDOW_SIZE });
    await until(page, () => document.getElementById("alert-status").textContent.startsWith("Uygulama durumu okunamadı: "));
    const announced = await alertText(page);
    await shownOnScreen(page, "#dashboard-status", announced);
    await context.close();
  } finally {
    await own.stop();
  }
});
