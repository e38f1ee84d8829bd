// The books view: its tabs and the paged search over every inventory copy. The editor lives in
// books-editor.js and joins through openBookEditor.
import { callCommand, errorText } from "./bridge.js";
import { clearBooksStatus, reportSearchFailure, searchSucceeded } from "./books-status.js";
import { installBooksTools } from "./books-tools.js";
import { announce, focusLater, requireElement, setBadge } from "./dom.js";
import { isViewVisible } from "./navigation.js";
import { hasDatabase, isAdmin } from "./state.js";
import { onStateApplied, onViewEntry } from "./views.js";

export const BOOK_PAGE_SIZE = 10;

const HELP_ADMIN =
  "Demirbaşları arayın, künyeyi düzenleyin, etiket sepetini yönetin ve raf işlemlerini tek çalışma alanından yürütün.";
const HELP_DUTY = "Kitapları arayın, rafını ve durumunu görüntüleyin. Düzenleme ve raf işlemleri yöneticiye aittir.";

const SHOWN_STATUS = { OduncVerildi: "Ödünçte", Kayip: "Kayıp" };

export function shownBookStatus(status) {
  return Object.prototype.hasOwnProperty.call(SHOWN_STATUS, status) ? SHOWN_STATUS[status] : status ?? "";
}

const view = {
  currentPage: 1,
  totalPages: 1,
  sequence: 0,
  timer: null,
  openEditor: () => {},
};

let el = {};

function lookUp() {
  const ids = [
    "books-view-help",
    "book-result-count",
    "book-search-form",
    "book-search",
    "book-results-body",
    "book-select-all",
    "book-page-status",
    "previous-book-page",
    "next-book-page",
  ];
  el = Object.fromEntries(ids.map((id) => [id, requireElement(`#${id}`)]));
}

// The tabs and panels are looked up without the check: the tools panel fills in later.
function tabs() {
  return Array.from(document.querySelectorAll("#books-view [role=tab]"));
}

function panelOf(tab) {
  return document.getElementById(tab.getAttribute("aria-controls"));
}

export function selectBooksTab(name) {
  if (name !== "list" && !isAdmin()) return;
  const chosen = document.getElementById(`books-tab-${name}`);
  if (!chosen) return;
  for (const tab of tabs()) {
    const active = tab === chosen;
    tab.setAttribute("aria-selected", active ? "true" : "false");
    tab.tabIndex = active ? 0 : -1;
    const panel = panelOf(tab);
    if (panel) panel.hidden = !active;
  }
}

function tabName(tab) {
  return tab.id.replace("books-tab-", "");
}

function onTabKey(event) {
  const visible = tabs().filter((tab) => !tab.hidden);
  const index = visible.indexOf(event.currentTarget);
  if (index < 0) return;
  let next;
  if (event.key === "ArrowRight") next = visible[(index + 1) % visible.length];
  else if (event.key === "ArrowLeft") next = visible[(index - 1 + visible.length) % visible.length];
  else if (event.key === "Home") next = visible[0];
  else if (event.key === "End") next = visible[visible.length - 1];
  else return;
  event.preventDefault();
  selectBooksTab(tabName(next));
  next.focus();
}

export function focusBookSearch(delay = 30) {
  focusLater(el["book-search"], delay);
}

function rowCheckboxes() {
  return Array.from(el["book-results-body"].querySelectorAll("input[type=checkbox]"));
}

// The ids of the checked rows of the rendered page (the label basket reads them).
export function selectedBookIds() {
  return rowCheckboxes()
    .filter((box) => box.checked)
    .map((box) => box.value);
}

function basketButton() {
  return document.getElementById("add-selected-to-basket");
}

function updateSelection() {
  const boxes = rowCheckboxes();
  const checked = boxes.filter((box) => box.checked).length;
  el["book-select-all"].checked = boxes.length > 0 && checked === boxes.length;
  el["book-select-all"].indeterminate = checked > 0 && checked < boxes.length;
  const basket = basketButton();
  if (basket) basket.disabled = checked === 0;
}

function cell(text) {
  const td = document.createElement("td");
  td.textContent = text;
  return td;
}

function adminCell(admin) {
  const td = document.createElement("td");
  td.className = "admin-action";
  td.hidden = !admin;
  return td;
}

function bookRow(book, admin) {
  const row = document.createElement("tr");
  const title = book.title ?? "";
  const id = book.bookId ?? "";
  if (admin) {
    const td = adminCell(admin);
    td.classList.add("select-cell");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.value = id;
    box.setAttribute("aria-label", `${title}, ${id} seç`);
    box.addEventListener("change", updateSelection);
    td.append(box);
    row.append(td);
  }
  row.append(cell(id), cell(shownBookStatus(book.status)), cell(title), cell(book.author || "Belirtilmemiş"), cell(book.shelf || "-"));
  if (admin) {
    const td = adminCell(admin);
    const edit = document.createElement("button");
    edit.type = "button";
    edit.className = "table-action";
    edit.textContent = "Düzenle";
    edit.setAttribute("aria-label", `${title} kitabını düzenle`);
    edit.addEventListener("click", () => view.openEditor(book));
    td.append(edit);
    row.append(td);
  }
  return row;
}

