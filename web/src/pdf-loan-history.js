// The loan and return history: A4 landscape, eight columns, opening paragraphs, rows sliced with a
// 4.1 mm line step, "- devam" pages, and the footer with "Sayfa {n}" on every page.
import { pdfBytes } from "./pdf-output.js";
import { TABLE_WIDTH, TABLE_X, drawDarkHeaderRow, drawFooters, drawSlicedRow, landscapeDocument, shownDay, wrap, wrapCells } from "./pdf-table.js";

const TITLE = "Ödünç ve İade Hareketleri";
const LAYOUT = {
  widths: [20, 24, 16, 22, 48, 28, 93, 26],
  headers: ["Tarih", "Hareket", "İşlem ID", "Üye Türü", "Üye / Numara", "Sınıf / Görev", "Kitap / Barkod / ISBN", "Son Teslim"],
};
const STEP = 4.1;
const EXPLANATION =
  "Her satır, seçilen dönemdeki bir harekettir. Aynı ödünç iki satırda yer alabilir; hareket sayısı farklı kitap sayısı değildir. Son teslim, planlanan iade tarihidir. Üye ve kitap bilgileri rapor oluşturulduğu andaki kayıtlardır.";

function historyDay(value) {
  const text = value == null ? "" : String(value);
  return text.trim() === "" ? "-" : shownDay(text);
}

function text(value) {
  return value == null ? "" : String(value);
}

// The cells of one movement, in column order.
function rowCells(row) {
  const isbn = text(row.isbn).trim() === "" ? "-" : text(row.isbn);
  return [
    historyDay(row.eventDate),
    row.movement,
    row.loanId == null ? "" : String(row.loanId),
    row.memberType,
    `${text(row.memberName)}\nNo: ${text(row.memberNumber)}`,
    row.memberGroup,
    `${text(row.bookName)}\nBarkod: ${text(row.barcode)}\nISBN: ${isbn}`,
    historyDay(row.dueDate),
  ];
}

export function buildLoanHistoryPdf(history) {
  const doc = landscapeDocument();
  doc.setProperties({ title: TITLE, author: "Sorvek Zozeduduv" });
  doc.setLanguage("tr");
  const rows = Array.isArray(history.rows) ? history.rows : [];
  let y = 12;

  const paragraph = (content, size, gap = 3) => {
    doc.setFontSize(size);
    for (const line of wrap(doc, content, TABLE_WIDTH)) {
      if (y > 190) {
        doc.addPage("a4", "landscape");
        y = 12;
      }
      doc.text(line, TABLE_X, y);
      y += 0.45 * size;
    }
    y += gap;
  };
  const headerRow = () => {
    y = drawDarkHeaderRow(doc, LAYOUT, y, 4);
  };
  const continuation = () => {
    doc.addPage("a4", "landscape");
    y = 12;
    paragraph(`${TITLE} - devam`, 11);
    headerRow();
    return y;
  };

  paragraph(TITLE, 17);
  paragraph(text(history.schoolName), 12);
  paragraph(
    `Tarih aralığı: ${historyDay(history.start)} - ${historyDay(history.end)} | Oluşturulma: ${historyDay(history.createdOn)}`,
    9,
  );
  const loans = rows.filter((row) => row.movement === "Ödünç Verme").length;
  paragraph(`Ödünç verme: ${loans} | İade: ${rows.length - loans} | Toplam hareket: ${rows.length}`, 9);
  paragraph(EXPLANATION, 8);
  headerRow();
  if (rows.length === 0) {
    y += 6;
    paragraph("Seçilen tarih aralığında ödünç verme veya iade hareketi bulunamadı.", 9);
  }
  for (const row of rows) {
    doc.setFontSize(8.5);
    const cells = wrapCells(doc, rowCells(row), LAYOUT.widths);
    y = drawSlicedRow(doc, { cells, widths: LAYOUT.widths, step: STEP, y, continuation });
  }
  drawFooters(doc, "Sorvek Zozeduduv | Ödünç ve iade hareketleri | A4 yatay");
  return pdfBytes(doc);
}

