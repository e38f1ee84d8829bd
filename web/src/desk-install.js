// Joins the dashboard and the lending desk to the frame: elements, listeners and view hooks.
import { onDashboardRendered } from "./dashboard.js";
import { renderDashboardTables } from "./dashboard-tables.js";
import { clearDesk, identifyCode, reenterDesk, reportLostBook } from "./desk.js";
import { changeCamera, startDeskCamera, stopDeskCamera } from "./desk-camera.js";
import { installCashBox } from "./desk-cash.js";
import { desk, lookUpDeskElements } from "./desk-elements.js";
import { deskState, updateDeskButtons } from "./desk-state.js";
import { onGlobalEscape, onStateApplied, onViewEntry, onViewLeave } from "./views.js";

// Escape in the book form belongs to the books view.
function escapeClearsDesk() {
  if (!deskState.student) return false;
  const active = document.activeElement;
  if (active && active.closest && active.closest("#book-form")) return false;
  clearDesk();
  return true;
}

export function installDesk() {
  lookUpDeskElements();
  onDashboardRendered((dashboard) => {
    renderDashboardTables(dashboard);
    updateDeskButtons();
  });
  onStateApplied(() => updateDeskButtons());
  onViewEntry("scan", reenterDesk);
  onViewLeave("scan", () => stopDeskCamera(false));
  onGlobalEscape(escapeClearsDesk);
  window.addEventListener("pagehide", () => stopDeskCamera(false));

  desk.scanForm.addEventListener("submit", (event) => {
    event.preventDefault();
    identifyCode(desk.scanCode.value);
  });
  desk.deskStudentClear.addEventListener("click", () => clearDesk());
  desk.markLostBook.addEventListener("click", reportLostBook);
  desk.startWebcam.addEventListener("click", () => startDeskCamera());
  desk.stopWebcam.addEventListener("click", () => stopDeskCamera(true));
  desk.webcamDevice.addEventListener("change", changeCamera);
  installCashBox();
}
