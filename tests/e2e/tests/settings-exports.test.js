// The settings view's sensitive parts against the real back end: the plaintext export and the
// migration package with their page refusals, save dialogs and cleared passwords, the key move's
// page refusal, and the password change that ends on the dashboard in duty mode.
import assert from "node:assert/strict";
import { existsSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { WINDOW_SIZE, launchBrowser, nativeLog, onScreen, openPage, shownOnScreen, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { ADMIN_PASSWORD, addBook, createLibrary } from "../lib/library-data.js";

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-10-05" });
  await createLibrary(harness);
  await addBook(harness, { bookId: "SOR0001", title: "Çalıkuşu" });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const textIs = (page, id, expected) =>
  until(page, ([i, t]) => document.getElementById(i).textContent === t, [id, expected], { message: `${id}: ${expected}` });
const focusIs = (page, id) => until(page, (i) => document.activeElement && document.activeElement.id === i, id, { message: `focus on ${id}` });

async function logOf(page, service, name) {
  return (await nativeLog(page)).filter((entry) => entry.service === service && (!name || entry.name === name));
}

async function openDataTab(answers = {}, viewport = undefined) {
  const opened = await openPage(browser, harness, { answers, viewport });
  const { page } = opened;
  await until(page, () => !document.getElementById("nav-settings").disabled, undefined, { message: "administrator with a database" });
  await page.click("#nav-settings");
  await textIs(page, "settings-state", "Ayarlar hazır");
  await page.click("#settings-tab-data");
  return opened;
}

const setSaveAnswer = (page, answer) =>
  page.evaluate((value) => {
    window.__sorvekAnswers["dialog.save"] = value;
  }, answer);

test("the plaintext export asks for the password and the consent, offers a name, and clears the password after each answer", async () => {
  const { page, errors, context } = await openDataTab();
  // The page's own refusal: nothing sent, the password field focused.
  await page.click("#export-plaintext");
  await textIs(page, "plaintext-status", "Yönetici parolasını girin ve hassas veri uyarısını onaylayın.");
  await focusIs(page, "plaintext-password");
  await page.fill("#plaintext-password", ADMIN_PASSWORD);
  await page.click("#export-plaintext");
  await textIs(page, "alert-status", "Yönetici parolasını girin ve hassas veri uyarısını onaylayın.");
  assert.equal(await page.inputValue("#plaintext-password"), ADMIN_PASSWORD, "a page refusal keeps the password");

  // A cancelled save dialog sends nothing.
  await page.check("#plaintext-confirmation");
  await page.click("#export-plaintext");
  await textIs(page, "plaintext-status", "Düz metin dışa aktarımı iptal edildi.");
  const [dialog] = await logOf(page, "dialog.save");
  assert.equal(dialog.args.title, "Düz Metin Veritabanını Kaydet");
  assert.match(dialog.args.defaultPath, /^sorvek_duz_metin_\d{12}\.db$/);
  assert.deepEqual(dialog.args.filters, [{ name: "SQLite Veritabanı", extensions: ["db"] }]);
  assert.deepEqual(await logOf(page, "cmd", "export_plaintext_database"), []);

  // A wrong password is refused by the back end and cleared.
  const destination = join(harness.root, "duz'metin.db");
  await setSaveAnswer(page, destination);
  await page.fill("#plaintext-password", "yanlis-parola-1");
  await page.click("#export-plaintext");
  await textIs(page, "plaintext-status", "Düz metin dışa aktarımı tamamlanamadı: Yönetici parolası yanlış.");
  assert.equal(await page.inputValue("#plaintext-password"), "");
  await focusIs(page, "plaintext-password");
  assert.equal(existsSync(destination), false);

  await page.fill("#plaintext-password", ADMIN_PASSWORD);
  await page.click("#export-plaintext");
  await textIs(
    page,
    "plaintext-status",
    `Düz metin veritabanı oluşturuldu ve doğrulandı: ${destination}. Bu hassas dosyayı aktarım tamamlanınca silin.`,
  );
  assert.equal(await page.inputValue("#plaintext-password"), "");
  assert.equal(await page.isChecked("#plaintext-confirmation"), false);
  assert.equal(statSync(destination).mode & 0o777, 0o600);
  const sent = await logOf(page, "cmd", "export_plaintext_database");
  assert.deepEqual(sent.at(-1).args, { destination, password: ADMIN_PASSWORD, confirmed: true });
  assert.deepEqual(errors, []);
  await context.close();
});

test("the migration package fills its form from the summary, names the package by the code, and remembers the form", async () => {
  const { page, errors, context } = await openDataTab();
  await textIs(page, "cloud-migration-summary", "Paket özeti: 1 kitap, 0 aktif öğrenci, 0 aktif ödünç, 0 geciken kitap, 0 aktif rezervasyon.");
  assert.equal(await page.inputValue("#migration-school-name"), "");

  await page.fill("#migration-school-name", "  ");
  await page.click("#create-migration-package");
  await textIs(page, "migration-status", "Okul adı, kurum kodu ve yetkili ad soyad zorunludur.");
  await focusIs(page, "migration-school-name");

  await page.fill("#migration-school-name", " Atatürk Lisesi ");
  await page.fill("#migration-institution-code", "12/34 ab");
  await page.fill("#migration-authorized-person", "Ayşe Yılmaz");
  await page.fill("#migration-password", ADMIN_PASSWORD);
  await page.check("#migration-institutional-approval");
  await page.click("#create-migration-package");
  await textIs(page, "migration-status", "Yönetici parolasını girin ve iki kurumsal onayı da işaretleyin.");
  await focusIs(page, "migration-password");
  assert.equal(await page.inputValue("#migration-password"), ADMIN_PASSWORD);

  await page.check("#migration-delivery-acknowledgement");
  await page.click("#create-migration-package");
  await textIs(page, "migration-status", "Bulut göç paketi oluşturma işlemi iptal edildi.");
  await page.fill("#migration-institution-code", "///");
  await page.click("#create-migration-package");
  await until(page, () => window.__sorvekNative.log.filter((e) => e.service === "dialog.save").length === 2);
  const dialogs = await logOf(page, "dialog.save");
  assert.match(dialogs[0].args.defaultPath, /^sorvek_cloud_goc_12_34_ab_\d{12}\.zip$/);
  assert.match(dialogs[1].args.defaultPath, /^sorvek_cloud_goc_okul_\d{12}\.zip$/);
  assert.equal(dialogs[0].args.title, "Bulut Göç Paketini Kaydet");
  assert.deepEqual(dialogs[0].args.filters, [{ name: "ZIP Paketi", extensions: ["zip"] }]);
  assert.deepEqual(await logOf(page, "cmd", "create_cloud_migration_package"), []);

  const destination = join(harness.root, "paket.zip");
  await setSaveAnswer(page, destination);
  await page.fill("#migration-institution-code", "12/34 ab");
  await page.fill("#migration-password", "yanlis-parola-1");
  await page.click("#create-migration-package");
  await textIs(page, "migration-status", "Bulut göç paketi hazırlanamadı: Yönetici parolası yanlış.");
  assert.equal(await page.inputValue("#migration-password"), "");
  await focusIs(page, "migration-password");

  await page.fill("#migration-password", ADMIN_PASSWORD);
  await page.click("#create-migration-package");
  await textIs(
    page,
    "migration-status",
    `Bulut göç hazırlık paketi oluşturuldu: ${destination}. Paketi doğrudan yüklemeyin; Sorvek süper yöneticisine iletin.`,
  );
  assert.equal(await page.inputValue("#migration-password"), "");
  assert.equal(await page.isChecked("#migration-institutional-approval"), false);
  assert.equal(await page.isChecked("#migration-delivery-acknowledgement"), false);
  const [sent] = await logOf(page, "cmd", "create_cloud_migration_package");
  assert.deepEqual(sent.args.input, {
    schoolName: " Atatürk Lisesi ",
    institutionCode: "12/34 ab",
    authorizedPerson: "Ayşe Yılmaz",
    authorizedEmail: "",
    note: "",
  });
  assert.equal(existsSync(destination), true);

  // Entering the view again shows the remembered, trimmed texts.
  await page.click("#nav-dashboard");
  await page.click("#nav-settings");
  await until(page, () => document.getElementById("migration-school-name").value === "Atatürk Lisesi", undefined, {
    message: "remembered school name",
  });
  assert.equal(await page.inputValue("#migration-institution-code"), "12/34 ab");
  assert.deepEqual(errors, []);
  await context.close();
});

test("the key move is disabled with the vault active, and two different texts are refused by the page", async () => {
  const { page, errors, context } = await openDataTab();
  await page.click("#settings-tab-security");
  assert.equal(await page.isDisabled("#upgrade-database-security"), true);
  assert.equal(await page.textContent("#upgrade-database-security"), "Güvenli Anahtar Kasası Etkin");
  // Were the button enabled, the page would still refuse before asking anything.
  await page.evaluate(() => {
    document.getElementById("upgrade-database-security").disabled = false;
  });
  await page.fill("#security-current-password", ADMIN_PASSWORD);
  await page.fill("#security-password-confirmation", "baska-bir-parola");
  await page.click("#upgrade-database-security");
  await textIs(page, "database-security-status", "Yönetici parolaları eşleşmiyor.");
  await focusIs(page, "security-password-confirmation");
  assert.deepEqual(await logOf(page, "dialog.confirm"), []);
  assert.deepEqual(await logOf(page, "cmd", "upgrade_database_security"), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a password change ends on the dashboard in duty mode", async () => {
  const { page, errors, context } = await openDataTab({}, WINDOW_SIZE);
  await page.click("#settings-tab-security");
  await page.fill("#current-admin-password", ADMIN_PASSWORD);
  await page.fill("#new-admin-password", "kisa");
  await page.fill("#confirm-admin-password", "kisa");
  await page.click("#change-admin-password");
  await textIs(page, "alert-status", "Parola alanlarını eksiksiz doldurun.");
  await textIs(page, "password-operation-status", "Parola alanlarını eksiksiz doldurun.");
  assert.deepEqual(await logOf(page, "cmd", "change_admin_password"), []);

  const replacement = "yeni-kutuphane-2027";
  await page.fill("#current-admin-password", "yanlis-parola-1");
  await page.fill("#new-admin-password", replacement);
  await page.fill("#confirm-admin-password", replacement);
  await page.click("#change-admin-password");
  await until(page, () => document.getElementById("password-operation-status").textContent.startsWith("Parola değiştirilemedi: "));
  assert.equal(await page.inputValue("#current-admin-password"), "");
  assert.equal(await page.inputValue("#new-admin-password"), replacement);
  await focusIs(page, "current-admin-password");
  assert.equal(await onScreen(page, "#password-operation-status"), true);

  await page.fill("#current-admin-password", ADMIN_PASSWORD);
  await page.click("#change-admin-password");
  await textIs(page, "live-status", "Yönetici parolası değiştirildi. Güvenlik için yönetici oturumu kapatıldı.");
  await focusIs(page, "admin-toggle");
  // The dashboard says why the mode changed.
  await shownOnScreen(page, "#dashboard-status", "Yönetici parolası değiştirildi. Güvenlik için yönetici oturumu kapatıldı.");
  assert.equal(await page.isVisible("#dashboard-view"), true);
  assert.equal(await page.isHidden("#settings-view"), true);
  assert.equal(await page.textContent("#admin-toggle"), "Yönetici Girişi");
  assert.equal(await page.inputValue("#new-admin-password"), "");
  assert.equal((await harness.call("get_admin_session_status")).ok.active, false);
  assert.deepEqual(errors, []);
  await context.close();
});
