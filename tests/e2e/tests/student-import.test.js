// The student half of the import centre against the real back end: class lists chosen through
// the scripted file dialog, previewed, applied after a confirmation; the scope-change rule; the
// graduation phrase; hostile names and file names shown as text.
import assert from "node:assert/strict";
import { mkdtemp, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, nativeLog, openPage, until } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { addStudent, command, createLibrary } from "../lib/library-data.js";

const HOSTILE = "<img src=x onerror=\"window.__xss=1\">";

let browser;
let harness;
let folder;

before(async () => {
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-10-05" });
  await createLibrary(harness);
  await addStudent(harness, { schoolNumber: "101", firstName: "Ali", lastName: "Kaya", className: "9-A", schoolUnit: "Lise" });
  folder = await mkdtemp(join(tmpdir(), "sorvek-class-lists-"));
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const live = (page, expected) => until(page, (t) => document.getElementById("live-status").textContent === t, expected, { message: expected });
const alert = (page, expected) => until(page, (t) => document.getElementById("alert-status").textContent === t, expected, { message: expected });

async function openImportView(page) {
  await until(page, () => !document.getElementById("nav-student-import").disabled, undefined, { message: "admin view" });
  await page.click("#nav-student-import");
  await until(page, () => !document.getElementById("bulk-import-view").hidden);
}

function setAnswer(page, service, value) {
  return page.evaluate(([s, v]) => {
    window.__sorvekAnswers = { ...(window.__sorvekAnswers || {}), [s]: v };
  }, [service, value]);
}

async function calls(page, name) {
  return (await nativeLog(page)).filter((entry) => entry.name === name || entry.service === name);
}

test("a class list is previewed, a scope change hides it, no sends nothing, yes applies it", async () => {
  const list = join(folder, `${HOSTILE}.csv`);
  await writeFile(list, `Okul No;Ad;Soyad;Sınıf\n101;Ali;Kaya;10-A\n102;${HOSTILE};Su;10-A\n103;Ece;Er;10-B\n`);
  const { context, page, errors } = await openPage(browser, harness, { answers: { "dialog.open": list } });
  await openImportView(page);

  await page.click("#preview-student-excel");
  await until(page, () => document.getElementById("student-import-state").textContent === "Uygulamaya hazır");
  const opened = (await calls(page, "dialog.open"))[0].args;
  assert.deepEqual(opened, {
    title: "Öğrenci Excel dosyasını seçin",
    multiple: false,
    directory: false,
    filters: [{ name: "Excel", extensions: ["xlsx", "xls", "xlsb", "ods", "csv"] }],
  });
  const sent = (await calls(page, "preview_student_import"))[0].args;
  assert.deepEqual(sent, { paths: [list], fileType: "excel", scopeClass: null, fullRoster: false });
  const facts = await page.$$eval("#student-import-preview dd", (nodes) => nodes.map((n) => n.textContent));
  assert.deepEqual(facts, ["3", "2", "1", "0", "0"]);
  const messages = await page.$$eval("#student-import-messages p", (nodes) => nodes.map((n) => n.textContent));
  assert.deepEqual(messages, [
    "Kısmi liste: listede bulunmayan öğrenciler arşivlenmez.",
    `${HOSTILE}.csv: 3 öğrenci; birimler Lise.`,
    "Önizlemede engelleyici hata veya uyarı bulunmadı.",
  ]);
  await live(page, "Önizleme tamamlandı. Toplam 3 öğrenci; 2 yeni, 1 güncellenecek, 0 arşiv adayı, 0 korunacak. 0 engelleyici hata.");
  assert.equal(await page.locator("#bulk-import-view img").count(), 0);

  // A scope change forgets the preview.
  await page.fill("#student-import-class", "10-a");
  assert.equal(await page.isHidden("#student-import-preview"), true);
  assert.equal(await page.isDisabled("#apply-student-import"), true);
  assert.equal(await page.textContent("#student-import-state"), "Kapsam değişti; yeniden önizleyin");

  await page.click("#preview-student-excel");
  await until(page, () => !document.getElementById("apply-student-import").disabled);
  assert.equal((await calls(page, "preview_student_import"))[1].args.scopeClass, "10-a");

  // "No" sends nothing.
  await setAnswer(page, "dialog.confirm", false);
  await page.click("#apply-student-import");
  await live(page, "Öğrenci aktarımı iptal edildi.");
  assert.equal((await calls(page, "apply_student_import")).length, 0);
  const question = (await calls(page, "dialog.confirm")).at(-1).args.message;
  assert.equal(question, "1 yeni kayıt, 1 güncelleme ve 0 arşiv işlemi uygulansın mı?");

  await setAnswer(page, "dialog.confirm", true);
  await page.click("#apply-student-import");
  await live(page, "Öğrenci aktarımı tamamlandı. 1 yeni kayıt, 1 güncelleme, 0 arşiv.");
  assert.equal(await page.textContent("#student-import-state"), "Tamamlandı");
  await until(page, () => document.activeElement.id === "preview-student-excel");
  const found = await command(harness, "search_students", { query: "" });
  assert.ok(found.some((s) => s.firstName === HOSTILE.replace(/i/g, "İ").toUpperCase()));
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(errors, []);
  await context.close();
});

test("three PDFs go in one preview; an unreadable set stops the import", async () => {
  const pdfs = ["a.pdf", "b.pdf", "c.pdf"].map((name) => join(folder, name));
  const { context, page, errors } = await openPage(browser, harness, { answers: { "dialog.open": pdfs } });
  await openImportView(page);
  await page.selectOption("#student-import-full-roster", "full");
  await page.click("#preview-student-pdf");
  await until(page, () => document.getElementById("student-import-state").textContent === "İşlem durduruldu");
  const opened = (await calls(page, "dialog.open"))[0].args;
  assert.equal(opened.multiple, true);
  assert.deepEqual(opened.filters, [{ name: "E-Okul PDF", extensions: ["pdf"] }]);
  assert.deepEqual((await calls(page, "preview_student_import"))[0].args, { paths: pdfs, fileType: "pdf", scopeClass: null, fullRoster: true });
  assert.equal(await page.isDisabled("#apply-student-import"), true);
  const first = await page.textContent("#student-import-messages p");
  assert.equal(first, "Tam liste: kapsamda bulunmayan öğrenciler arşiv adayıdır.");
  assert.deepEqual(errors, []);
  await context.close();
});

test("graduation asks for the Turkish upper-case phrase and refuses another", async () => {
  await addStudent(harness, { schoolNumber: "201", firstName: "Mezun", lastName: "Olacak", className: "10/A (AL)", schoolUnit: "Lise" });
  const { context, page, errors } = await openPage(browser, harness);
  await openImportView(page);
  await page.fill("#graduation-class", "10/a (al)");
  await page.click("#graduate-class");
  await until(page, () => document.getElementById("graduation-dialog").open);
  assert.equal(
    await page.textContent("#graduation-dialog-description"),
    "10/A (AL) sınıfındaki aktif öğrenciler arşivlenecek. Devam etmek için “10/A (AL) SINIFINI MEZUN ET” yazın.",
  );
  await until(page, () => document.activeElement.id === "cancel-graduation");
  await page.fill("#graduation-confirmation", "10/a (al) sınıfını mezun et");
  await page.click("#confirm-graduation");
  await alert(page, "Onay ifadesi eşleşmiyor. Şunu yazın: 10/A (AL) SINIFINI MEZUN ET");
  assert.equal((await calls(page, "graduate_students")).length, 0);
  await page.fill("#graduation-confirmation", " 10/A (AL) SINIFINI MEZUN ET ");
  await page.click("#confirm-graduation");
  await until(page, () => !document.getElementById("graduation-dialog").open);
  assert.deepEqual((await calls(page, "graduate_students"))[0].args, {
    targetClass: "10/A (AL)",
    confirmation: " 10/A (AL) SINIFINI MEZUN ET ",
  });
  await live(page, "Mezuniyet tamamlandı. 1 öğrenci arşivlendi, 0 öğrenci aktif ödünç nedeniyle korundu.");
  assert.equal(await page.inputValue("#graduation-class"), "");

  await page.click("#graduate-school");
  await until(page, () => document.activeElement.id === "cancel-graduation");
  await page.keyboard.press("Escape");
  await live(page, "Mezuniyet işlemi güvenli biçimde iptal edildi.");
  await until(page, () => document.activeElement.id === "graduate-school");
  assert.deepEqual(errors, []);
  await context.close();
});
