// refreshDashboard: the dashboard's figures from dashboard_state. The desk and its tables hook in
// through onDashboardRendered.
import { callCommand } from "./bridge.js";
import { setTextById } from "./dom.js";
import { hasDatabase, page } from "./state.js";

const renderers = [];

export function onDashboardRendered(renderer) {
  renderers.push(renderer);
}

export function formatLira(value) {
  const amount = typeof value === "number" && Number.isFinite(value) ? value : 0;
  return new Intl.NumberFormat("tr-TR", { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(amount);
}

function renderMetrics(dashboard) {
  setTextById("book-count", dashboard.totalBooks ?? 0);
  setTextById("available-book-count", dashboard.availableBooks ?? 0);
  setTextById("student-count", dashboard.activeStudents ?? 0);
  setTextById("loan-count", dashboard.activeLoans ?? 0);
  setTextById("reservation-count", dashboard.pendingReservations ?? 0);
  setTextById("overdue-count", dashboard.overdueLoans ?? 0);
  setTextById("due-today-count", dashboard.dueToday ?? 0);
  setTextById("cash-balance", formatLira(dashboard.cashBalance));
}

// Without a database it does nothing; a failure goes to the caller.
export async function refreshDashboard() {
  if (!hasDatabase()) return;
  const dashboard = await callCommand("dashboard_state");
  page.currentDashboard = dashboard;
  renderMetrics(dashboard);
  for (const renderer of renderers) renderer(dashboard);
}
