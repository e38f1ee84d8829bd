// The desk's webcam reader with Chromium's fake camera playing a CODE128 label: the label is read
// and handled like a scanned code, the same label is taken again only after two seconds, and the
// camera stops with its button and when the desk view is left.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, until } from "../lib/browser.js";
import { addBook, addStudent, call, createLibrary, writeBarcodeVideo } from "../lib/desk-data.js";
import { commands, deskView, openDesk } from "../lib/desk-page.js";
import { startHarness } from "../lib/harness.js";

const LABEL = "CAM-0042";

let browser;
let harness;
let folder;

before(async () => {
  folder = await mkdtemp(join(tmpdir(), "sorvek-e2e-camera-"));
  const video = join(folder, "label.y4m");
  await writeBarcodeVideo(video, LABEL);
  browser = await launchBrowser([
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    `--use-file-for-fake-video-capture=${video}`,
  ]);
  harness = await startHarness({ today: "2026-10-05" });
  await createLibrary(harness);
  const student = await addStudent(harness, { schoolNumber: "5005", firstName: "Deniz", lastName: "Aydın" });
  await addBook(harness, { bookId: LABEL, title: "Kamera Kitabı" });
  await call(harness, "checkout_book", { studentId: student.studentId, bookId: LABEL });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const state = (page) =>
  page.evaluate(() => ({
    badge: document.getElementById("webcam-state").textContent,
    status: document.getElementById("webcam-status").textContent,
    preview: !document.getElementById("webcam-preview").hidden,
    stream: document.getElementById("webcam-preview").srcObject !== null,
    start: document.getElementById("start-webcam").disabled,
    stop: document.getElementById("stop-webcam").disabled,
  }));

test("a label in front of the camera is handled like a scanned code, once per two seconds", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  // Every accepted read rewrites the hidden line; its times show the repeat window.
  await page.evaluate(() => {
    window.__accepted = [];
    new MutationObserver(() => window.__accepted.push(Date.now())).observe(document.getElementById("webcam-last-scan"), {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
  const loansBefore = Number(await page.locator("#loan-count").textContent());
  await page.click("#start-webcam");
  await until(page, () => document.getElementById("webcam-state").textContent !== "İzin bekleniyor", undefined, { message: "the camera" });
  assert.equal((await state(page)).badge, "Tarıyor", (await state(page)).status);

  await until(page, () => window.__sorvekNative.log.some((entry) => entry.name === "return_book"), undefined, {
    timeout: 15000,
    message: "the label to be read",
  });
  await until(page, () => document.getElementById("scan-state").textContent === "İşlem başarılı");
  const view = await deskView(page);
  assert.ok(view.summary.startsWith("Kamera Kitabı adlı kitap başarıyla iade alındı."), view.summary);
  assert.deepEqual((await commands(page, "identify_barcode"))[0].args, { code: LABEL });
  assert.equal(await page.locator("#webcam-last-scan").textContent(), `Webcam barkodu okudu: ${LABEL}.`);
  await until(page, (label) => document.getElementById("webcam-status").textContent === `Son okunan barkod: ${label}. Yeni barkod bekleniyor.`, LABEL);
  await until(page, (count) => Number(document.getElementById("loan-count").textContent) === count - 1, loansBefore);

  // The label stays in view: it is taken again only once two seconds have passed.
  await until(page, () => window.__accepted.length >= 2, undefined, { timeout: 10000, message: "a second read" });
  const accepted = await page.evaluate(() => window.__accepted);
  assert.ok(accepted[1] - accepted[0] >= 2000, JSON.stringify(accepted));
  await until(page, () => document.getElementById("scan-state").textContent === "Kitap bulundu");
  assert.equal((await deskView(page)).summary, "Kamera Kitabı, Sait Faik. Durum: Rafta.");
  assert.equal((await commands(page, "return_book")).length, 1);

  // The one fake camera is listed by its name; with a single camera there is nothing to choose.
  const devices = await page.$$eval("#webcam-device option", (options) => options.map((option) => option.textContent));
  assert.equal(devices.length, 2);
  assert.equal(devices[0], "Varsayılan kamera");
  assert.equal(await page.isDisabled("#webcam-device"), true);

  await page.click("#stop-webcam");
  assert.deepEqual(await state(page), {
    badge: "Kapalı",
    status: "Kamera kapalı. Fiziksel barkod okuyucu ve elle giriş kullanılabilir.",
    preview: false,
    stream: false,
    start: false,
    stop: true,
  });
  assert.deepEqual(errors, []);
  await context.close();
});

test("leaving the desk view stops the camera without a word", async () => {
  const { context, page, errors } = await openDesk(browser, harness);
  await page.click("#start-webcam");
  await until(page, () => document.getElementById("webcam-state").textContent === "Tarıyor", undefined, { message: "the camera" });
  await until(page, () => document.getElementById("live-status").textContent === "Webcam barkod okuyucu hazır. Barkodu kameraya gösterin.");
  const tracks = await page.evaluate(() => {
    window.__tracks = document.getElementById("webcam-preview").srcObject.getTracks();
    return window.__tracks.length;
  });
  assert.ok(tracks > 0);
  await page.click("#nav-dashboard");
  const after = await state(page);
  assert.equal(after.badge, "Kapalı");
  assert.equal(after.stream, false);
  assert.deepEqual(await page.evaluate(() => window.__tracks.map((track) => track.readyState)), Array(tracks).fill("ended"));
  assert.notEqual(await page.locator("#live-status").textContent(), "Webcam barkod okuyucu kapatıldı.");
  assert.deepEqual(errors, []);
  await context.close();
});
