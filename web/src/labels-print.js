// One label sheet for a list of inventory numbers: the records are looked up, drawn in their order
// and handed to the back end, which saves the file in Downloads and opens it.
import { callCommand, errorText } from "./bridge.js";
import { reportOnTools } from "./books-status.js";
import { buildLabelSheetPdf } from "./pdf-labels.js";
import { byteList } from "./pdf-output.js";

export async function printLabels(bookIds) {
  if (bookIds.length === 0) {
    reportOnTools("Etiket için en az bir kitap seçin.", "danger");
    return;
  }
  try {
    const books = await callCommand("get_books_by_ids", { bookIds });
    if (!Array.isArray(books) || books.length === 0) {
      reportOnTools("Etiket sepetindeki kitaplar veritabanında bulunamadı.", "danger");
      return;
    }
    const bytes = buildLabelSheetPdf(books);
    const path = await callCommand("save_barcode_label_pdf", { bytes: byteList(bytes) });
    reportOnTools(`${books.length} kitap için etiket PDF dosyası oluşturuldu. Dosya: ${path}`);
  } catch (error) {
    reportOnTools(`Etiket PDF dosyası oluşturulamadı: ${errorText(error)}`, "danger");
  }
}

export function inventoryNumbers(books) {
  return Array.isArray(books) ? books.map((book) => String(book.bookId ?? "")) : [];
}
