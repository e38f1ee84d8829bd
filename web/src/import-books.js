// The book half of the import centre: pick a spreadsheet, show the back end's preview, apply it
// by its token after a confirmation. Everything read from the file goes into the page as text.
import { callCommand, callService, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { announce, focusLater, requireElement, setBadge, setEnabled } from "./dom.js";
import { confirmBox } from "./native.js";
import { applyState } from "./roles.js";
import { isAdmin } from "./state.js";

export const BOOK_TABLE_LIMIT = 100;

export const BOOK_FILE_DIALOG = {
  title: "Demirbaş Excel dosyasını seçin",
  multiple: false,
  directory: false,
  filters: [{ name: "Excel", extensions: ["xlsx", "xls", "xlsb", "ods"] }],
};

let el = {};
let kept = null; // the last preview, until it is applied or replaced

function lookUp() {
  const ids = [
    "book-import-state",
    "preview-book-excel",
    "book-import-preview",
    "book-import-valid",
    "book-import-skipped",
    "book-import-errors",
    "book-import-messages",
    "book-import-rows",
    "apply-book-import",
  ];
  el = Object.fromEntries(ids.map((id) => [id, requireElement(`#${id}`)]));
}

function showBadge(text, tone) {
  el["book-import-state"].textContent = text;
  setBadge(el["book-import-state"], tone);
}

function list(value) {
  return Array.isArray(value) ? value : [];
}

function count(value) {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function paragraph(text, className) {
  const p = document.createElement("p");
  if (className) p.className = className;
  p.textContent = text == null ? "" : String(text);
  return p;
}

function cell(text) {
  const td = document.createElement("td");
  td.textContent = text == null ? "" : String(text);
  return td;
}

function wideRow(text) {
  const tr = document.createElement("tr");
  const td = cell(text);
  td.colSpan = 5;
  tr.append(td);
  return tr;
}

// The single path the dialog answered, or null for a cancel or more than one file.
function chosenPath(answer) {
  if (typeof answer === "string" && answer !== "") return answer;
  if (Array.isArray(answer) && answer.length === 1 && typeof answer[0] === "string") return answer[0];
  return null;
}

function renderMessages(preview) {
  const errors = list(preview.errors);
  const warnings = list(preview.warnings);
  const lines = [...errors.map((text) => paragraph(text, "message-error")), ...warnings.map((text) => paragraph(text))];
  if (lines.length === 0) lines.push(paragraph("Önizlemede engelleyici hata veya uyarı bulunmadı."));
  el["book-import-messages"].replaceChildren(...lines);
}

function renderRows(preview) {
  const rows = list(preview.rows);
  const body = el["book-import-rows"];
  if (rows.length === 0) {
    body.replaceChildren(wideRow("İçe aktarılabilecek yeni demirbaş bulunamadı."));
    return;
  }
  const shown = rows.slice(0, BOOK_TABLE_LIMIT).map((row) => {
    const tr = document.createElement("tr");
    tr.append(cell(row.bookId), cell(row.isbn || "-"), cell(row.title), cell(row.author), cell(row.shelf || "-"));
    return tr;
  });
  if (rows.length > BOOK_TABLE_LIMIT) {
    shown.push(wideRow(`Tabloda ilk ${BOOK_TABLE_LIMIT} kayıt gösteriliyor. Pakette toplam ${rows.length} demirbaş var.`));
  }
  body.replaceChildren(...shown);
}

function showPreview(preview) {
  const errors = list(preview.errors).length;
  const canApply = preview.canApply === true;
  el["book-import-valid"].textContent = String(count(preview.validCount));
  el["book-import-skipped"].textContent = String(count(preview.skippedCount));
  el["book-import-errors"].textContent = String(errors);
  renderMessages(preview);
  renderRows(preview);
  el["book-import-preview"].hidden = false;
  setEnabled(el["apply-book-import"], canApply);
  if (canApply) showBadge("Uygulamaya hazır", "success");
  else showBadge("İşlem durduruldu", "danger");
  announce(
    `Demirbaş önizlemesi tamamlandı. ${count(preview.validCount)} kitap içe aktarılacak, ${count(preview.skippedCount)} kayıt atlanacak, ${errors} engelleyici hata var.`,
    !canApply,
  );
}

export async function previewBookImport() {
  if (!isAdmin()) {
    announce("Demirbaş aktarımı için yönetici girişi gereklidir.", true);
    return;
  }
  let path = null;
  try {
    path = chosenPath(await callService("dialog.open", BOOK_FILE_DIALOG));
  } catch (error) {
    announce(`Demirbaş önizlemesi hazırlanamadı: ${errorText(error)}`, true);
    return;
  }
  if (path === null) {
    announce("Demirbaş dosyası seçimi iptal edildi.");
    return;
  }
  kept = null;
  setEnabled(el["apply-book-import"], false);
  showBadge("Dosya inceleniyor", "warning");
  announce("Demirbaş Excel dosyası inceleniyor.");
  let preview;
  try {
    preview = await callCommand("preview_book_import", { path });
  } catch (error) {
    showBadge("Önizleme hatası", "danger");
    announce(`Demirbaş önizlemesi hazırlanamadı: ${errorText(error)}`, true);
    return;
  }
  kept = preview && typeof preview === "object" ? preview : {};
  showPreview(kept);
}

// The library summary and the dashboard follow the new books; the import itself has succeeded
// when this runs, so a failure here is told on its own.
async function refreshAfterImport() {
  try {
    applyState(await callCommand("bootstrap_state"));
    await refreshDashboard();
  } catch (error) {
    announce(`Uygulama durumu okunamadı: ${errorText(error)}`, true);
  }
}

export async function applyBookImport() {
  if (!kept || kept.canApply !== true) {
    announce("Uygulanabilir bir demirbaş önizlemesi bulunmuyor.", true);
    return;
  }
  const preview = kept;
  let yes;
  try {
    yes = await confirmBox(`${count(preview.validCount)} yeni demirbaş kitap içe aktarılsın mı?`);
  } catch (error) {
    announce(`Demirbaş aktarımı uygulanamadı: ${errorText(error)}`, true);
    return;
  }
  if (!yes) {
    announce("Demirbaş aktarımı iptal edildi.");
    return;
  }
  setEnabled(el["apply-book-import"], false);
  showBadge("Uygulanıyor", "warning");
  let result;
  try {
    result = await callCommand("apply_book_import", { previewToken: preview.previewToken });
  } catch (error) {
    showBadge("Uygulama durduruldu", "danger");
    announce(`Demirbaş aktarımı uygulanamadı: ${errorText(error)}`, true);
    setEnabled(el["apply-book-import"], true);
    return;
  }
  if (kept === preview) kept = null;
  showBadge("Tamamlandı", "success");
  const message = result && typeof result.message === "string" ? result.message : "";
  el["book-import-messages"].replaceChildren(paragraph(message));
  await refreshAfterImport();
  announce(message);
  focusLater(el["preview-book-excel"]);
}

export function installBookImport() {
  lookUp();
  el["preview-book-excel"].addEventListener("click", () => previewBookImport());
  el["apply-book-import"].addEventListener("click", () => applyBookImport());
}
