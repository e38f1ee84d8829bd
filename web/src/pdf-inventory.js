// The counting shortfall list: A4 landscape, six columns, the whole header block repeated at the
// top of every page, rows never split, no footer and no page numbers.
import { pdfBytes } from "./pdf-output.js";
import { BORDER_COLOUR, TABLE_WIDTH, TABLE_X, drawLines, fillRect, landscapeDocument, wrap, wrapCells } from "./pdf-table.js";

const WIDTHS = [34, 38, 88, 52, 32, 33];
const HEADER_FILL = [226, 232, 240];
const NOTE = "Ödünç/gecikme durumuna göre eleme yapılmamıştır. Hiçbir kitap kayıp işaretlenmemiştir.";

function drawHeaderBlock(doc, table, y) {
  doc.setFontSize(14);
  doc.text("Sayımda Bulunamayan Kitaplar", TABLE_X, y);
  y += 8;
  doc.setFontSize(10);
  const titleLines = wrap(doc, table.title == null ? "" : table.title, TABLE_WIDTH);
  doc.text(titleLines, TABLE_X, y);
  y += 5 * titleLines.length + 2;
  doc.setFontSize(8);
  doc.text(NOTE, TABLE_X, y);
  y += 7;
  doc.setFontSize(9);
  const headers = Array.isArray(table.headers) ? table.headers : [];
  let x = TABLE_X;
  WIDTHS.forEach((width, index) => {
    fillRect(doc, x, y, width, 10, HEADER_FILL);
    doc.text(headers[index] == null ? "" : String(headers[index]), x + 2, y + 6);
    x += width;
  });
  return y + 10;
}

export function buildInventoryShortfallPdf(table) {
  const doc = landscapeDocument();
  const rows = Array.isArray(table.rows) ? table.rows : [];
  let y = drawHeaderBlock(doc, table, 12);
  if (rows.length === 0) {
    doc.setFontSize(9);
    doc.text("Sayımda bulunamayan kitap yok.", 12, y + 8);
  }
  for (const row of rows) {
    doc.setFontSize(9);
    const cells = wrapCells(doc, WIDTHS.map((_, index) => row[index]), WIDTHS);
    const height = 4.3 * Math.max(...cells.map((lines) => lines.length)) + 6;
    if (y + height > 197) {
      doc.addPage("a4", "landscape");
      y = drawHeaderBlock(doc, table, 12);
      doc.setFontSize(9);
    }
    doc.setDrawColor(...BORDER_COLOUR);
    let x = TABLE_X;
    cells.forEach((lines, index) => {
      doc.rect(x, y, WIDTHS[index], height);
      drawLines(doc, lines, x + 2, y + 5);
      x += WIDTHS[index];
    });
    y += height;
  }
  return pdfBytes(doc);
}
