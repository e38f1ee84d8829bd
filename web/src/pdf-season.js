// The season leaderboard archive: A4 landscape, seven columns, a summary box, rows sliced with a
// 4.3 mm line step, "- devam" pages, and the footer with "Sayfa {n}" on every page.
import { pdfBytes } from "./pdf-output.js";
import { TABLE_WIDTH, TABLE_X, drawDarkHeaderRow, drawFooters, drawSlicedRow, fillRect, landscapeDocument, shownDay, wrap, wrapCells } from "./pdf-table.js";

const TITLE = "Liderlik Sezon Kapanışı";
const LAYOUT = {
  widths: [12, 77, 25, 43, 28, 20, 72],
  headers: ["Sıra", "Ad Soyad", "Üye Türü", "Sınıf / Görev", "Okunan Kitap", "XP", "Kazanılan Rozetler"],
};
const STEP = 4.3;
const SUMMARY_FILL = [241, 245, 249];

function text(value) {
  return value == null ? "" : String(value);
}

function rowCells(row) {
  return [text(row.rank), row.studentName, "Öğrenci", row.className, text(row.booksRead), text(row.xp), row.badges];
}

export function buildSeasonArchivePdf(archive) {
  const doc = landscapeDocument();
  doc.setProperties({ title: TITLE, author: "Sorvek Zozeduduv" });
  doc.setLanguage("tr");
  const rows = Array.isArray(archive.rows) ? archive.rows : [];
  let y = 12;

  const headerRow = () => {
    y = drawDarkHeaderRow(doc, LAYOUT, y, 5);
  };
  const continuation = () => {
    doc.addPage("a4", "landscape");
    y = 12;
    doc.setFontSize(11);
    doc.text(`${TITLE} - devam`, TABLE_X, y);
    y += 8;
    headerRow();
    return y;
  };

  doc.setFontSize(9);
  doc.text("SORVEK ZOZEDUDUV", TABLE_X, y);
  y += 8;
  doc.setFontSize(17);
  doc.text(TITLE, TABLE_X, y);
  y += 8;
  doc.setFontSize(12);
  for (const line of wrap(doc, text(archive.schoolName), TABLE_WIDTH)) {
    if (y > 180) {
      doc.addPage("a4", "landscape");
      y = 12;
    }
    doc.text(line, TABLE_X, y);
    y += 6;
  }
  doc.setFontSize(9);
  doc.text(`${text(archive.seasonLabel)} | Kapanış tarihi: ${shownDay(archive.closedOn)}`, TABLE_X, y);
  y += 7;

  const booksRead = rows.reduce((sum, row) => sum + (Number(row.booksRead) || 0), 0);
  fillRect(doc, TABLE_X, y, TABLE_WIDTH, 17, SUMMARY_FILL);
  doc.text(`Katılan öğrenci: ${rows.length}    |    Toplam okunan kitap: ${booksRead}`, 13, y + 7);
  doc.setFontSize(8);
  doc.text("Kitap toplamları sezon sayacıdır; farklı eser başlıklarının sayısı değildir.", 13, y + 13);
  y += 22;

  headerRow();
  for (const row of rows) {
    doc.setFontSize(8.5);
    const cells = wrapCells(doc, rowCells(row), LAYOUT.widths);
    y = drawSlicedRow(doc, { cells, widths: LAYOUT.widths, step: STEP, y, continuation });
  }
  drawFooters(doc, "Sorvek Zozeduduv | Sezon kapanış arşivi | A4 yatay");
  return pdfBytes(doc);
}
