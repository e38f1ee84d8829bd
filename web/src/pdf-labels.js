// The barcode-label sheet: 4 × 10 labels on A4 portrait, each a CODE128 symbol stretched to
// 46 × 15 mm over the inventory number in Helvetica Bold. It prints inventory numbers only, so the
// standard font serves.
import JsBarcode from "jsbarcode";
import { jsPDF } from "jspdf";

import { pdfBytes } from "./pdf-output.js";

const LABELS_PER_PAGE = 40;
const ASCII_ONLY = /^[\x00-\x7F]+$/;

// The symbol as a PNG data URL. The renderer alone would also take a few Latin-1 letters as its
// own control codes, so anything outside ASCII is refused here first.
function barcodeImage(canvas, code) {
  if (!ASCII_ONLY.test(code)) throw `${code} demirbaş numarası CODE128 barkodu olarak çizilemez.`;
  try {
    JsBarcode(canvas, code, {
      format: "CODE128",
      width: 3,
      height: 120,
      margin: 30,
      displayValue: false,
      background: "#ffffff",
      lineColor: "#000000",
    });
  } catch {
    throw `${code} demirbaş numarası CODE128 barkodu olarak çizilemez.`;
  }
  return canvas.toDataURL("image/png");
}

// The cell origin of label `index`: 4 columns 50 mm apart from x 5, 10 rows 27.8 mm apart from y 9.
export function labelCell(index) {
  const slot = index % LABELS_PER_PAGE;
  return { slot, x: 5 + 50 * (slot % 4), y: 9 + 27.8 * Math.floor(slot / 4) };
}

export function buildLabelSheetPdf(books) {
  const doc = new jsPDF({ orientation: "portrait", unit: "mm", format: "a4", compress: true });
  const canvas = document.createElement("canvas");
  doc.setFont("helvetica", "bold");
  doc.setFontSize(10);
  books.forEach((book, index) => {
    const code = book && book.bookId != null ? String(book.bookId) : "";
    const { slot, x, y } = labelCell(index);
    if (index > 0 && slot === 0) doc.addPage("a4", "portrait");
    const image = barcodeImage(canvas, code);
    doc.setDrawColor(220);
    doc.rect(x + 1, y + 0.5, 48, 26.5);
    doc.addImage(image, "PNG", x + 2, y + 2, 46, 15, undefined, "FAST");
    doc.text(code, x + 25, y + 22, { align: "center" });
  });
  return pdfBytes(doc);
}
