// The dashboard's visible line: the cash box's result, and the notice of the two session events
// (the idle session's end, a password change) that bring the librarian back here in duty mode.
import { ui } from "./elements.js";
import { clearStatus, showStatus } from "./view-status.js";
import { onStateApplied, onViewEntry } from "./views.js";

export function reportOnDashboard(text, tone = "success") {
  showStatus(ui.dashboardStatus, text, tone);
}

export function clearDashboardStatus() {
  clearStatus(ui.dashboardStatus);
}

// Entering the dashboard or a change of role starts afresh; the session events write their notice
// after both.
export function installDashboardStatus() {
  onViewEntry("dashboard", clearDashboardStatus);
  onStateApplied((state, roleChanged) => {
    if (roleChanged) clearDashboardStatus();
  });
}
