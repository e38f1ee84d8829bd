// Views and the sidebar: which view shows, which entry is marked, and what entering a view does.
import { announce, focusLater } from "./dom.js";
import { ui } from "./elements.js";
import { hasDatabase, isAdmin, page } from "./state.js";
import { inventoryHasPendingWork, runEntryAction, runLeaveAction } from "./views.js";

// View key -> its section, its sidebar entry and where the focus goes on entry.
const VIEWS = {
  dashboard: { section: "dashboard-view", nav: "nav-dashboard", focus: ["main-content"] },
  // The desk takes the focus in its scan field, so that the first scan after opening it counts.
  scan: { section: "dashboard-view", nav: "nav-scan", focus: ["scan-code", "scan-heading"] },
  students: { section: "students-view", nav: "nav-students", focus: ["student-search", "students-heading"] },
  books: { section: "books-view", nav: "nav-books", focus: ["book-search", "books-heading"] },
  inventory: { section: "inventory-view", nav: "nav-books", focus: [] },
  "bulk-import": { section: "bulk-import-view", nav: "nav-student-import", focus: ["bulk-import-heading"] },
  serial: { section: "serial-view", nav: "nav-serial", focus: ["serial-heading"] },
  reports: { section: "reports-view", nav: "nav-reports", focus: ["reports-heading"] },
  analysis: { section: "analysis-view", nav: "nav-reports", focus: ["analysis-heading"] },
  leaderboard: { section: "leaderboard-view", nav: "nav-leaderboard", focus: ["leaderboard-heading"] },
  whatsapp: { section: "whatsapp-view", nav: "nav-whatsapp", focus: ["whatsapp-heading"] },
  settings: { section: "settings-view", nav: "nav-settings", focus: ["settings-heading"] },
};

const SECTIONS = [...new Set(Object.values(VIEWS).map((view) => view.section))].filter((id) => id !== "dashboard-view");

function firstPresent(ids) {
  for (const id of ids) {
    const element = document.getElementById(id);
    if (element) return element;
  }
  return null;
}

function showSections(key) {
  ui.dashboardView.hidden = key !== "dashboard" && key !== "scan";
  ui.scanStation.hidden = key !== "scan";
  const overdue = page.currentDashboard && Array.isArray(page.currentDashboard.overdueCalls)
    ? page.currentDashboard.overdueCalls.length > 0
    : false;
  for (const section of ui.dashboardOnly) {
    section.hidden = key === "scan" || (section === ui.overdueCallPanel && !overdue);
  }
  for (const id of SECTIONS) document.getElementById(id).hidden = VIEWS[key].section !== id;
}

function markEntry(key) {
  for (const entry of ui.navEntries) {
    const active = entry.id === VIEWS[key].nav;
    entry.classList.toggle("active", active);
    if (active) entry.setAttribute("aria-current", "page");
    else entry.removeAttribute("aria-current");
  }
}

export function isViewVisible(key) {
  return !document.getElementById(VIEWS[key].section).hidden && (key !== "scan" || !ui.scanStation.hidden);
}

export function showView(key) {
  if (!VIEWS[key]) return;
  const previous = page.currentViewKey;
  if (previous === "inventory" && key !== "inventory" && isAdmin() && inventoryHasPendingWork()) {
    announce("Sayım barkodları işleniyor veya kontrol bekliyor. Önce sayım ekranında işlemi tamamlayın.", true);
    return;
  }
  page.currentViewKey = key;
  showSections(key);
  if (previous !== key && (previous === "scan" || previous === "serial")) runLeaveAction(previous);
  markEntry(key);
  runEntryAction(key);
  if (key === "inventory") {
    const heading = ui.inventoryView.querySelector("h1");
    if (heading) heading.focus();
    return;
  }
  focusLater(firstPresent(VIEWS[key].focus));
}

// Sidebar entry -> the condition checked on click, the refusal when it fails, the view it opens.
const NAV_RULES = [
  ["nav-dashboard", () => true, null, "dashboard"],
  ["nav-scan", hasDatabase, "Hızlı işlemden önce veritabanı seçilmelidir.", "scan"],
  ["nav-students", hasDatabase, "Öğrenci listesinden önce veritabanı seçilmelidir.", "students"],
  ["nav-books", hasDatabase, "Kitap listesinden önce veritabanı seçilmelidir.", "books"],
  ["nav-student-import", isAdmin, null, "bulk-import"],
  ["nav-serial", isAdmin, null, "serial"],
  ["nav-reports", hasDatabase, "Raporlardan önce veritabanı seçilmelidir.", "reports"],
  ["nav-leaderboard", hasDatabase, "Altın Liderlik Tablosundan önce veritabanı seçilmelidir.", "leaderboard"],
  ["nav-whatsapp", () => true, null, "whatsapp"],
  ["nav-settings", isAdmin, "Zozeduduv Ayarları için yönetici girişi gereklidir.", "settings"],
];

export function installNavigation() {
  for (const [id, allowed, refusal, key] of NAV_RULES) {
    document.getElementById(id).addEventListener("click", (event) => {
      if (event.currentTarget.disabled) return;
      if (!allowed()) {
        if (refusal) announce(refusal, true);
        return;
      }
      showView(key);
    });
  }
  ui.openAnalysisFromReports.addEventListener("click", () => {
    if (!ui.openAnalysisFromReports.disabled) showView("analysis");
  });
  // The counting view opens from the books view once that view is built.
  document.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest("#open-inventory") : null;
    if (target && isAdmin() && hasDatabase()) showView("inventory");
  });
}
