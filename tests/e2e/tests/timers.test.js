// The page's two timers driven by the page clock: the silent update check 3 s after start, and
// the session poll that stays quiet outside administrator mode.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, nativeLog, openPage, startedUp, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";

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

const services = async (page, service) => (await nativeLog(page)).filter((entry) => entry.service === service);

const OFFER = {
  rid: 7,
  currentVersion: "2.1.2",
  version: "2.1.3",
  date: "2026-12-01",
  body: "  Yeni raporlar <b>kalın</b>\n",
};

test("an update found by the silent check opens the dialog with its notes as text", async () => {
  const { context, page } = await openPage(browser, harness, { clock: true, answers: { "updater.check": OFFER } });
  await startedUp(page);  // the first-run dialog opens first, as it does when the back end answers at once
  await page.clock.runFor(2900);
  assert.deepEqual(await services(page, "updater.check"), []);
  await page.clock.runFor(200);
  await until(page, () => document.getElementById("update-dialog").open, undefined, { message: "update dialog" });
  assert.equal(await page.locator("#update-operation-status").textContent(), "Sorvek Zozeduduv 2.1.3 sürümü hazır.");
  assert.equal(
    await page.locator("#update-dialog-description").textContent(),
    "Sorvek Zozeduduv 2.1.3 sürümü hazır. Kurulumdan önce veritabanınızın doğrulanmış güvenlik yedeği alınacaktır.",
  );
  assert.equal(await page.locator("#update-release-notes").textContent(), "Yeni raporlar <b>kalın</b>");
  assert.equal(await page.locator("#update-release-notes b").count(), 0);
  assert.equal(await page.locator("#update-install-status").textContent(), "Güncelleme kurulmak için onayınızı bekliyor.");

  // Installing needs the verified backup first; when it is refused nothing is downloaded.
  await page.click("#install-update");
  await until(page, () => document.getElementById("update-install-status").textContent.startsWith("Güncelleme kurulamadı: "));
  assert.deepEqual(await services(page, "updater.download_and_install"), []);
  assert.equal(await page.isEnabled("#install-update"), true);
  assert.equal(await page.isEnabled("#defer-update"), true);
  assert.equal(await page.locator("#update-progress").isHidden(), true);
  await context.close();
});

for (const [label, answer] of [
  ["no update", null],
  ["a failed check", { err: "Güncelleme sunucusuna ulaşılamadı." }],
]) {
  test(`the silent check stays silent on ${label}`, async () => {
    const { context, page } = await openPage(browser, harness, { clock: true, answers: { "updater.check": answer } });
    await page.clock.runFor(3100);
    await until(page, () => window.__sorvekNative.log.some((entry) => entry.service === "updater.check"));
    await page.clock.runFor(200);
    assert.equal(await page.evaluate(() => document.getElementById("update-dialog").open), false);
    assert.equal(await page.locator("#update-operation-status").textContent(), "Güncelleme henüz denetlenmedi.");
    assert.ok(!(await page.locator("#alert-status").textContent()).includes("Güncelleme"));
    assert.ok(!(await page.locator("#live-status").textContent()).includes("Güncelleme"));
    await context.close();
  });
}

test("outside administrator mode the session poll sends nothing", async () => {
  const { context, page } = await openPage(browser, harness, { clock: true });
  await page.clock.runFor(3 * 60000 + 100);
  const polls = (await nativeLog(page)).filter((entry) => entry.name === "get_admin_session_status");
  assert.deepEqual(polls, []);
  await context.close();
});
