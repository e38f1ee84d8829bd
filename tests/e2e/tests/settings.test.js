// The settings view against the real back end: the defaults of a new database, the page's own
// refusals that send nothing, the number fields' Turkish messages, the back end's normalising and
// refusing of a save, the status and focus around a save, discarding, the tabs, and the backup and
// maintenance buttons with their question.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { focusOn, launchBrowser, nativeLog, openPage, until, watchFocus } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { createLibrary } from "../lib/library-data.js";

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-10-05" });
  await createLibrary(harness);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const textIs = (page, id, expected) =>
  until(page, ([i, t]) => document.getElementById(i).textContent === t, [id, expected], { message: `${id}: ${expected}` });

async function commands(page, name) {
  return (await nativeLog(page)).filter((entry) => entry.service === "cmd" && entry.name === name);
}

async function openSettings(options = {}, on = browser) {
  const opened = await openPage(on, harness, options);
  const { page } = opened;
  await until(page, () => !document.getElementById("nav-settings").disabled, undefined, { message: "administrator with a database" });
  await page.click("#nav-settings");
  await textIs(page, "settings-state", "Ayarlar hazır");
  return opened;
}

// What the form's fields hold.
function page_eval_fields() {
  const ids = [
    "setting-school-name", "setting-loan-days", "setting-extension-limit", "setting-active-book-limit",
    "setting-inventory-prefix", "setting-backup-directory", "setting-google-api-key", "setting-xp",
    "setting-bronze", "setting-silver", "setting-gold", "setting-diamond", "setting-penalty-scenario",
    "setting-penalty-tolerance", "setting-daily-penalty", "setting-holidays",
  ];
  const boxes = ["setting-pin-notifications", "setting-penalty-enabled", "setting-include-weekends"];
  return {
    values: Object.fromEntries(ids.map((id) => [id, document.getElementById(id).value])),
    boxes: boxes.map((id) => document.getElementById(id).checked),
  };
}

test("a new database's settings are shown, in the general tab, with the form's toolbar", async () => {
  const { page, errors } = await openSettings();
  assert.equal(await page.getAttribute("#settings-state", "class"), "status-badge success");
  assert.deepEqual(await page.evaluate(page_eval_fields), {
    values: {
      "setting-school-name": "",
      "setting-loan-days": "15",
      "setting-extension-limit": "1",
      "setting-active-book-limit": "2",
      "setting-inventory-prefix": "SOR",
      "setting-backup-directory": "yedekler",
      "setting-google-api-key": "",
      "setting-xp": "50",
      "setting-bronze": "3",
      "setting-silver": "10",
      "setting-gold": "25",
      "setting-diamond": "50",
      "setting-penalty-scenario": "Para",
      "setting-penalty-tolerance": "0",
      "setting-daily-penalty": "1",
      "setting-holidays": "",
    },
    boxes: [false, false, false],
  });
  assert.equal(await page.evaluate(() => document.activeElement.id), "settings-heading");
  assert.equal(await page.isVisible("#setting-loan-days"), true);
  assert.equal(await page.isVisible("#setting-xp"), false);
  // The arrow keys move along the tabs cyclically; the form shows only with its two tabs.
  await page.focus("#settings-tab-general");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.evaluate(() => document.activeElement.id), "settings-tab-security");
  assert.equal(await page.isVisible("#password-form"), true);
  assert.equal(await page.isVisible("#settings-form"), false);
  await page.keyboard.press("Home");
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => document.activeElement.id), "settings-tab-game");
  assert.deepEqual(
    await page.evaluate(() => ["general", "game", "update"].map((k) => document.getElementById(`settings-tab-${k}`).getAttribute("aria-selected"))),
    ["false", "true", "false"],
  );
  assert.equal(await page.isVisible("#setting-xp"), true);
  assert.equal(await page.isVisible("#save-settings"), true);
  await page.keyboard.press("End");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.evaluate(() => document.activeElement.id), "settings-tab-update");
  assert.equal(await page.isVisible("#check-for-update"), true);
  assert.equal(await page.isVisible("#settings-operation-status"), false);
  assert.deepEqual(errors, []);
});

