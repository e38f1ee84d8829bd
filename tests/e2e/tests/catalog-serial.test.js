// The serial ISBN view against the real back end, with Open Library and Google Books played by
// sorvek-fake-web: the count, one look-up per distinct ISBN in a run, the shelf checks, the batch
// save keeping only the failed ISBNs, an all-failed preview, and the webcam taking EAN-13 labels
// on Chromium's fake camera.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, nativeLog, openPage, until } from "../lib/browser.js";
import { startFakeWeb } from "../lib/fake-web.js";
import { startHarness } from "../lib/harness.js";
import { command, createLibrary } from "../lib/library-data.js";

const require = createRequire(import.meta.url);
const eanModule = require("jsbarcode/bin/barcodes/EAN_UPC/EAN13");
const EAN13 = eanModule.default || eanModule;

const FOUND = "9789750719387";
const MISSING_A = "9780000000019";
const MISSING_B = "9791000000022";
const FOREIGN = "9771234567898"; // a valid EAN-13 that is no ISBN

let browser;
let harness;
let web;
let folder;

// Frames of 640x480 (4:2:0): `seconds` of an EAN-13 label, or of white when `digits` is empty.
function frames(digits, seconds, fps) {
  const width = 640;
  const height = 480;
  const luma = Buffer.alloc(width * height, 235);
  if (digits) {
    const modules = new EAN13(digits, { flat: true }).encode().data;
    const moduleWidth = 4;
    const left = Math.floor((width - modules.length * moduleWidth) / 2);
    for (let y = 140; y < 340; y += 1) {
      for (let m = 0; m < modules.length; m += 1) {
        if (modules[m] === "1") luma.fill(16, y * width + left + m * moduleWidth, y * width + left + (m + 1) * moduleWidth);
      }
    }
  }
  const chroma = Buffer.alloc((width / 2) * (height / 2), 128);
  const frame = Buffer.concat([Buffer.from("FRAME\n"), luma, chroma, chroma]);
  return Array(seconds * fps).fill(frame);
}

