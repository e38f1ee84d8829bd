// The cash box: the collected fines become a book purchase, with a note kept for the audit trail.
import { callCommand, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { announce, focusLater } from "./dom.js";
import { desk } from "./desk-elements.js";

function openCashClose() {
  if (desk.openCashClose.disabled) return;
  desk.cashCloseNote.value = "";
  if (!desk.cashCloseDialog.open) desk.cashCloseDialog.showModal();
  focusLater(desk.cashCloseNote);
}

function closeCashClose() {
  desk.cashCloseDialog.close();
  desk.openCashClose.focus();
}

async function submitCashClose(event) {
  event.preventDefault();
  const note = desk.cashCloseNote.value.trim();
  if (note === "") {
    announce("Kitap alımı için kısa bir açıklama yazın.", true);
    desk.cashCloseNote.focus();
    return;
  }
  desk.submitCashClose.disabled = true;
  try {
    let answer;
    try {
      answer = await callCommand("convert_cash_to_books", { note });
    } catch (error) {
      announce(`Kasa kapatılamadı: ${errorText(error)}`, true);
      desk.cashCloseNote.focus();
      return;
    }
    desk.cashCloseDialog.close();
    try {
      await refreshDashboard();
    } catch (error) {
      announce(`Kontrol paneli yenilenemedi: ${errorText(error)}`, true);
    }
    announce(typeof answer === "string" ? answer : "");
    desk.openCashClose.focus();
  } finally {
    desk.submitCashClose.disabled = false;
  }
}

export function installCashBox() {
  desk.openCashClose.addEventListener("click", openCashClose);
  desk.cancelCashClose.addEventListener("click", closeCashClose);
  // Escape does what the cancel button does, so the focus returns to the cash card.
  desk.cashCloseDialog.addEventListener("cancel", (event) => {
    event.preventDefault();
    closeCashClose();
  });
  desk.cashCloseForm.addEventListener("submit", submitCashClose);
}