test("fields the browser refuses send nothing and are announced", async () => {
  for (const [id, value] of [["#setting-loan-days", "91"], ["#setting-inventory-prefix", "S R"], ["#setting-loan-days", ""]]) {
    const { page, context } = await openSettings();
    await page.fill(id, value);
    await page.click("#save-settings");
    await textIs(page, "alert-status", "Ayarları kaydetmeden önce hatalı alanları düzeltin.");
    assert.deepEqual(await commands(page, "save_program_settings"), [], `${id} = ${value}`);
    await context.close();
  }
  // A refused field in the hidden tab is brought into view.
  const { page, context } = await openSettings();
  await page.click("#settings-tab-game");
  await page.fill("#setting-daily-penalty", "0.005");
  await page.click("#settings-tab-general");
  await page.click("#save-settings");
  await textIs(page, "alert-status", "Ayarları kaydetmeden önce hatalı alanları düzeltin.");
  assert.equal(await page.isVisible("#setting-daily-penalty"), true);
  assert.deepEqual(await commands(page, "save_program_settings"), []);
  await context.close();
});

test("number fields tell their limits in Turkish, whatever the browser's own language", async () => {
  // The browser's catalogue would answer in English here: the sentences must come from the page.
  const english = await launchBrowser(["--lang=en"]);
  try {
    const { page, errors } = await openSettings({}, english);
    const messageOf = (id, value) => page.fill(id, value).then(() => page.$eval(id, (field) => field.validationMessage));
    await page.click("#settings-tab-game");
    const cases = [
      ["#setting-daily-penalty", "101", "Değer en fazla 100 olmalıdır."],
      ["#setting-daily-penalty", "-1", "Değer en az 0 olmalıdır."],
      ["#setting-daily-penalty", "0.005", "Geçerli bir değer girin. En yakın geçerli değerler 0,00 ve 0,01."],
      ["#setting-daily-penalty", "100", ""],
      ["#setting-xp", "1001", "Değer en fazla 1000 olmalıdır."],
      ["#setting-xp", "7.5", "Değer tam sayı olmalıdır."],
      ["#setting-xp", "50", ""],
    ];
    for (const [id, value, expected] of cases) assert.equal(await messageOf(id, value), expected, `${id} = ${value}`);
    // Text the field cannot read as a number.
    await page.fill("#setting-xp", "");
    await page.type("#setting-xp", "1e");
    assert.equal(await page.$eval("#setting-xp", (field) => field.validationMessage), "Geçerli bir sayı girin.");

    // A value the page writes itself (discarding the changes) leaves no message behind: the save
    // that follows goes through.
    await page.fill("#setting-daily-penalty", "101");
    await page.click("#reload-settings");
    await textIs(page, "settings-operation-status", "Kaydedilmemiş değişiklikler geri alındı.");
    await page.click("#save-settings");
    await textIs(page, "settings-state", "Ayarlar güncel");

    // A number field made after start-up is served as well.
    await page.evaluate(() => {
      const field = Object.assign(document.createElement("input"), { type: "number", id: "later-field", max: "5" });
      document.getElementById("settings-form").append(field);
    });
    assert.equal(await messageOf("#later-field", "6"), "Değer en fazla 5 olmalıdır.");
    assert.deepEqual(errors, []);
  } finally {
    await english.close();
  }
});

