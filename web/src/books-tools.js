// The books view's tools tab: the label basket, labels by registration date range or by chosen
// registration days, and the opener of the bulk-shelf dialog (books-tools-shelf.js). The label
// sheet itself is drawn and saved by labels-print.js.
import "./books-tools.css";
import { callCommand, errorText } from "./bridge.js";
import { installBulkShelf } from "./books-tools-shelf.js";
import { clearToolsStatus, reportOnTools } from "./books-status.js";
import { focusLater, requireElement } from "./dom.js";
import { forgetBasket, readBasket, writeBasket } from "./labels-basket.js";
import { inventoryNumbers, printLabels } from "./labels-print.js";
import { confirmBox } from "./native.js";
import { shownDay } from "./pdf-table.js";

const SHOWN_IN_DIALOG = 40;

let basket = [];
let el = {};

function lookUp() {
  const ids = [
    "label-basket-status",
    "add-selected-to-basket",
    "show-label-basket",
    "print-label-basket",
    "clear-label-basket",
    "date-label-form",
    "label-start-date",
    "label-end-date",
    "registration-day-label-form",
    "registration-day-options",
    "print-registration-days",
    "label-basket-dialog",
    "label-basket-summary",
    "label-basket-list",
    "close-label-basket",
  ];
  el = Object.fromEntries(ids.map((id) => [id, requireElement(`#${id}`)]));
}

function updatePanel() {
  el["label-basket-status"].textContent = `Etiket sepeti: ${basket.length} kitap`;
  const empty = basket.length === 0;
  for (const id of ["print-label-basket", "clear-label-basket", "show-label-basket"]) el[id].disabled = empty;
}

function loadBasket() {
  basket = readBasket();
  updatePanel();
}

function storeBasket(values) {
  basket = writeBasket(values);
  updatePanel();
}

function addSelected(selectedBookIds) {
  clearToolsStatus();
  const selection = selectedBookIds();
  if (selection.length === 0) {
    reportOnTools("Etiket sepetine eklemek için bu sayfadan en az bir kitap seçin.", "danger");
    return;
  }
  const before = basket.length;
  storeBasket([...basket, ...selection]);
  const added = basket.length - before;
  reportOnTools(
    added > 0
      ? `${added} yeni barkod sepete eklendi. Sepette toplam ${basket.length} kitap var.`
      : `Seçilen barkodlar zaten sepetteydi. Sepette toplam ${basket.length} kitap var.`,
  );
}

function showBasket() {
  clearToolsStatus();
  const shown = basket.slice(0, SHOWN_IN_DIALOG);
  el["label-basket-list"].replaceChildren(
    ...shown.map((bookId) => {
      const item = document.createElement("li");
      item.textContent = bookId;
      return item;
    }),
  );
  const rest = basket.length - shown.length;
  el["label-basket-summary"].textContent =
    rest > 0
      ? `Sepette ${basket.length} kitap var. İlk ${SHOWN_IN_DIALOG} barkod gösteriliyor; ${rest} barkod daha bulunuyor.`
      : `Sepette ${basket.length} kitap var.`;
  el["label-basket-dialog"].showModal();
  focusLater(el["close-label-basket"]);
}

async function clearBasket() {
  clearToolsStatus();
  if (basket.length === 0) {
    reportOnTools("Etiket sepeti zaten boş.", "neutral");
    return;
  }
  if (!(await confirmBox(`${basket.length} barkod etiket sepetinden çıkarılsın mı?`))) {
    reportOnTools("Etiket sepetini temizleme işlemi iptal edildi.", "neutral");
    return;
  }
  forgetBasket();
  basket = [];
  updatePanel();
  reportOnTools("Etiket sepeti boşaltıldı.");
}

async function printDateRange(event) {
  event.preventDefault();
  clearToolsStatus();
  let books;
  try {
    books = await callCommand("books_registered_between", {
      startDate: el["label-start-date"].value,
      endDate: el["label-end-date"].value,
    });
  } catch (error) {
    reportOnTools(`Tarih aralığı etiketleri hazırlanamadı: ${errorText(error)}`, "danger");
    return;
  }
  await printLabels(inventoryNumbers(books));
}

function dayBoxes() {
  return Array.from(el["registration-day-options"].querySelectorAll("input[name=registrationDay]"));
}

function updateDayButton() {
  el["print-registration-days"].disabled = !dayBoxes().some((box) => box.checked);
}

function dayNote(text) {
  const note = document.createElement("p");
  note.textContent = text;
  return note;
}

function dayOption(day) {
  const label = document.createElement("label");
  label.className = "registration-day";
  const box = document.createElement("input");
  box.type = "checkbox";
  box.name = "registrationDay";
  box.value = String(day.date ?? "");
  label.append(box, document.createTextNode(`${shownDay(day.date)}, ${day.bookCount} kitap`));
  return label;
}

async function loadRegistrationDays() {
  const area = el["registration-day-options"];
  area.replaceChildren(dayNote("Kayıt günleri yükleniyor."));
  el["print-registration-days"].disabled = true;
  try {
    const days = await callCommand("get_book_registration_dates");
    const list = Array.isArray(days) ? days : [];
    area.replaceChildren(...(list.length === 0 ? [dayNote("Henüz etiket üretilebilecek kayıt günü bulunmuyor.")] : list.map(dayOption)));
  } catch (error) {
    area.replaceChildren(dayNote(`Kayıt günleri okunamadı: ${errorText(error)}`));
  }
  updateDayButton();
}

async function printRegistrationDays(event) {
  event.preventDefault();
  clearToolsStatus();
  const dates = dayBoxes()
    .filter((box) => box.checked)
    .map((box) => box.value);
  if (dates.length === 0) {
    reportOnTools("Etiket için en az bir kayıt günü seçin.", "danger");
    return;
  }
  let books;
  try {
    books = await callCommand("books_registered_on_dates", { dates });
  } catch (error) {
    reportOnTools(`Seçili kayıt günlerinin etiketleri hazırlanamadı: ${errorText(error)}`, "danger");
    return;
  }
  if (!Array.isArray(books) || books.length === 0) {
    reportOnTools("Seçili kayıt günlerinde etiket basılacak kitap bulunamadı.", "danger");
    return;
  }
  await printLabels(inventoryNumbers(books));
}

// `selectedBookIds` reads the checked rows of the list tab, `searchBooks` searches its current page
// again, and `onEntry` runs a listener each time the view is entered by the administrator.
export function installBooksTools({ selectedBookIds, searchBooks, onEntry }) {
  lookUp();
  el["add-selected-to-basket"].addEventListener("click", () => addSelected(selectedBookIds));
  el["show-label-basket"].addEventListener("click", showBasket);
  el["close-label-basket"].addEventListener("click", () => {
    el["label-basket-dialog"].close();
    el["show-label-basket"].focus();
  });
  el["print-label-basket"].addEventListener("click", () => {
    clearToolsStatus();
    printLabels(basket);
  });
  el["clear-label-basket"].addEventListener("click", clearBasket);
  el["date-label-form"].addEventListener("submit", printDateRange);
  el["registration-day-options"].addEventListener("change", updateDayButton);
  el["registration-day-label-form"].addEventListener("submit", printRegistrationDays);
  installBulkShelf({ searchBooks });
  onEntry(() => {
    clearToolsStatus();
    loadBasket();
    loadRegistrationDays();
  });
}
