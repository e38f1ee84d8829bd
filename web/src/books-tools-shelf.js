// The bulk-shelf dialog: copies are scanned one by one into a list (Enter adds, never submits),
// then every listed copy moves to the new shelf in one command.
import { callCommand, errorText } from "./bridge.js";
import { announce, focusLater, requireElement } from "./dom.js";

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

function isListed(code) {
  return listed.some((book) => book.bookId === code);
}

function open() {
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
  if (isListed(code)) {
    field.value = "";
    announce(`${code} barkodu zaten listede.`);
    return;
  }
  let book;
  try {
    book = await callCommand("get_book", { bookId: code });
  } catch (error) {
    announce(`Barkod sorgulanamadı: ${errorText(error)}`, true);
    return;
  }
  if (book == null) {
    announce(`${code} barkoduyla demirbaş kitap bulunamadı.`, true);
    field.select();
    return;
  }
  if (field.value.trim().toUpperCase() === code) field.value = "";
  // A second scan of the same code may have been answered first.
  if (isListed(book.bookId)) {
    announce(`${book.bookId} barkodu zaten listede.`);
    return;
  }
  listed.push(book);
  render();
  announce(`${book.title} listeye eklendi. Toplam ${listed.length} kitap.`);
}

async function submit(event) {
  event.preventDefault();
  if (listed.length === 0) {
    announce("Rafı değiştirilecek en az bir kitap barkodu okutun.", true);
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
    announce(String(result && result.message != null ? result.message : ""), missing.length > 0);
    el["open-bulk-shelf"].focus();
  } catch (error) {
    announce(`Toplu raf işlemi yapılamadı: ${errorText(error)}`, true);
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
    announce("Toplu raf barkod listesi temizlendi.");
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
