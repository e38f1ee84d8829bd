// The book editor of the books view (administrator only): new copies, edits, copies, deletion,
// reporting lost, the ISBN look-up and the cover preview. Every value goes in as text or as a
// field value; the cover image only ever gets the data: URL the back end answers.
import { callCommand, errorText } from "./bridge.js";
import { clearBooksStatus, reportInEditor, reportOnList } from "./books-status.js";
import { focusBookSearch, searchBooks, selectBooksTab } from "./books.js";
import { refreshDashboard } from "./dashboard.js";
import { announce, focusLater, requireElement, setBadge } from "./dom.js";
import { confirmBox } from "./native.js";
import { isViewVisible } from "./navigation.js";
import { isAdmin } from "./state.js";
import { onGlobalEscape } from "./views.js";

const NO_ISBN_HELP = "ISBN'siz eski kitaplar elle kaydedilebilir.";

// BookInput key -> field id, in the form's order.
const FIELDS = [
  ["isbn", "book-isbn"],
  ["bookId", "book-id"],
  ["title", "book-title"],
  ["author", "book-author"],
  ["publisher", "book-publisher"],
  ["publicationYear", "book-year"],
  ["category", "book-category"],
  ["translator", "book-translator"],
  ["pageCount", "book-pages"],
  ["language", "book-language"],
  ["shelf", "book-shelf"],
  ["coverUrl", "book-cover"],
];

// Fields a look-up fills; the barcode and the shelf keep what the librarian typed.
const LOOKUP_KEYS = ["isbn", "title", "author", "publisher", "publicationYear", "category", "translator", "pageCount", "language", "coverUrl"];

let editing = null;
let el = {};

function lookUp() {
  const ids = [
    "books-panel-editor",
    "new-book",
    "book-form",
    "book-editor-heading",
    "book-editor-state",
    "lookup-isbn",
    "metadata-source",
    "generate-book-id",
    "cover-preview-frame",
    "book-cover-preview",
    "cover-preview-caption",
    "sync-copies-field",
    "sync-copies",
    "save-book",
    "copy-book",
    "mark-editor-book-lost",
    "delete-book",
    "cancel-book-edit",
    "book-operation-status",
    "copy-dialog",
    "copy-form",
    "copy-book-description",
    "copy-book-id",
    "copy-shelf",
    "copy-error",
    "cancel-copy",
    "save-copy",
    ...FIELDS.map(([, id]) => id),
  ];
  el = Object.fromEntries(ids.map((id) => [id, requireElement(`#${id}`)]));
}

const text = (value) => (value == null ? "" : String(value));

function bookInput() {
  return Object.fromEntries(FIELDS.map(([key, id]) => [key, el[id].value]));
}

function refreshAfterChange() {
  searchBooks();
  refreshDashboard().catch(() => {});
}

function backToList() {
  selectBooksTab("list");
  focusBookSearch();
}

async function nextInventoryNumber() {
  try {
    return await callCommand("next_inventory_number");
  } catch (error) {
    reportInEditor(`Demirbaş barkodu üretilemedi: ${errorText(error)}`, "danger");
    return null;
  }
}

function hideCover() {
  el["cover-preview-frame"].hidden = true;
  el["book-cover-preview"].removeAttribute("src");
  el["book-cover-preview"].removeAttribute("alt");
}

// The preview asks the back end for the image; the page itself never loads an outside address.
async function previewCover(url, title) {
  hideCover();
  if (text(url).trim() === "") return;
  const name = text(title) || "Kitap";
  el["cover-preview-caption"].textContent = "Kapak güvenli biçimde yükleniyor.";
  el["cover-preview-frame"].hidden = false;
  try {
    const dataUrl = await callCommand("fetch_cover_image", { url });
    el["book-cover-preview"].src = text(dataUrl);
    el["book-cover-preview"].alt = `${name} kapak görseli`;
    el["cover-preview-caption"].textContent = `${name} kapak önizlemesi`;
  } catch (error) {
    el["cover-preview-caption"].textContent = `Kapak önizlenemedi: ${errorText(error)}`;
  }
}

export function clearBookEditor(focus = false) {
  editing = null;
  el["book-form"].reset();
  el["sync-copies"].checked = false;
  clearBooksStatus();
  el["book-id"].readOnly = false;
  el["book-editor-heading"].textContent = "Yeni Kitap";
  el["book-editor-state"].textContent = "Yeni kayıt";
  setBadge(el["book-editor-state"], "neutral");
  for (const id of ["sync-copies-field", "copy-book", "mark-editor-book-lost", "delete-book"]) el[id].hidden = true;
  el["metadata-source"].textContent = NO_ISBN_HELP;
  hideCover();
  if (focus) el["book-isbn"].focus();
}

