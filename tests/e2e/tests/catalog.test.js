// The book editor's ISBN look-up and cover preview against the real back end, whose catalogue and
// cover requests go to loopback stand-ins (sorvek-fake-web): a copy the school holds answers
// without the network and keeps a typed barcode; an online answer fills the form and its cover
// arrives as a data: URL through the back end; a title with markup stays text.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, nativeLog, openPage, until } from "../lib/browser.js";
import { startFakeWeb } from "../lib/fake-web.js";
import { startHarness } from "../lib/harness.js";
import { addBook, createLibrary } from "../lib/library-data.js";

const HELD = "9789750719387";
const ONLINE = "9786053601234";
const MARKUP = "<img src=x onerror=\"window.__xss=1\">Kapaklı";
// A 1x1 PNG.
const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

let browser;
let harness;
let web;

before(async () => {
  const routes = [
    { path: "/api/books", query: { bibkeys: `ISBN:${ONLINE}` }, body: JSON.stringify({ [`ISBN:${ONLINE}`]: { title: MARKUP, authors: [{ name: "Yazar Bir" }], number_of_pages: 212 } }) },
    { path: "/api/books", body: "{}" },
    { path: "/search.json", body: JSON.stringify({ numFound: 0, docs: [] }) },
    {
      path: "/books/v1/volumes",
      query: { q: `isbn:${ONLINE}` },
      body: JSON.stringify({
        totalItems: 1,
        items: [{ volumeInfo: { title: "Google", language: "tr", industryIdentifiers: [{ type: "ISBN_13", identifier: ONLINE }], imageLinks: { thumbnail: "{{coverBase}}/cover.png" } } }],
      }),
    },
    { path: "/books/v1/volumes", body: JSON.stringify({ totalItems: 0 }) },
    { path: "/cover.png", type: "image/png", bodyBase64: PNG },
  ];
  web = await startFakeWeb(routes);
  browser = await launchBrowser();
  harness = await startHarness({ today: "2026-10-05", extraArgs: web.harnessArgs });
  await createLibrary(harness);
  await addBook(harness, { bookId: "SOR0001", title: "Okuldaki Kitap", author: "Yerel Yazar", isbn: "978-975-07-1938-7", shelf: "A-1" });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
  await web?.stop();
});

const live = (page, expected) => until(page, (t) => document.getElementById("live-status").textContent === t, expected, { message: expected });

async function openEditor(page) {
  await until(page, () => !document.getElementById("nav-books").disabled, undefined, { message: "database selected" });
  await page.click("#nav-books");
  await page.click("#new-book");
  await until(page, () => document.getElementById("book-id").value !== "" && document.activeElement.id === "book-isbn", undefined, {
    message: "the new-book form",
  });
}

test("a copy the school holds fills the form without the network and keeps the typed barcode", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openEditor(page);
  const before = (await web.requests()).length;
  await page.fill("#book-id", "ELLE-7");
  await page.fill("#book-isbn", HELD.toLowerCase());
  await page.click("#lookup-isbn");
  await live(page, "Künye Okuldaki mevcut kopya kaynağından getirildi.");
  assert.equal(await page.inputValue("#book-title"), "Okuldaki Kitap");
  assert.equal(await page.inputValue("#book-author"), "Yerel Yazar");
  // The copy's stored ISBN (the save stored it normalised).
  assert.equal(await page.inputValue("#book-isbn"), HELD);
  assert.equal(await page.inputValue("#book-id"), "ELLE-7");
  assert.equal(await page.inputValue("#book-shelf"), "");
  assert.equal(await page.textContent("#metadata-source"), "Künye kaynağı: Okuldaki mevcut kopya. Kaydetmeden önce alanları kontrol edin.");
  await until(page, () => document.activeElement.id === "book-title");
  assert.equal((await web.requests()).length, before);
  assert.deepEqual(errors, []);
  await context.close();
});

test("an online answer fills the form and its cover comes back as a data: URL", async () => {
  const { context, page, errors } = await openPage(browser, harness);
  await openEditor(page);
  const before = (await web.requests()).length;
  await page.fill("#book-isbn", ONLINE);
  await page.click("#lookup-isbn");
  await live(page, "Künye Open Library ve Google Books kaynağından getirildi.");
  assert.equal(await page.inputValue("#book-title"), MARKUP);
  assert.equal(await page.inputValue("#book-pages"), "212");
  assert.equal(await page.inputValue("#book-language"), "tr");
  await until(page, () => document.getElementById("cover-preview-caption").textContent.endsWith("kapak önizlemesi"));
  const cover = await page.evaluate(() => ({
    src: document.getElementById("book-cover-preview").getAttribute("src"),
    alt: document.getElementById("book-cover-preview").alt,
    caption: document.getElementById("cover-preview-caption").textContent,
    images: document.querySelectorAll("#books-view img").length,
    xss: window.__xss,
  }));
  assert.equal(cover.src, `data:image/png;base64,${PNG}`);
  assert.equal(cover.alt, `${MARKUP} kapak görseli`);
  assert.equal(cover.caption, `${MARKUP} kapak önizlemesi`);
  assert.equal(cover.images, 1);
  assert.equal(cover.xss, undefined);

  const seen = (await web.requests()).slice(before);
  assert.deepEqual(seen.map((r) => r.path), ["/api/books", "/books/v1/volumes", "/cover.png"]);
  assert.deepEqual(seen.map((r) => r.userAgent), ["Sorvek-Vaduvodoz-Desktop/2.0", "Sorvek-Vaduvodoz-Desktop/2.0", "<none>"]);

  // A cover typed by hand from an untrusted host shows the refusal, with no image.
  await page.fill("#book-cover", "https://evil.example/k.png");
  await page.dispatchEvent("#book-cover", "change");
  await until(page, () => document.getElementById("cover-preview-caption").textContent.startsWith("Kapak önizlenemedi"));
  assert.equal(await page.textContent("#cover-preview-caption"), "Kapak önizlenemedi: Kapak adresinin alan adına güvenilmiyor.");
  assert.equal(await page.getAttribute("#book-cover-preview", "src"), null);
  const lookups = (await nativeLog(page)).filter((e) => e.name === "lookup_book_metadata");
  assert.deepEqual(lookups.map((e) => e.args), [{ isbn: ONLINE }]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a refused ISBN is reported and the focus returns to the field", async () => {
  const { context, page } = await openPage(browser, harness);
  await openEditor(page);
  await page.fill("#book-isbn", "12345");
  await page.click("#lookup-isbn");
  await until(page, () => document.getElementById("alert-status").textContent !== "");
  assert.equal(await page.textContent("#alert-status"), "Künye getirilemedi: Geçerli bir ISBN-10 veya ISBN-13 girin.");
  await until(page, () => document.activeElement.id === "book-isbn");
  await context.close();
});