function renderPage(answer) {
  const admin = isAdmin();
  const items = Array.isArray(answer.items) ? answer.items : [];
  view.currentPage = Number.isInteger(answer.page) ? answer.page : 1;
  view.totalPages = Number.isInteger(answer.totalPages) ? answer.totalPages : 1;
  const total = Number.isInteger(answer.total) ? answer.total : items.length;
  const rows = items.map((book) => bookRow(book, admin));
  if (rows.length === 0) {
    const row = document.createElement("tr");
    const td = cell("Aramanıza uygun demirbaş kitap bulunamadı.");
    td.colSpan = admin ? 7 : 5;
    row.append(td);
    rows.push(row);
  }
  el["book-results-body"].replaceChildren(...rows);
  el["book-result-count"].textContent = `${total} kitap`;
  setBadge(el["book-result-count"], total > 0 ? "success" : "neutral");
  el["book-page-status"].textContent = `Sayfa ${view.currentPage} / ${view.totalPages}. Her sayfada ${BOOK_PAGE_SIZE} kitap gösteriliyor.`;
  el["previous-book-page"].disabled = view.currentPage <= 1;
  el["next-book-page"].disabled = view.currentPage >= view.totalPages;
  el["book-select-all"].checked = false;
  el["book-select-all"].indeterminate = false;
  el["book-select-all"].disabled = items.length === 0;
  const basket = basketButton();
  if (basket) basket.disabled = true;
  return total;
}

// Searches page `page` (default: the current one); answers of older searches are dropped.
export async function searchBooks(page = view.currentPage) {
  if (!hasDatabase()) return;
  const sequence = ++view.sequence;
  el["book-result-count"].textContent = "Aranıyor";
  setBadge(el["book-result-count"], "warning");
  try {
    const answer = await callCommand("search_book_page", { query: el["book-search"].value, page, pageSize: BOOK_PAGE_SIZE });
    if (sequence !== view.sequence) return;
    const total = renderPage(answer || {});
    searchSucceeded();
    announce(`${total} kitap bulundu. Sayfa ${view.currentPage} / ${view.totalPages}.`);
  } catch (error) {
    if (sequence !== view.sequence) return;
    el["book-result-count"].textContent = "Arama hatası";
    setBadge(el["book-result-count"], "danger");
    reportSearchFailure(`Kitap araması yapılamadı: ${errorText(error)}`);
  }
}

function cancelTimer() {
  if (view.timer !== null) clearTimeout(view.timer);
  view.timer = null;
}

// The label tools of the tools panel load their lists here when the view is entered.
const entryListeners = [];

export function onBooksEntry(listener) {
  entryListeners.push(listener);
}

function enterView() {
  clearBooksStatus();
  selectBooksTab("list");
  if (isAdmin()) for (const listener of entryListeners) listener();
  view.currentPage = 1;
  searchBooks(1);
}

function applyRole(state, roleChanged) {
  el["books-view-help"].textContent = isAdmin() ? HELP_ADMIN : HELP_DUTY;
  if (!isAdmin()) selectBooksTab("list");
  if (roleChanged && hasDatabase() && isViewVisible("books")) searchBooks();
}

// `openEditor` opens the editor on one record; the editor module hands it in.
export function installBooksView({ openEditor }) {
  lookUp();
  view.openEditor = openEditor;
  for (const tab of tabs()) {
    tab.addEventListener("click", () => selectBooksTab(tabName(tab)));
    tab.addEventListener("keydown", onTabKey);
  }
  el["book-search"].addEventListener("input", () => {
    clearBooksStatus();
    cancelTimer();
    view.timer = setTimeout(() => {
      view.timer = null;
      searchBooks(1);
    }, 300);
  });
  el["book-search-form"].addEventListener("submit", (event) => {
    event.preventDefault();
    clearBooksStatus();
    cancelTimer();
    searchBooks(1);
  });
  el["previous-book-page"].addEventListener("click", () => {
    clearBooksStatus();
    if (view.currentPage > 1) searchBooks(view.currentPage - 1);
  });
  el["next-book-page"].addEventListener("click", () => {
    clearBooksStatus();
    if (view.currentPage < view.totalPages) searchBooks(view.currentPage + 1);
  });
  el["book-select-all"].addEventListener("change", () => {
    for (const box of rowCheckboxes()) box.checked = el["book-select-all"].checked;
    updateSelection();
  });
  onViewEntry("books", enterView);
  onStateApplied(applyRole);
  installBooksTools({ selectedBookIds, searchBooks, onEntry: onBooksEntry });
}
