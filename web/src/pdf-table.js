// What the three table documents share: A4 landscape in millimetres, tables from x 10 to 287,
// cells wrapped to their width less 4 mm and drawn 2 mm in, "-" for an empty value, days as
// DD.MM.YYYY, and the slicing of tall rows across pages.
import { jsPDF } from "jspdf";

import { useNotoSans } from "./pdf-font.js";

export const TABLE_X = 10;
export const TABLE_RIGHT = 287;
export const TABLE_WIDTH = 277;
export const CELL_LINE_HEIGHT = 1.35;
export const BORDER_COLOUR = [203, 213, 225];
export const HEADER_FILL = [22, 59, 59];
export const BODY_TEXT = [15, 23, 42];
export const FOOTER_TEXT = [71, 85, 105];

// A new landscape document with the Turkish font selected.
export function landscapeDocument() {
  const doc = new jsPDF({ orientation: "landscape", unit: "mm", format: "a4", compress: true });
  useNotoSans(doc);
  return doc;
}

export function cellValue(value) {
  const text = value == null ? "" : String(value);
  return text.trim() === "" ? "-" : text;
}

// YYYY-MM-DD → DD.MM.YYYY; anything that does not split into three parts stays as it is.
export function shownDay(value) {
  const text = value == null ? "" : String(value);
  const parts = text.split("-");
  return parts.length === 3 ? parts.reverse().join(".") : text;
}

// A filled rectangle without outline. The fill colour is set each time: in PDF the text colour is
// the same fill colour, so any text drawn since has changed it.
export function fillRect(doc, x, y, width, height, colour) {
  doc.setFillColor(...colour);
  doc.rect(x, y, width, height, "F");
}

export function wrap(doc, text, width) {
  return doc.splitTextToSize(String(text), width);
}

export function wrapCells(doc, values, widths) {
  return values.map((value, index) => wrap(doc, cellValue(value), widths[index] - 4));
}

export function drawLines(doc, lines, x, y) {
  if (lines.length > 0) doc.text(lines, x, y, { lineHeightFactor: CELL_LINE_HEIGHT });
}

// The dark header row of the history and the archive; the body text colour follows it.
export function drawDarkHeaderRow(doc, layout, y, textDrop) {
  doc.setFontSize(8.5);
  doc.setTextColor(255, 255, 255);
  let x = TABLE_X;
  layout.widths.forEach((width, index) => {
    fillRect(doc, x, y, width, 12, HEADER_FILL);
    drawLines(doc, wrap(doc, layout.headers[index], width - 4), x + 2, y + textDrop);
    x += width;
  });
  doc.setTextColor(...BODY_TEXT);
  return y + 12;
}

// Draws one row of wrapped cells with line step `step`. A row shorter than 160 mm that does not
// fit moves whole to a continuation page; a taller one is sliced, each slice with its borders.
// `continuation()` starts a new page and answers the y where rows go on.
export function drawSlicedRow(doc, { cells, widths, step, y, continuation }) {
  const lineCount = Math.max(1, ...cells.map((lines) => lines.length));
  const fullHeight = step * lineCount + 6;
  if (y + fullHeight > 194 && fullHeight < 160) y = continuation();
  let drawn = 0;
  while (drawn < lineCount) {
    let room = Math.floor((194 - y - 6) / step);
    if (room < 1) {
      y = continuation();
      room = Math.floor((194 - y - 6) / step);
    }
    const take = Math.min(room, lineCount - drawn);
    const height = step * take + 6;
    doc.setDrawColor(...BORDER_COLOUR);
    let x = TABLE_X;
    cells.forEach((lines, index) => {
      doc.rect(x, y, widths[index], height);
      drawLines(doc, lines.slice(drawn, drawn + take), x + 2, y + 5);
      x += widths[index];
    });
    y += height;
    drawn += take;
    if (drawn < lineCount) y = continuation();
  }
  return y;
}

// The footer of every page: the document's line at the left and "Sayfa {n}" at the right.
export function drawFooters(doc, line) {
  const pages = doc.getNumberOfPages();
  for (let n = 1; n <= pages; n += 1) {
    doc.setPage(n);
    doc.setFontSize(8);
    doc.setTextColor(...FOOTER_TEXT);
    doc.text(line, TABLE_X, 202);
    doc.text(`Sayfa ${n}`, TABLE_RIGHT, 202, { align: "right" });
  }
}
