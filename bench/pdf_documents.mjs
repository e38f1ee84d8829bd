// Benchmark of the page's four PDF documents, drawn in Chromium by the page's own builders:
// time and size of a 2,000-label sheet, a 5,000-row counting list, 2,000- and 20,000-row loan
// histories and a 2,000-row season archive, against the back end's size limits, and whether the
// history's drawing stays linear. It reports; it never fails.
// Run: node bench/pdf_documents.mjs (after `npm ci` in web/ and tests/e2e/).
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launchBrowser } from "../tests/e2e/lib/browser.js";
import { bundlePdfBuilders } from "../tests/e2e/lib/pdf-bundle.js";

const folder = await mkdtemp(join(tmpdir(), "sorvek-pdf-bench-"));
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.addScriptTag({ path: await bundlePdfBuilders(folder) });
  const cases = [
    ["label sheet, 2,000 labels", "labels", 2000, 20971520],
    ["counting list, 5,000 rows", "inventory", 5000, 25000000],
    ["loan history, 2,000 rows", "history", 2000, 100000000],
    ["loan history, 20,000 rows", "history", 20000, 100000000],
    ["season archive, 2,000 rows", "season", 2000, 25000000],
  ];
  const results = [];
  for (const [name, kind, count, limit] of cases) {
    const { ms, bytes } = await page.evaluate(([k, n]) => {
      const pdf = window.sorvekPdf;
      const records = {
        labels: () => Array.from({ length: n }, (_, i) => ({ bookId: `SOR${String(i + 1).padStart(5, "0")}` })),
        inventory: () => ({
          title: "Bahar sayımı 2026",
          headers: ["Demirbaş", "ISBN", "Kitap Adı", "Yazar", "Raf", "Durum"],
          rows: Array.from({ length: n }, (_, i) => [`SOR${i}`, "9789750719387", `Kitap adı ${i} ığüşöç`, "Yaşar Kemal", "A-1", "Rafta"]),
        }),
        history: () => ({
          schoolName: "Gazi Lisesi",
          start: "2026-01-01",
          end: "2026-06-30",
          createdOn: "2026-07-01",
          rows: Array.from({ length: n }, (_, i) => ({
            eventDate: "2026-03-02", movement: i % 2 ? "İade" : "Ödünç Verme", loanId: i, memberType: "Öğrenci",
            memberName: `Işıl Şahin ${i}`, memberNumber: String(i), memberGroup: "9-A", bookName: `Kitap ${i}`,
            barcode: `SOR${i}`, isbn: "9789750719387", dueDate: "2026-03-16",
          })),
        }),
        season: () => ({
          fingerprint: "x", schoolName: "Gazi Lisesi", seasonLabel: "2025-2026", closedOn: "2026-06-19",
          rows: Array.from({ length: n }, (_, i) => ({ rank: i + 1, studentName: `Öğrenci ${i}`, className: "9-A", booksRead: i % 30, xp: i, badges: "İlk Kitap" })),
        }),
      };
      const builders = { labels: pdf.buildLabelSheetPdf, inventory: pdf.buildInventoryShortfallPdf, history: pdf.buildLoanHistoryPdf, season: pdf.buildSeasonArchivePdf };
      const record = records[k]();
      const start = performance.now();
      const out = builders[k](record);
      const list = pdf.byteList(out);
      return { ms: performance.now() - start, bytes: list.length };
    }, [kind, count]);
    results.push({ name, ms, bytes, limit });
    console.log(`${name.padEnd(30)} ${ms.toFixed(0).padStart(7)} ms ${String(bytes).padStart(11)} bytes  ${bytes <= limit ? "within" : "OVER"} the limit of ${limit}`);
  }
  const small = results.find((r) => r.name.startsWith("loan history, 2,000"));
  const large = results.find((r) => r.name.startsWith("loan history, 20,000"));
  const ratio = large.ms / small.ms;
  console.log(`loan history 20,000 / 2,000 rows: ${ratio.toFixed(1)}× the time (goal: at most 12×)`);
} finally {
  await browser.close();
  await rm(folder, { recursive: true, force: true });
}