test("a new save attempt clears the last result, and the focus stays in the form after a save", async () => {
  const { page, errors, context } = await openSettings();
  let focus = await watchFocus(page);
  await page.click("#save-settings");
  await textIs(page, "settings-state", "Ayarlar güncel");
  assert.match(await page.textContent("#settings-operation-status"), /^Program ayarları kaydedildi\./);
  await focus.placed("save-settings");

  // Held back by the browser's check: the last save's sentence gives way to the refusal.
  await page.fill("#setting-loan-days", "91");
  await page.click("#save-settings");
  await textIs(page, "alert-status", "Ayarları kaydetmeden önce hatalı alanları düzeltin.");
  assert.equal(await page.textContent("#settings-operation-status"), "Ayarları kaydetmeden önce hatalı alanları düzeltin.");

  // Refused by the back end: the focus stays on the button as well.
  await page.fill("#setting-loan-days", "15");
  await page.click("#settings-tab-game");
  await page.fill("#setting-silver", "2");
  focus = await watchFocus(page);
  await page.click("#save-settings");
  await textIs(page, "settings-state", "Kaydedilemedi");
  await focus.placed("save-settings");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a save comes back normalised, refreshes the frame, and a refused save keeps what was typed", async () => {
  const { page, errors, context } = await openSettings();
  await page.fill("#setting-school-name", "Atatürk Lisesi");
  await page.click("#settings-tab-game");
  await page.fill("#setting-holidays", "15/05/2026, 16.05.2026");
  await page.click("#save-settings");
  await textIs(page, "settings-state", "Ayarlar güncel");
  assert.match(await page.textContent("#settings-operation-status"), /^Program ayarları kaydedildi\. 0 aktif ödüncün teslim tarihi okul takvimine göre güncellendi\.$/);
  assert.equal(await page.inputValue("#setting-holidays"), "15.05.2026, 16.05.2026");
  await textIs(page, "app-school-title", "Atatürk Lisesi");
  const [sent] = await commands(page, "save_program_settings");
  assert.equal(sent.args.input.loanDays, 15);
  assert.equal(sent.args.input.dailyPenalty, 1);
  assert.equal(sent.args.input.penaltyEnabled, false);
  assert.equal(sent.args.input.holidays, "15/05/2026, 16.05.2026");

  await page.fill("#setting-silver", "2");
  await page.click("#save-settings");
  await textIs(page, "settings-state", "Kaydedilemedi");
  assert.equal(await page.getAttribute("#settings-state", "class"), "status-badge danger");
  assert.equal(
    await page.textContent("#settings-operation-status"),
    "Ayarlar kaydedilemedi: Etkin rozet eşikleri küçükten büyüğe ve birbirinden farklı olmalıdır.",
  );
  await textIs(page, "alert-status", "Ayarlar kaydedilemedi: Etkin rozet eşikleri küçükten büyüğe ve birbirinden farklı olmalıdır.");
  assert.equal(await page.inputValue("#setting-silver"), "2");
  assert.equal(await page.isEnabled("#save-settings"), true);

  // Discarding restores the last saved record without a command.
  const before = (await nativeLog(page)).length;
  await page.click("#reload-settings");
  await textIs(page, "settings-operation-status", "Kaydedilmemiş değişiklikler geri alındı.");
  assert.equal(await page.inputValue("#setting-silver"), "10");
  assert.equal(await page.inputValue("#setting-holidays"), "15.05.2026, 16.05.2026");
  assert.equal((await nativeLog(page)).length, before);
  assert.deepEqual(errors, []);
  await context.close();
});

test("the manual backup and the maintenance answer in the data tab; no to the question sends nothing", async () => {
  const { page, errors, context } = await openSettings({ answers: { "dialog.confirm": false } });
  await page.click("#settings-tab-data");
  assert.equal(await page.isVisible("#database-facts"), true);
  assert.equal(await page.textContent("#database-security-mode"), "Sistem anahtar kasası");

  await page.click("#maintain-database");
  await textIs(page, "maintenance-operation-status", "Veritabanı bakımı iptal edildi.");
  assert.deepEqual(await commands(page, "maintain_database"), []);
  const [question] = (await nativeLog(page)).filter((entry) => entry.service === "dialog.confirm");
  assert.equal(
    question.args.message,
    "Veritabanı sıkıştırılacak ve bütünlüğü doğrulanacaktır. İşlemden önce otomatik güvenlik yedeği alınır. Devam edilsin mi?",
  );

  await page.click("#create-manual-backup");
  await until(page, () => /^El ile güvenlik yedeği/.test(document.getElementById("maintenance-operation-status").textContent), undefined, {
    message: "backup message",
  });
  assert.equal(await page.isEnabled("#create-manual-backup"), true);
  // Disabled while it ran, the button has the focus back.
  await focusOn(page, "#create-manual-backup");

  await page.evaluate(() => {
    window.__sorvekAnswers["dialog.confirm"] = true;
  });
  await page.click("#maintain-database");
  await until(
    page,
    () => /^Veritabanı bakımı tamamlandı\. Kazanılan alan: /.test(document.getElementById("maintenance-operation-status").textContent),
    undefined,
    { message: "maintenance message", timeout: 30000 },
  );
  assert.equal((await commands(page, "maintain_database")).length, 1);
  await focusOn(page, "#maintain-database");
  assert.deepEqual(errors, []);
  await context.close();
});
