// Every element the frame's script holds, looked up once at start. A missing one stops the script.
import { requireElement } from "./dom.js";

export const NAV_IDS = [
  "nav-dashboard",
  "nav-scan",
  "nav-students",
  "nav-books",
  "nav-student-import",
  "nav-serial",
  "nav-reports",
  "nav-leaderboard",
  "nav-whatsapp",
  "nav-settings",
];

const IDS = [
  ...NAV_IDS,
  "app-school-title",
  "theme-select",
  "admin-toggle",
  "role-summary",
  "version-label",
  "main-content",
  "dashboard-view",
  "scan-station",
  "overdue-call-panel",
  "students-view",
  "bulk-import-view",
  "inventory-view",
  "books-view",
  "serial-view",
  "reports-view",
  "leaderboard-view",
  "leaderboard-heading",
  "create-certificates",
  "open-season-reset",
  "season-reset-dialog",
  "season-reset-form",
  "season-reset-confirmation",
  "season-reset-error",
  "confirm-season-reset",
  "cancel-season-reset",
  "whatsapp-view",
  "analysis-view",
  "settings-view",
  "open-analysis-from-reports",
  "database-facts",
  "database-state",
  "database-description",
  "database-security-mode",
  "database-security-description",
  "upgrade-database-security",
  "check-for-update",
  "update-operation-status",
  "admin-dialog",
  "admin-form",
  "admin-password",
  "admin-error",
  "cancel-admin",
  "first-run-dialog",
  "first-run-form",
  "first-run-password",
  "first-run-confirmation",
  "first-run-error",
  "initialize-database",
  "database-recovery-dialog",
  "database-recovery-form",
  "database-recovery-password",
  "database-recovery-error",
  "cancel-database-recovery",
  "update-dialog",
  "update-dialog-title",
  "update-dialog-description",
  "update-release-notes",
  "update-install-status",
  "update-progress",
  "defer-update",
  "install-update",
  "live-status",
  "alert-status",
];

export const ui = {};

function camel(id) {
  return id.replace(/-([a-z])/g, (_, letter) => letter.toUpperCase());
}

export function lookUpElements() {
  for (const id of IDS) ui[camel(id)] = requireElement(`#${id}`);
  ui.dashboardOnly = Array.from(document.querySelectorAll("[data-dashboard-only]"));
  ui.navEntries = NAV_IDS.map((id) => ui[camel(id)]);
}