export function openBookEditor(record) {
  if (!isAdmin() || !record) return;
  clearBooksStatus();
  selectBooksTab("editor");
  editing = record;
  for (const [key, id] of FIELDS) el[id].value = text(record[key]);
  el["sync-copies"].checked = false;
  el["book-id"].readOnly = true;
  const title = text(record.title);
  const status = text(record.status);
  el["book-editor-heading"].textContent = `${title} Kitap Kaydı`;
  el["book-editor-state"].textContent = status;
  setBadge(el["book-editor-state"], status === "Rafta" ? "success" : "warning");
  const hasIsbn = text(record.isbn).trim() !== "";
  el["sync-copies-field"].hidden = !hasIsbn;
  el["copy-book"].hidden = false;
  el["delete-book"].hidden = false;
  const lost = el["mark-editor-book-lost"];
  lost.hidden = false;
  lost.disabled = status !== "Rafta";
  lost.setAttribute(
    "aria-label",
    status === "Rafta" ? `${title} kitabını kayıp işaretle` : `${title} kitabı ${status} durumunda olduğu için kayıp işaretlenemez`,
  );
  el["metadata-source"].textContent = hasIsbn
    ? `ISBN: ${text(record.isbn)}. Aynı ISBN'li kopyalar isteğe bağlı eşitlenebilir.`
    : "Bu kitap ISBN olmadan kaydedilmiş.";
  previewCover(record.coverUrl, title);
  el["books-panel-editor"].scrollIntoView({ behavior: "smooth", block: "start" });
  focusLater(el["book-title"], 250);
}

async function newBook() {
  if (!isAdmin()) return;
  selectBooksTab("editor");
  clearBookEditor(false);
  const number = await nextInventoryNumber();
  if (number !== null) el["book-id"].value = text(number);
  el["book-isbn"].focus();
}

async function generateBookId() {
  clearBooksStatus();
  const number = await nextInventoryNumber();
  if (number === null) return;
  el["book-id"].value = text(number);
  reportInEditor(`${text(number)} demirbaş barkodu üretildi.`);
  el["book-id"].focus();
}

async function lookUpIsbn() {
  clearBooksStatus();
  if (el["book-isbn"].value.trim() === "") {
    reportInEditor("Önce ISBN girin.", "danger");
    el["book-isbn"].focus();
    return;
  }
  const button = el["lookup-isbn"];
  button.disabled = true;
  button.textContent = "Künye aranıyor...";
  el["metadata-source"].textContent = "Okul kataloğu ve çevrimiçi künye kaynakları sorgulanıyor.";
  try {
    const metadata = await callCommand("lookup_book_metadata", { isbn: el["book-isbn"].value });
    const byKey = new Map(FIELDS);
    for (const key of LOOKUP_KEYS) el[byKey.get(key)].value = text(metadata[key]);
    const source = text(metadata.sourceLabel);
    el["metadata-source"].textContent = `Künye kaynağı: ${source}. Kaydetmeden önce alanları kontrol edin.`;
    previewCover(metadata.coverUrl, metadata.title);
    if (el["book-id"].value === "") el["book-id"].value = text(await callCommand("next_inventory_number"));
    reportInEditor(`Künye ${source} kaynağından getirildi.`);
    el["book-title"].focus();
  } catch (error) {
    el["metadata-source"].textContent = errorText(error);
    reportInEditor(`Künye getirilemedi: ${errorText(error)}`, "danger");
    el["book-isbn"].focus();
  } finally {
    button.disabled = false;
    button.textContent = "Künyeyi Getir";
  }
}

async function saveBook(event) {
  event.preventDefault();
  clearBooksStatus();
  if (el["book-id"].value.trim() === "") {
    const number = await nextInventoryNumber();
    if (number === null) return;
    el["book-id"].value = text(number);
  }
  el["save-book"].disabled = true;
  try {
    const result = await callCommand("save_inventory_book", {
      selectedBookId: editing ? editing.bookId : null,
      input: bookInput(),
      syncIsbnCopies: el["sync-copies"].checked,
    });
    clearBookEditor(false);
    refreshAfterChange();
    // The editor closes: the message goes to the list, where the librarian lands.
    reportOnList(text(result && result.message));
    backToList();
  } catch (error) {
    reportInEditor(`Kitap kaydedilemedi: ${errorText(error)}`, "danger");
    el["book-editor-state"].textContent = "Kayıt hatası";
    setBadge(el["book-editor-state"], "danger");
  } finally {
    el["save-book"].disabled = false;
  }
}

