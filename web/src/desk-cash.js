// The cash box: the collected fines become a book purchase, with a note kept for the audit trail.
// Refusals stay in the dialog's line; the answer goes to the dashboard's line once it has closed.
import { callCommand, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { clearDashboardStatus, reportOnDashboard } from "./dashboard-status.js";
import { focusLater } from "./dom.js";
import { desk } from "./desk-elements.js";
import { ui } from "./elements.js";
import { clearStatus, showStatus } from "./view-status.js";

function openCashClose() {
  if (desk.openCashClose.disabled) return;
  clearDashboardStatus();
  clearStatus(desk.cashCloseStatus);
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
  clearStatus(desk.cashCloseStatus);
  if (note === "") {
    showStatus(desk.cashCloseStatus, "Kitap alımı için kısa bir açıklama yazın.", "danger");
    desk.cashCloseNote.focus();
    return;
  }
  desk.submitCashClose.disabled = true;
  try {
    let answer;
    try {
      answer = await callCommand("convert_cash_to_books", { note });
    } catch (error) {
      showStatus(desk.cashCloseStatus, `Kasa kapatılamadı: ${errorText(error)}`, "danger");
      desk.cashCloseNote.focus();
      return;
    }
    desk.cashCloseDialog.close();
    const text = typeof answer === "string" ? answer : "";
    try {
      await refreshDashboard();
      reportOnDashboard(text);
    } catch (error) {
      reportOnDashboard(`${text} Kontrol paneli yenilenemedi: ${errorText(error)}`, "danger");
    }
    // An empty cash box disables its button: the focus then waits at the top of the dashboard.
    (desk.openCashClose.disabled ? ui.mainContent : desk.openCashClose).focus();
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
