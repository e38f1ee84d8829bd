// The access flow against the real back end: the first run that ends in administrator mode with
// the new database shown, logout to duty mode, a wrong and then the right login, the views the
// duty role may not keep, the session's warning and end driven by the clocks, and a school name
// with markup shown as text.
import assert from "node:assert/strict";
import { afterEach, test } from "node:test";

import { WINDOW_SIZE, launchBrowser, openPage, shownOnScreen, startedUp, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";

const PASSWORD = "kutuphane-2026";
const XSS = "<img src=x onerror=alert(1)>";
const ADMIN_ONLY = ["nav-student-import", "nav-serial", "nav-whatsapp", "nav-settings"];

const cleanups = [];
afterEach(async () => {
  while (cleanups.length) await cleanups.pop()();
});

async function setUp(harnessOptions = {}, pageOptions = {}) {
  const harness = await startHarness(harnessOptions);
  cleanups.push(() => harness.stop());
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const opened = await openPage(browser, harness, pageOptions);
  return { harness, browser, ...opened };
}

const alertIs = (page, text) => until(page, (t) => document.getElementById("alert-status").textContent === t, text, { message: text });
const liveIs = (page, text) => until(page, (t) => document.getElementById("live-status").textContent === t, text, { message: text });
const roleLine = (page) => page.locator("#role-summary").textContent();
const disabledOf = (page, ids) => page.evaluate((list) => list.map((id) => document.getElementById(id).disabled), ids);

async function completeFirstRun(page) {
  await until(page, () => document.getElementById("first-run-dialog").open, undefined, { message: "first-run dialog" });
  await page.fill("#first-run-password", PASSWORD);
  await page.fill("#first-run-confirmation", PASSWORD);
  await page.click("#initialize-database");
  await until(page, () => !document.getElementById("first-run-dialog").open, undefined, { message: "dialog closed", timeout: 30000 });
}

test("first run ends in administrator mode with the new database shown", async () => {
  const { page, errors } = await setUp();
  await startedUp(page);
  await completeFirstRun(page);
  await liveIs(page, "Güvenli Sorvek veritabanı oluşturuldu. Yönetici oturumu açıldı.");
  assert.match(await roleLine(page), /^Yönetici moduKorunan işlemler açık\. Hareketsizlik süresi: 30 dakika\.$/);
  assert.equal(await page.locator("#admin-toggle").textContent(), "Yönetici Çıkışı");
  assert.deepEqual(await disabledOf(page, ADMIN_ONLY), [false, false, false, false]);
  assert.equal(await page.inputValue("#first-run-password"), "");
  assert.equal(await page.locator("#dashboard-view").isVisible(), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), "main-content");

  // The database record: the facts of the file just created, the vault as its security.
  assert.equal(await page.locator("#database-facts").isHidden(), true, "facts live in the settings view");
  await page.click("#nav-settings");
  await page.click("#settings-tab-data");
  assert.equal(await page.locator("#database-facts").isVisible(), true);
  assert.equal(await page.locator("#database-state").textContent(), "Önizleme hazır");
  assert.match(await page.locator("#database-name").textContent(), /\S/);
  assert.match(await page.locator("#schema-status").textContent(), /\S/);
  assert.equal(await page.locator("#database-security-mode").textContent(), "Sistem anahtar kasası");
  assert.equal(await page.isDisabled("#upgrade-database-security"), true);
  assert.deepEqual(errors, []);
});

test("logout returns to duty mode and leaves no administrator view open; a wrong password is refused, the right one logs in", async () => {
  const { page, harness } = await setUp();
  await startedUp(page);
  await completeFirstRun(page);
  await page.click("#nav-settings");
  assert.equal(await page.locator("#settings-view").isVisible(), true);

  await page.click("#admin-toggle");
  await liveIs(page, "Yönetici oturumu kapatıldı. Nöbetçi moduna dönüldü.");
  assert.equal(await roleLine(page), "Nöbetçi moduGünlük işlemler için hazır.");
  assert.equal(await page.locator("#admin-toggle").textContent(), "Yönetici Girişi");
  assert.equal(await page.locator("#settings-view").isHidden(), true);
  assert.equal(await page.locator("#dashboard-view").isVisible(), true);
  assert.deepEqual(await disabledOf(page, ADMIN_ONLY), [true, true, true, true]);
  assert.deepEqual(await disabledOf(page, ["nav-dashboard", "nav-students", "nav-books", "nav-reports"]), [false, false, false, false]);
  assert.equal(await page.locator(".admin-action").first().isHidden(), true);
  assert.equal((await harness.call("get_admin_session_status")).ok.active, false);

  await page.click("#admin-toggle");
  assert.equal(await page.evaluate(() => document.getElementById("admin-dialog").open), true);
  await page.fill("#admin-password", "yanlis-parola-1");
  await page.click("#admin-dialog button[type=submit]");
  await until(page, () => document.getElementById("admin-error").textContent === "Yönetici parolası yanlış.", undefined, { message: "login refusal" });
  assert.equal(await page.evaluate(() => document.getElementById("admin-dialog").open), true);
  assert.equal(await page.inputValue("#admin-password"), "");
  assert.equal(await roleLine(page), "Nöbetçi moduGünlük işlemler için hazır.");

  await page.fill("#admin-password", PASSWORD);
  await page.click("#admin-dialog button[type=submit]");
  await liveIs(page, "Yönetici girişi başarılı. Korunan işlemler açıldı.");
  assert.equal(await page.evaluate(() => document.getElementById("admin-dialog").open), false);
  assert.equal(await page.locator("#admin-error").textContent(), "");
  assert.match(await roleLine(page), /^Yönetici modu/);
  assert.deepEqual(await disabledOf(page, ADMIN_ONLY), [false, false, false, false]);
});

