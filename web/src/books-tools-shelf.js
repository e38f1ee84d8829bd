// The bulk-shelf dialog: copies are scanned one by one into a list (Enter adds, never submits),
// then every listed copy moves to the new shelf in one command. What happens while the dialog is
// open is shown in its own line; the answer of the move, once the dialog has closed, in the tools
// tab's line.
import { callCommand, errorText } from "./bridge.js";
import { clearToolsStatus, reportOnTools } from "./books-status.js";
import { focusLater, requireElement } from "./dom.js";
import { clearStatus, showStatus } from "./view-status.js";

let listed = [];
let el = {};
let searchAgain = () => {};

function lookUp() {
  const ids = [
    "open-bulk-shelf",
    "bulk-shelf-dialog",
    "bulk-shelf-form",
    "bulk-shelf-barcode",
    "bulk-shelf-count",
    "bulk-shelf-status",
    "bulk-shelf-list",
    "bulk-shelf-value",
    "cancel-bulk-shelf",
    "clear-bulk-shelf",
    "save-bulk-shelf",
  ];
  el = Object.fromEntries(ids.map((id) => [id, requireElement(`#${id}`)]));
}

function bookCard(book) {
  const card = document.createElement("div");
  card.className = "bulk-shelf-card";
  card.setAttribute("role", "listitem");
  const label = document.createElement("span");
  label.textContent = `${book.bookId}: ${book.title ?? ""}`;
  const remove = document.createElement("button");
  remove.type = "button";
  remove.textContent = "Çıkar";
  remove.setAttribute("aria-label", `${book.bookId} barkodunu listeden çıkar`);
  remove.addEventListener("click", () => {
    listed = listed.filter((entry) => entry !== book);
    render();
    el["bulk-shelf-barcode"].focus();
  });
  card.append(label, remove);
  return card;
}

function render() {
  el["bulk-shelf-count"].textContent = listed.length === 0 ? "Henüz barkod eklenmedi." : `${listed.length} barkod listeye eklendi.`;
  el["bulk-shelf-list"].replaceChildren(...listed.map(bookCard));
}

function report(text, tone = "success") {
  showStatus(el["bulk-shelf-status"], text, tone);
}

function isListed(code) {
  return listed.some((book) => book.bookId === code);
}

function open() {
  clearToolsStatus();
  clearStatus(el["bulk-shelf-status"]);
  listed = [];
  el["bulk-shelf-barcode"].value = "";
  el["bulk-shelf-value"].value = "";
  render();
  el["bulk-shelf-dialog"].showModal();
  focusLater(el["bulk-shelf-barcode"]);
}

function close() {
  if (el["bulk-shelf-dialog"].open) el["bulk-shelf-dialog"].close();
  listed = [];
}

async function scan() {
  const field = el["bulk-shelf-barcode"];
  // Plain Unicode upper-casing: inventory numbers are codes, not Turkish words.
  const code = field.value.trim().toUpperCase();
  if (code === "") return;
  clearStatus(el["bulk-shelf-status"]);
  if (isListed(code)) {
    field.value = "";
    report(`${code} barkodu zaten listede.`, "neutral");
    return;
  }
  let book;
  try {
    book = await callCommand("get_book", { bookId: code });
  } catch (error) {
    report(`Barkod sorgulanamadı: ${errorText(error)}`, "danger");
    return;
  }
  if (book == null) {
    report(`${code} barkoduyla demirbaş kitap bulunamadı.`, "danger");
    field.select();
    return;
  }
  if (field.value.trim().toUpperCase() === code) field.value = "";
  // A second scan of the same code may have been answered first.
  if (isListed(book.bookId)) {
    report(`${book.bookId} barkodu zaten listede.`, "neutral");
    return;
  }
  listed.push(book);
  render();
  report(`${book.title} listeye eklendi. Toplam ${listed.length} kitap.`);
}

async function submit(event) {
  event.preventDefault();
  clearStatus(el["bulk-shelf-status"]);
  if (listed.length === 0) {
    report("Rafı değiştirilecek en az bir kitap barkodu okutun.", "danger");
    el["bulk-shelf-barcode"].focus();
    return;
  }
  el["save-bulk-shelf"].disabled = true;
  try {
    const result = await callCommand("bulk_update_book_shelf", {
      bookIds: listed.map((book) => book.bookId),
      shelf: el["bulk-shelf-value"].value,
    });
    close();
    searchAgain();
    const missing = result && Array.isArray(result.missing) ? result.missing : [];
    reportOnTools(String(result && result.message != null ? result.message : ""), missing.length > 0 ? "danger" : "success");
    el["open-bulk-shelf"].focus();
  } catch (error) {
    report(`Toplu raf işlemi yapılamadı: ${errorText(error)}`, "danger");
    el["bulk-shelf-value"].focus();
  } finally {
    el["save-bulk-shelf"].disabled = false;
  }
}

export function installBulkShelf({ searchBooks }) {
  lookUp();
  searchAgain = () => searchBooks();
  el["open-bulk-shelf"].addEventListener("click", open);
  el["bulk-shelf-barcode"].addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    scan();
  });
  el["clear-bulk-shelf"].addEventListener("click", () => {
    listed = [];
    render();
    el["bulk-shelf-barcode"].focus();
    report("Toplu raf barkod listesi temizlendi.", "neutral");
  });
  el["cancel-bulk-shelf"].addEventListener("click", () => {
    close();
    el["open-bulk-shelf"].focus();
  });
  // Escape closes the dialog too; the list goes with it.
  el["bulk-shelf-dialog"].addEventListener("close", () => {
    listed = [];
  });
  el["bulk-shelf-form"].addEventListener("submit", submit);
}
