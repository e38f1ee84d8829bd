// The page frame in a real browser against the real back end: theme, navigation before a
// database, the content-security policy, a missing element, and the failed-close event.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launchBrowser, nativeLog, openPage, startedUp, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";

const XSS = "<img src=x onerror=alert(1)>";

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

describe("theme", () => {
  // The select is driven by script: a first-run dialog may hold the rest of the page inert.
  const choose = (page, value) =>
    page.evaluate((choice) => {
      const select = document.getElementById("theme-select");
      select.value = choice;
      select.dispatchEvent(new Event("change", { bubbles: true }));
    }, value);

  test("a chosen theme is kept in local storage across reloads", async () => {
    const { context, page } = await openPage(browser, harness);
    await choose(page, "dark");
    await until(page, () => document.getElementById("live-status").textContent === "Koyu tema etkinleştirildi.");
    await page.reload();
    assert.equal(await page.evaluate(() => localStorage.getItem("sorvekDesktopTheme")), "dark");
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
    assert.equal(await page.inputValue("#theme-select"), "dark");
    await context.close();
  });

  const cases = [
    { stored: "light", scheme: "dark", effective: "light", select: "light" },
    { stored: "dark", scheme: "light", effective: "dark", select: "dark" },
    { stored: "system", scheme: "dark", effective: "dark", select: "system" },
    { stored: "purple", scheme: "dark", effective: "dark", select: "system" },
    { stored: null, scheme: "light", effective: "light", select: "system" },
  ];
  for (const { stored, scheme, effective, select } of cases) {
    test(`stored ${stored} with a ${scheme} system gives ${effective}`, async () => {
      const { context, page } = await openPage(browser, harness, { colorScheme: scheme });
      await page.evaluate((value) => {
        if (value === null) localStorage.removeItem("sorvekDesktopTheme");
        else localStorage.setItem("sorvekDesktopTheme", value);
      }, stored);
      await page.reload();
      assert.equal(await page.getAttribute("html", "data-theme"), effective);
      assert.equal(await page.inputValue("#theme-select"), select);
      await context.close();
    });
  }
});

test("before any database only the dashboard entry is usable", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  const entries = await page.$$eval(".sidebar button", (buttons) =>
    buttons.map((b) => ({ id: b.id, disabled: b.disabled, aria: b.getAttribute("aria-disabled"), current: b.getAttribute("aria-current") })),
  );
  assert.equal(entries.length, 10);
  assert.deepEqual(entries[0], { id: "nav-dashboard", disabled: false, aria: entries[0].aria, current: "page" });
  for (const entry of entries.slice(1)) {
    assert.equal(entry.disabled, true, entry.id);
    assert.equal(entry.aria, "true", entry.id);
  }
  assert.equal(await page.getAttribute("#nav-books", "aria-label"), "Demirbaş Kitaplar, önce veritabanını açın");
  assert.equal(await page.locator("#role-summary").textContent(), "Nöbetçi moduGünlük işlemler için hazır.");
  for (const view of ["#students-view", "#books-view", "#settings-view", "#whatsapp-view", "#inventory-view"]) {
    assert.equal(await page.locator(view).isHidden(), true, view);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test("a document without a required element stops the script before any listener", async () => {
  const { context, page } = await openPage(browser, harness);
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.route("**/", async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replace('id="admin-toggle"', 'id="admin-toggle-gone"');
    await route.fulfill({ response, body });
  });
  await page.reload();
  await until(page, () => true);
  assert.ok(errors.some((message) => message.includes("Sorvek arayüz denetimi bulunamadı: #admin-toggle")), errors.join("\n"));
  assert.deepEqual(await nativeLog(page), [], "no command was sent");
  await context.close();
});

test("the page's policy lets data: images in and keeps network images out", async () => {
  const { context, page } = await openPage(browser, harness);
  const results = await page.evaluate(async () => {
    const violations = [];
    document.addEventListener("securitypolicyviolation", (event) => violations.push(event.effectiveDirective));
    const load = (src) =>
      new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve("loaded");
        image.onerror = () => resolve("failed");
        image.src = src;
      });
    const pixel = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==";
    const data = await load(pixel);
    // Another origin of this very harness: only the policy can stop it.
    const network = await load(location.href.replace("127.0.0.1", "localhost") + "favicon.png");
    await new Promise((resolve) => setTimeout(resolve, 50));
    return { data, network, violations };
  });
  assert.deepEqual(results, { data: "loaded", network: "failed", violations: ["img-src"] });
  await context.close();
});

test("a failed closing backup is shown as text and in the native message box", async () => {
  const { context, page } = await openPage(browser, harness);
  await startedUp(page);  // its own announcement would otherwise overwrite ours
  const sentence = `Yedek klasörüne yazılamadı: ${XSS}`;
  // The same script the window evaluates: a CustomEvent whose detail is the JSON-encoded sentence.
  await page.evaluate((detail) => window.dispatchEvent(new CustomEvent("shutdown-backup-failed", { detail })), sentence);
  const expected = `Program kapatılamadı: ${sentence}`;
  await until(page, (text) => document.getElementById("alert-status").textContent === text, expected);
  assert.equal(await page.locator("#alert-status img").count(), 0);
  const boxes = (await nativeLog(page)).filter((entry) => entry.service === "dialog.message");
  assert.equal(boxes.length, 1);
  assert.equal(boxes[0].args.message, expected);
  await context.close();
});
