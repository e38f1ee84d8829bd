// The page's three table documents drawn in Chromium from fixture records (through a test bundle of
// the builders), then read as a reader sees them: pages, properties, the embedded Noto Sans, text
// with Turkish letters and positions, footers, repeated headers and the slicing of tall rows. Last,
// a 2,000-label sheet goes to the back end through the page's bridge.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser } from "../lib/browser.js";
import { startHarness } from "../lib/harness.js";
import { createLibrary } from "../lib/library-data.js";
import { contentStreams, embeddedFonts, greyRaster, hasPdfEnds, pageTexts, pageWords, pdfInfo } from "../lib/pdf-check.js";
import { bundlePdfBuilders } from "../lib/pdf-bundle.js";

const TURKISH = "İ ı ş ğ ç ö ü";

let browser;
let page;
let script;
let folder;

before(async () => {
  folder = await mkdtemp(join(tmpdir(), "sorvek-pdf-"));
  script = await bundlePdfBuilders(folder);
  browser = await launchBrowser();
  page = await browser.newPage();
  page.on("pageerror", (error) => {
    throw error;
  });
  await page.addScriptTag({ path: script });
});

after(async () => {
  await browser?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Draws one document in the page and writes its bytes to a file; answers the path and the bytes.
async function draw(builder, record, name) {
  const bytes = Buffer.from(await page.evaluate(([b, r]) => Array.from(window.sorvekPdf[b](r)), [builder, record]));
  const path = join(folder, `${name}.pdf`);
  await writeFile(path, bytes);
  return { path, bytes };
}

const squash = (text) => text.replace(/\s+/g, " ").trim();

function wordAt(words, text) {
  const word = words.find((w) => w.text === text);
  assert.ok(word, `no word ${text}`);
  return word;
}

// Stroked rectangles of each landscape page's content stream, as [x, y, width, height] in
// millimetres from the top-left corner.
function strokedRects(bytes) {
  const toMm = (value) => (Number(value) * 25.4) / 72;
  return contentStreams(bytes)
    .filter((stream) => stream.includes("BT"))
    .map((stream) =>
      Array.from(stream.matchAll(/([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) re\nS/g), (m) => [toMm(m[1]), 210 - toMm(m[2]), toMm(m[3]), -toMm(m[4])]),
    );
}

const INVENTORY_HEADERS = ["Demirbaş", "ISBN", "Kitap Adı", "Yazar", "Raf", "Durum"];

test("the counting list: an empty list is one page, a long one repeats its whole header block and never splits a row", async () => {
  const empty = await draw("buildInventoryShortfallPdf", { title: `Bahar sayımı ${TURKISH}`, headers: INVENTORY_HEADERS, rows: [] }, "inventory-empty");
  assert.ok(hasPdfEnds(empty.bytes));
  assert.equal(pdfInfo(empty.path).pages, 1);
  assert.deepEqual(embeddedFonts(empty.path), ["NotoSans"]);
  const [only] = pageTexts(empty.path).map(squash);
  for (const part of [
    "Sayımda Bulunamayan Kitaplar",
    `Bahar sayımı ${TURKISH}`,
    "Ödünç/gecikme durumuna göre eleme yapılmamıştır. Hiçbir kitap kayıp işaretlenmemiştir.",
    INVENTORY_HEADERS.join(" "),
    "Sayımda bulunamayan kitap yok.",
  ]) assert.ok(only.includes(part), part);
  assert.ok(!only.includes("Sayfa"));
  // The header row is filled light grey-blue under every column, its text black.
  const grey = await greyRaster(empty.path, 1);
  const headerBase = wordAt(pageWords(empty.path)[0], "ISBN").yMax;
  for (const x of [10, 44, 82, 170, 222, 254]) {
    const level = grey(x + 1, headerBase + 2);
    assert.ok(level > 215 && level < 245, `column at ${x}: ${level}`);
  }

  // 60 rows, every fifth with a title of three lines; a 0 prints as "0", an empty cell as "-".
  const rows = Array.from({ length: 60 }, (_, i) => [
    `SOR${String(i).padStart(4, "0")}`,
    i === 0 ? "0" : "",
    i % 5 === 0 ? `Başlık${i}a çok uzun bir ad ${"kelime ".repeat(22)}Başlık${i}z` : `Kitap ${i} ığüşöç`,
    "Yaşar Kemal",
    "A-1",
    "Rafta",
  ]);
  const long = await draw("buildInventoryShortfallPdf", { title: "Sayım 2026", headers: INVENTORY_HEADERS, rows }, "inventory-long");
  const texts = pageTexts(long.path).map(squash);
  assert.ok(texts.length >= 3, `${texts.length} pages`);
  for (const text of texts) {
    assert.ok(text.startsWith("Sayımda Bulunamayan Kitaplar Sayım 2026 Ödünç/gecikme durumuna göre eleme yapılmamıştır."), text.slice(0, 120));
    assert.ok(text.includes(INVENTORY_HEADERS.join(" ")));
    assert.ok(!text.includes("Sayfa"));
  }
  const words = pageWords(long.path);
  for (let i = 0; i < 60; i += 5) {
    const pagesWith = (text) => words.flatMap((list, n) => (list.some((w) => w.text === text) ? [n] : []));
    assert.deepEqual(pagesWith(`Başlık${i}a`), pagesWith(`Başlık${i}z`), `row ${i} stays on one page`);
  }
  assert.ok(texts[0].includes("SOR0000 0 "), "a 0 prints as 0");
  assert.ok(texts[0].includes("SOR0001 - Kitap 1 ığüşöç"));
});

const HISTORY_HEADERS = "Tarih Hareket İşlem ID Üye Türü Üye / Numara Sınıf / Görev Kitap / Barkod / ISBN Son Teslim";

function movement(i, fields = {}) {
  return {
    eventDate: "2026-03-02",
    movement: "Ödünç Verme",
    loanId: 100 + i,
    memberType: "Öğrenci",
    memberName: `Işıl Şahin ${i}`,
    memberNumber: `N${i}`,
    memberGroup: "9-A",
    bookName: `Kitap${i}`,
    barcode: `SOR${i}`,
    isbn: "",
    dueDate: "",
    ...fields,
  };
}

test("the loan history: properties, counts, the empty sentence 6 mm under the header row and Sayfa 1", async () => {
  const record = { schoolName: `Gazi ${TURKISH} Lisesi`, start: "2026-01-05", end: "2026-06-30", createdOn: "2026-07-01", rows: [] };
  const empty = await draw("buildLoanHistoryPdf", record, "history-empty");
  assert.ok(hasPdfEnds(empty.bytes));
  assert.deepEqual(pdfInfo(empty.path), { pages: 1, title: "Ödünç ve İade Hareketleri", author: "Sorvek Zozeduduv" });
  assert.match(empty.bytes.toString("latin1"), /\/Lang \(tr\)/);
  assert.deepEqual(embeddedFonts(empty.path), ["NotoSans"]);
  const text = squash(pageTexts(empty.path)[0]);
  for (const part of [
    "Ödünç ve İade Hareketleri",
    `Gazi ${TURKISH} Lisesi`,
    "Tarih aralığı: 05.01.2026 - 30.06.2026 | Oluşturulma: 01.07.2026",
    "Ödünç verme: 0 | İade: 0 | Toplam hareket: 0",
    "Her satır, seçilen dönemdeki bir harekettir.",
    HISTORY_HEADERS,
    "Seçilen tarih aralığında ödünç verme veya iade hareketi bulunamadı.",
    "Sorvek Zozeduduv | Ödünç ve iade hareketleri | A4 yatay Sayfa 1",
  ]) assert.ok(text.includes(part), part);
  // The header text's baseline is 4 mm into the 12 mm row; the sentence's is 6 mm under the row.
  const [words] = pageWords(empty.path);
  const gap = wordAt(words, "Seçilen").yMax - wordAt(words, "Hareket").yMax;
  assert.ok(Math.abs(gap - 14.05) < 0.3, `gap ${gap}`);
  // The header row is filled dark green under every column, the header text white.
  const grey = await greyRaster(empty.path, 1);
  for (const x of [10, 30, 54, 70, 92, 140, 168, 261]) {
    const level = grey(x + 1, wordAt(words, "Hareket").yMax + 2);
    assert.ok(level < 90, `column at ${x}: ${level}`);
  }
  const footer = wordAt(words, "1");
  assert.ok(Math.abs(footer.xMax - 287) < 0.3, JSON.stringify(footer));

  const counted = await draw(
    "buildLoanHistoryPdf",
    { ...record, rows: [movement(1), movement(2, { movement: "İade", isbn: "9789750719387", dueDate: "2026-03-16" }), movement(3, { movement: "ödünç verme" })] },
    "history-counted",
  );
  const countedText = squash(pageTexts(counted.path)[0]);
  assert.ok(countedText.includes("Ödünç verme: 1 | İade: 2 | Toplam hareket: 3"));
  // Cells in column order, each cell's lines in turn; empty days and ISBNs print as "-".
  assert.ok(countedText.includes("02.03.2026 Ödünç Verme 101 Öğrenci Işıl Şahin 1 No: N1 9-A Kitap1 Barkod: SOR1 ISBN: - -"), countedText);
  assert.ok(countedText.includes("02.03.2026 İade 102 Öğrenci Işıl Şahin 2 No: N2 9-A Kitap2 Barkod: SOR2 ISBN: 9789750719387 16.03.2026"));
});

test("the loan history slices rows: a short one moves whole, a tall one splits with borders on every slice", async () => {
  // 22 rows of three lines (19.3 mm each) fill page 1; row 23 has 30 lines (129 mm) and moves
  // whole; row 24 has 60 lines (252 mm) and is split over the following pages.
  const rows = Array.from({ length: 22 }, (_, i) => movement(i));
  rows.push(movement(23, { bookName: Array.from({ length: 28 }, (_, n) => `Orta${n}`).join("\n") }));
  rows.push(movement(24, { bookName: Array.from({ length: 58 }, (_, n) => `Uzun${n}`).join("\n") }));
  rows.push(movement(25));
  const record = { schoolName: "Okul", start: "2026-01-01", end: "2026-01-31", createdOn: "2026-02-01", rows };
  const { path, bytes } = await draw("buildLoanHistoryPdf", record, "history-sliced");
  assert.ok(hasPdfEnds(bytes));
  const pages = pdfInfo(path).pages;
  const texts = pageTexts(path).map(squash);
  const words = pageWords(path);
  assert.equal(texts.length, pages);
  texts.forEach((text, n) => {
    assert.ok(text.endsWith(`Sorvek Zozeduduv | Ödünç ve iade hareketleri | A4 yatay Sayfa ${n + 1}`), `footer of page ${n + 1}`);
    if (n > 0) assert.ok(text.startsWith(`Ödünç ve İade Hareketleri - devam ${HISTORY_HEADERS}`), `heading of page ${n + 1}`);
  });
  const pageOf = (text) => words.findIndex((list) => list.some((w) => w.text === text));
  // The 129 mm row starts on a new page, whole.
  assert.equal(pageOf("Orta0"), pageOf("Orta27"));
  assert.ok(pageOf("Orta0") > pageOf("Kitap21"));
  // The 252 mm row begins where the previous one ended and runs over at least two pages.
  assert.equal(pageOf("Uzun0"), pageOf("Orta27"));
  assert.ok(pageOf("Uzun57") >= pageOf("Uzun0") + 1);
  const rects = strokedRects(bytes);
  for (let n = pageOf("Uzun0"); n <= pageOf("Uzun57"); n += 1) {
    assert.ok(rects[n].every(([, top, , height]) => top + height <= 194.01), `page ${n + 1} stays above 194 mm`);
    // The slice of the tall row on this page has its own eight bordered cells around its lines.
    const lines = words[n].filter((w) => /^Uzun\d+$/.test(w.text));
    const [upper, lower] = [Math.min(...lines.map((w) => w.yMin)), Math.max(...lines.map((w) => w.yMax))];
    const around = rects[n].filter(([, top, , height]) => top < upper && top + height > lower);
    assert.equal(around.length, 8, `page ${n + 1}`);
    assert.deepEqual(around.map(([x]) => Math.round(x)), [10, 30, 54, 70, 92, 140, 168, 261]);
  }
});

const SEASON_HEADERS = "Sıra Ad Soyad Üye Türü Sınıf / Görev Okunan Kitap XP Kazanılan Rozetler";

test("the season archive: properties, summary, zeros, Öğrenci, continuation pages and footers", async () => {
  const rows = [
    { rank: 0, studentName: `Ayşe ${TURKISH}`, className: "9-A", booksRead: 0, xp: 0, badges: "" },
    { rank: 2, studentName: "Çağrı Işık", className: "10-B", booksRead: 7, xp: 120, badges: "İlk Kitap, Şampiyon" },
    { rank: 3, studentName: "Uzun Rozet", className: "11-C", booksRead: 5, xp: 90, badges: Array.from({ length: 48 }, (_, n) => `Rozet${n}`).join("\n") },
  ];
  const record = { fingerprint: "abc", schoolName: "Gazi Lisesi", seasonLabel: "2025-2026 Sezonu", closedOn: "2026-06-19", rows };
  const { path, bytes } = await draw("buildSeasonArchivePdf", record, "season");
  assert.ok(hasPdfEnds(bytes));
  const info = pdfInfo(path);
  assert.equal(info.title, "Liderlik Sezon Kapanışı");
  assert.equal(info.author, "Sorvek Zozeduduv");
  assert.match(bytes.toString("latin1"), /\/Lang \(tr\)/);
  assert.deepEqual(embeddedFonts(path), ["NotoSans"]);
  assert.ok(info.pages >= 2);
  const texts = pageTexts(path).map(squash);
  const first = texts[0];
  for (const part of [
    "SORVEK ZOZEDUDUV Liderlik Sezon Kapanışı Gazi Lisesi 2025-2026 Sezonu | Kapanış tarihi: 19.06.2026",
    "Katılan öğrenci: 3 | Toplam okunan kitap: 12",
    "Kitap toplamları sezon sayacıdır; farklı eser başlıklarının sayısı değildir.",
    SEASON_HEADERS,
    `0 Ayşe ${TURKISH} Öğrenci 9-A 0 0 -`,
    "2 Çağrı Işık Öğrenci 10-B 7 120 İlk Kitap, Şampiyon",
  ]) assert.ok(first.includes(part), part);
  // The summary box is filled pale grey-blue; the header row dark green under every column.
  const grey = await greyRaster(path, 1);
  const [words] = pageWords(path);
  const box = grey(200, wordAt(words, "Katılan").yMax + 3);
  assert.ok(box > 238 && box < 252, `summary box ${box}`);
  for (const x of [10, 22, 99, 124, 167, 195, 215]) assert.ok(grey(x + 1, wordAt(words, "XP").yMax + 3) < 90, `column at ${x}`);
  texts.forEach((text, n) => {
    assert.ok(text.endsWith(`Sorvek Zozeduduv | Sezon kapanış arşivi | A4 yatay Sayfa ${n + 1}`), `footer of page ${n + 1}`);
    if (n > 0) assert.ok(text.startsWith(`Liderlik Sezon Kapanışı - devam ${SEASON_HEADERS}`), `heading of page ${n + 1}`);
  });
  const one = await draw("buildSeasonArchivePdf", { ...record, rows: rows.slice(0, 2) }, "season-one");
  assert.equal(pdfInfo(one.path).pages, 1);
  assert.ok(squash(pageTexts(one.path)[0]).endsWith("Sayfa 1"));
});

test("a 2,000-label sheet travels to the back end as a byte list and is saved", async () => {
  const harness = await startHarness({ today: "2026-10-05" });
  try {
    const downloads = join(harness.root, "home", "Downloads");
    await mkdir(downloads, { recursive: true });
    await createLibrary(harness);
    const context = await browser.newContext({ bypassCSP: true });
    await context.addInitScript({ path: new URL("../lib/native-stub.js", import.meta.url).pathname });
    const labelPage = await context.newPage();
    await labelPage.goto(harness.url);
    await labelPage.addScriptTag({ path: script });
    const answer = await labelPage.evaluate(async () => {
      const books = Array.from({ length: 2000 }, (_, i) => ({ bookId: `SOR${String(i + 1).padStart(5, "0")}` }));
      const bytes = window.sorvekPdf.buildLabelSheetPdf(books);
      const message = JSON.stringify({ service: "cmd", name: "save_barcode_label_pdf", args: { bytes: window.sorvekPdf.byteList(bytes) } });
      return { size: bytes.length, reply: JSON.parse(await window.webkit.messageHandlers.sorvek.postMessage(message)) };
    });
    assert.ok(answer.reply.ok, JSON.stringify(answer.reply));
    assert.ok(answer.size <= 20971520, `${answer.size} bytes`);
    const [file] = await readdir(downloads);
    const saved = join(downloads, file);
    assert.equal(answer.reply.ok, saved);
    assert.equal(pdfInfo(saved).pages, 50);
    await context.close();
  } finally {
    await harness.stop();
  }
});