function clearFormToList() {
  clearBookEditor(false);
  backToList();
  reportOnList("Kitap formu temizlendi. Kitap Listesi bölümü açıldı.", "neutral");
}

async function openCopyDialog() {
  if (!editing) return;
  clearBooksStatus();
  el["copy-error"].textContent = "";
  el["copy-book-description"].textContent = `${text(editing.title)} için yeni demirbaş kopyası oluşturulacak.`;
  el["copy-shelf"].value = text(editing.shelf);
  const number = await nextInventoryNumber();
  if (number === null) return;
  el["copy-book-id"].value = text(number);
  el["copy-dialog"].showModal();
  focusLater(el["copy-book-id"]);
}

function closeCopyDialog() {
  el["copy-dialog"].close();
  el["copy-book"].focus();
}

async function saveCopy(event) {
  event.preventDefault();
  if (!editing) return;
  el["copy-error"].textContent = "";
  el["save-copy"].disabled = true;
  try {
    const result = await callCommand("create_book_copy", {
      sourceBookId: editing.bookId,
      newBookId: el["copy-book-id"].value,
      shelf: el["copy-shelf"].value,
    });
    el["copy-dialog"].close();
    reportOnList(text(result && result.message));
    refreshAfterChange();
    backToList();
  } catch (error) {
    // The dialog stays open: its own error line shows the refusal.
    const message = `Kopya oluşturulamadı: ${errorText(error)}`;
    el["copy-error"].textContent = message;
    announce(message, true);
    el["copy-book-id"].focus();
  } finally {
    el["save-copy"].disabled = false;
  }
}

// Deleting and reporting lost share their course: ask, run, then back to a fresh list.
async function confirmedChange({ question, cancelled, command, failure, button }) {
  const record = editing;
  clearBooksStatus();
  let yes;
  try {
    yes = await confirmBox(question);
  } catch (error) {
    reportInEditor(`${failure}: ${errorText(error)}`, "danger");
    return;
  }
  if (!yes) {
    reportInEditor(cancelled, "neutral");
    return;
  }
  button.disabled = true;
  try {
    const answer = await callCommand(command, { bookId: record.bookId });
    clearBookEditor(false);
    reportOnList(text(answer));
    refreshAfterChange();
    backToList();
  } catch (error) {
    reportInEditor(`${failure}: ${errorText(error)}`, "danger");
  } finally {
    button.disabled = false;
  }
}

function deleteBook() {
  if (!editing) return;
  confirmedChange({
    question: `${text(editing.title)} adlı kitap kalıcı olarak silinsin mi?`,
    cancelled: "Kitap silme işlemi iptal edildi.",
    command: "delete_inventory_book",
    failure: "Kitap silinemedi",
    button: el["delete-book"],
  });
}

function markLost() {
  if (!editing || editing.status !== "Rafta") {
    reportInEditor("Yalnız raftaki bir kitap kayıp olarak işaretlenebilir.", "danger");
    return;
  }
  confirmedChange({
    question: `${text(editing.title)} adlı kitap kayıp olarak işaretlensin mi?`,
    cancelled: "Kayıp işaretleme iptal edildi.",
    command: "mark_book_lost",
    failure: "Kitap kayıp olarak işaretlenemedi",
    button: el["mark-editor-book-lost"],
  });
}

function escapeInForm(event) {
  if (!isViewVisible("books") || !el["book-form"].contains(document.activeElement)) return false;
  event.preventDefault();
  clearFormToList();
  return true;
}

export function installBookEditor() {
  lookUp();
  el["new-book"].addEventListener("click", newBook);
  el["generate-book-id"].addEventListener("click", generateBookId);
  el["lookup-isbn"].addEventListener("click", lookUpIsbn);
  el["book-cover"].addEventListener("change", () => previewCover(el["book-cover"].value, el["book-title"].value));
  el["book-form"].addEventListener("submit", saveBook);
  el["cancel-book-edit"].addEventListener("click", clearFormToList);
  el["copy-book"].addEventListener("click", openCopyDialog);
  el["cancel-copy"].addEventListener("click", closeCopyDialog);
  el["copy-dialog"].addEventListener("cancel", (event) => {
    event.preventDefault();
    closeCopyDialog();
  });
  el["copy-form"].addEventListener("submit", saveCopy);
  el["delete-book"].addEventListener("click", deleteBook);
  el["mark-editor-book-lost"].addEventListener("click", markLost);
  onGlobalEscape(escapeInForm);
}