test("the session warns at five minutes left and ends in duty mode, driven by the clocks", async () => {
  const { page, harness } = await setUp({ clockControl: true }, { clock: true, viewport: WINDOW_SIZE });
  // The page clock is paused: its short timers (announcements, focus) run when the test moves it.
  await until(page, () => document.getElementById("first-run-dialog").open, undefined, { message: "first-run dialog" });
  await completeFirstRun(page);
  await page.clock.runFor(100);
  const pollsAnswered = () =>
    page.evaluate(() => window.__sorvekNative.log.filter((e) => e.name === "get_admin_session_status").length);
  // One minute of the page: the poll goes out; the test waits (in real time) for every answer.
  const nextPoll = async () => {
    const sent = await pollsAnswered();
    await page.clock.runFor(60000);
    await until(page, (n) => window.__sorvekNative.log.filter((e) => e.name === "get_admin_session_status").length > n, sent);
    await until(page, () => window.__sorvekNative.answered === window.__sorvekNative.log.filter((e) => e.service === "cmd").length);
    await page.clock.runFor(100);
  };

  // 26 minutes of inactivity on the back end: the next poll warns and shows the minutes left.
  await harness.advanceClock(1560);
  await nextPoll();
  await alertIs(page, "Yönetici oturumunun kapanmasına yaklaşık 4 dakika kaldı. Yetkili bir işlem yaptığınızda süre yenilenir.");
  assert.equal(await roleLine(page), "Yönetici moduKorunan işlemler açık. Hareketsizlik süresi: 4 dakika.");

  // The warning is given once; the next poll, still under the limit, stays quiet.
  await page.evaluate(() => (document.getElementById("alert-status").textContent = "-"));
  await nextPoll();
  assert.equal(await page.locator("#alert-status").textContent(), "-");

  // Past 30 minutes the back end has ended the session: the page returns to duty mode.
  await harness.advanceClock(300);
  await nextPoll();
  await until(page, () => document.getElementById("admin-toggle").textContent === "Yönetici Girişi", undefined, { message: "duty mode" });
  await until(page, () => window.__sorvekNative.answered === window.__sorvekNative.log.filter((e) => e.service === "cmd").length);
  await page.clock.runFor(100);
  await alertIs(page, "Yönetici oturumu 30 dakikalık hareketsizlik nedeniyle kapatıldı.");
  assert.equal(await roleLine(page), "Nöbetçi moduGünlük işlemler için hazır.");
  assert.deepEqual(await disabledOf(page, ADMIN_ONLY), [true, true, true, true]);
  assert.equal(await page.evaluate(() => document.activeElement.id), "admin-toggle");
  assert.equal(await page.locator("#dashboard-view").isVisible(), true);
  // The librarian who comes back to the screen reads why the mode changed.
  await shownOnScreen(page, "#dashboard-status", "Yönetici oturumu 30 dakikalık hareketsizlik nedeniyle kapatıldı.");
});

test("a school name holding markup is shown as text wherever the frame shows it", async () => {
  const { page, browser, harness } = await setUp();
  await startedUp(page);
  await completeFirstRun(page);
  const settings = await harness.call("get_program_settings");
  assert.ok(settings.ok, JSON.stringify(settings));
  const saved = await harness.call("save_program_settings", { input: { ...settings.ok, schoolName: XSS } });
  assert.ok(saved.ok, JSON.stringify(saved));

  const { page: fresh, errors } = await openPage(browser, harness);
  const dialogs = [];
  fresh.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss();
  });
  await until(fresh, (name) => document.getElementById("app-school-title").textContent === name, XSS, { message: "school title" });
  await liveIs(fresh, `${XSS} otomatik bulundu. Salt okunur önizleme hazır.`);
  assert.equal(await fresh.title(), `${XSS} · Sorvek Zozeduduv`);
  await fresh.click("#nav-settings");
  assert.equal(await fresh.locator("#school-name").textContent(), XSS);
  // The page's own images (the book cover preview) stay; none came from the school name.
  assert.equal(await fresh.locator("img[onerror], img[src='x']").count(), 0);
  assert.deepEqual(dialogs, []);
  assert.deepEqual(errors, []);
});