before(async () => {
  folder = await mkdtemp(join(tmpdir(), "sorvek-e2e-serial-"));
  // The book for 3 s, nothing for 2 s, a non-ISBN EAN-13 for 2 s; Chromium loops the file.
  const fps = 5;
  const video = join(folder, "isbn.y4m");
  await writeFile(
    video,
    Buffer.concat([
      Buffer.from(`YUV4MPEG2 W640 H480 F${fps}:1 Ip A1:1 C420jpeg\n`),
      ...frames(FOUND, 3, fps),
      ...frames("", 2, fps),
      ...frames(FOREIGN, 2, fps),
    ]),
  );
  web = await startFakeWeb([
    { path: "/api/books", query: { bibkeys: `ISBN:${FOUND}` }, body: JSON.stringify({ [`ISBN:${FOUND}`]: { title: "<b>Seri</b> Kitap", authors: [] } }) },
    { path: "/api/books", body: "{}" },
    { path: "/search.json", body: JSON.stringify({ numFound: 0, docs: [] }) },
    { path: "/books/v1/volumes", body: JSON.stringify({ totalItems: 0 }) },
  ]);
  browser = await launchBrowser([
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    `--use-file-for-fake-video-capture=${video}`,
  ]);
  harness = await startHarness({ today: "2026-10-05", extraArgs: web.harnessArgs });
  await createLibrary(harness);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  await web?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const alert = (page, expected) => until(page, (t) => document.getElementById("alert-status").textContent === t, expected, { message: expected });

async function openSerial(page) {
  await until(page, () => !document.getElementById("nav-serial").disabled, undefined, { message: "admin with a database" });
  await page.click("#nav-serial");
  await until(page, () => document.activeElement && document.activeElement.id === "serial-heading", undefined, { message: "the serial view" });
}

async function preview(page) {
  await page.click("#preview-series");
  await until(page, () => !document.getElementById("preview-series").disabled && document.getElementById("serial-preview").childElementCount > 0);
}

const calls = async (page, name) => (await nativeLog(page)).filter((e) => e.service === "cmd" && e.name === name).map((e) => e.args);

test("one ISBN twice is looked up once and saved twice; failed ISBNs stay in the list", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openSerial(page);
  await page.fill("#serial-isbns", `${FOUND} ${FOUND}\n${MISSING_A}\n\n  ${MISSING_B}  `);
  assert.equal(await page.textContent("#serial-isbn-count"), "Toplam 4 ISBN barkodu.");
  await preview(page);
  assert.deepEqual((await calls(page, "lookup_book_metadata")).map((a) => a.isbn), [FOUND, MISSING_A, MISSING_B]);
  assert.equal(await page.textContent("#serial-state"), "2 kitap hazır, 2 ISBN'nin künyesi getirilemedi");
  const lines = await page.$$eval("#serial-preview p", (ps) => ps.map((p) => p.textContent));
  assert.deepEqual(lines, [
    "1. <b>Seri</b> Kitap, yazarı belirtilmemiş. Kaynak: Open Library.",
    "2. <b>Seri</b> Kitap, yazarı belirtilmemiş. Kaynak: Open Library.",
    `3. ${MISSING_A}: Eser çevrimiçi kaynaklarda bulunamadı. Bilgileri elle girebilirsiniz.`,
    `4. ${MISSING_B}: Eser çevrimiçi kaynaklarda bulunamadı. Bilgileri elle girebilirsiniz.`,
  ]);
  assert.equal(await page.locator("#serial-preview b").count(), 0);
  assert.equal(await page.textContent("#save-serial-books"), "2 Kitabı Kaydet");

  // An empty shelf takes the focus and nothing is sent.
  await page.fill("#serial-shelf-0", "B-2");
  await page.click("#save-serial-books");
  await alert(page, "<b>Seri</b> Kitap için raf numarası zorunludur.");
  await until(page, () => document.activeElement.id === "serial-shelf-1");
  assert.equal((await calls(page, "save_serial_books")).length, 0);

  // An empty common shelf is refused; a filled one goes into every field.
  await page.click("text=Rafı Tümüne Uygula");
  await alert(page, "Önce tüm kitaplara uygulanacak raf numarasını girin.");
  await page.fill("#serial-common-shelf", "C-9");
  await page.click("text=Rafı Tümüne Uygula");
  assert.deepEqual(await page.$$eval(".serial-shelf-input", (inputs) => inputs.map((i) => i.value)), ["C-9", "C-9"]);

  await page.click("#save-serial-books");
  await until(page, () => document.getElementById("serial-state").textContent.endsWith("2 ISBN inceleme için bırakıldı."), undefined, { message: "the save" });
  assert.equal(await page.inputValue("#serial-isbns"), `${MISSING_A}\n${MISSING_B}`);
  assert.equal(await page.textContent("#serial-isbn-count"), "Toplam 2 ISBN barkodu.");
  assert.equal(await page.textContent("#serial-preview"), "");
  const [saved] = await calls(page, "save_serial_books");
  assert.equal(saved.inputs.length, 2);
  assert.deepEqual(saved.inputs.map((i) => [i.bookId, i.isbn, i.title, i.shelf]), [
    ["", FOUND, "<b>Seri</b> Kitap", "C-9"],
    ["", FOUND, "<b>Seri</b> Kitap", "C-9"],
  ]);
  const stored = await command(harness, "search_books", { query: "Seri" });
  assert.equal(stored.length, 2);
  assert.deepEqual(stored.map((b) => b.shelf), ["C-9", "C-9"]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a preview in which every look-up fails offers no save", async () => {
  const { context, page } = await openPage(browser, harness);
  await openSerial(page);
  await page.click("#preview-series");
  await alert(page, "Seri ISBN için en az bir ISBN girin.");
  await until(page, () => document.activeElement.id === "serial-isbns");
  await page.fill("#serial-isbns", `${MISSING_A}\n12345`);
  await preview(page);
  assert.equal(await page.textContent("#serial-state"), "Eksik künye");
  assert.equal(await page.getAttribute("#serial-state", "class"), "status-badge danger");
  assert.equal(await page.locator("#save-serial-books").count(), 0);
  await alert(page, "Seri pakette künyeler getirilemediği için kayıt düğmesi açılmadı. Ayrıntıları önizleme alanından inceleyebilirsiniz.");
  await context.close();
});

test("the webcam adds a held ISBN once, again after it was away, and never a non-ISBN label", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openSerial(page);
  await page.fill("#serial-isbns", "");
  await page.evaluate(() => {
    window.__added = [];
    new MutationObserver(() => window.__added.push({ at: Date.now(), text: document.getElementById("serial-webcam-last-scan").textContent })).observe(
      document.getElementById("serial-webcam-last-scan"),
      { childList: true, characterData: true, subtree: true },
    );
  });
  await page.click("#start-serial-webcam");
  await until(page, () => document.getElementById("serial-webcam-state").textContent === "Tarıyor" || /ISBN$/.test(document.getElementById("serial-webcam-state").textContent));
  await until(page, () => window.__added.length >= 2, undefined, { timeout: 20000, message: "the label taken twice" });
  const added = await page.evaluate(() => window.__added);
  await page.click("#stop-serial-webcam");
  const list = (await page.inputValue("#serial-isbns")).split("\n");
  assert.ok(list.length >= 2);
  assert.ok(list.every((token) => token === FOUND), list.join(","));
  assert.equal(added[0].text, `${FOUND} ISBN barkodu eklendi. Toplam 1 ISBN barkodu.`);
  assert.equal(added[1].text, `${FOUND} ISBN barkodu eklendi. Toplam 2 ISBN barkodu.`);
  // The book stays 3 s in front of the camera: the second take comes only after it was away.
  assert.ok(added[1].at - added[0].at >= 3000, `taken again after ${added[1].at - added[0].at} ms`);
  assert.equal(await page.textContent("#serial-webcam-state"), "Kapalı");
  assert.equal(await page.textContent("#serial-webcam-status"), "Kamera kapalı. Barkod okuyucu veya elle giriş kullanılabilir.");
  assert.deepEqual(errors, []);
  await context.close();
});
