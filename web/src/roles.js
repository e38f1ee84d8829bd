// applyState: one application state record decides the role, the navigation, the role-dependent
// controls and the database facts shown. Every value from the record goes in as text.
import { setBadge, setEnabled, setTextById } from "./dom.js";
import { ui } from "./elements.js";
import { isViewVisible, showView } from "./navigation.js";
import { hasDatabase, isAdmin, page } from "./state.js";
import { PRODUCT_NAME, VAULT_SECURITY_MODE } from "./texts.js";
import { disposeInventory, notifyStateApplied } from "./views.js";

export function sessionMinutes(secondsLeft) {
  const seconds = typeof secondsLeft === "number" && Number.isFinite(secondsLeft) ? secondsLeft : 0;
  return Math.max(1, Math.ceil(seconds / 60));
}

export function renderRoleSummary() {
  const strong = document.createElement("strong");
  const admin = isAdmin();
  strong.textContent = admin ? "Yönetici modu" : "Nöbetçi modu";
  const line = admin
    ? `Korunan işlemler açık. Hareketsizlik süresi: ${sessionMinutes(page.currentState.adminSessionSecondsLeft)} dakika.`
    : "Günlük işlemler için hazır.";
  ui.roleSummary.replaceChildren(strong, document.createElement("br"), document.createTextNode(line));
}

function schoolOf(state) {
  const name = state.database && typeof state.database.schoolName === "string" ? state.database.schoolName.trim() : "";
  return name;
}

function applyTitles(state) {
  ui.versionLabel.textContent = `Sürüm ${state.appVersion ?? ""}`;
  const school = schoolOf(state);
  ui.appSchoolTitle.textContent = school || PRODUCT_NAME;
  document.title = school ? `${school} · ${PRODUCT_NAME}` : PRODUCT_NAME;
}

function applyNavigation() {
  const database = hasDatabase();
  const adminWithDatabase = database && isAdmin();
  setEnabled(ui.navDashboard, true);
  for (const entry of [ui.navScan, ui.navStudents, ui.navBooks, ui.navReports, ui.navLeaderboard]) setEnabled(entry, database);
  for (const entry of [ui.navStudentImport, ui.navSerial, ui.navWhatsapp, ui.navSettings]) setEnabled(entry, adminWithDatabase);
  ui.navBooks.setAttribute("aria-label", database ? "Demirbaş Kitaplar" : "Demirbaş Kitaplar, önce veritabanını açın");
  ui.openAnalysisFromReports.disabled = !database;
}

// Controls of the views that follow the role; those of views not built yet are skipped.
function applyRoleControls() {
  const admin = isAdmin();
  const database = hasDatabase();
  for (const element of document.querySelectorAll(".admin-action")) element.hidden = !admin;
  const toggle = (id, hidden, disabled) => {
    const element = document.getElementById(id);
    if (!element) return;
    if (hidden !== undefined) element.hidden = hidden;
    if (disabled !== undefined) element.disabled = disabled;
  };
  toggle("serial-loan-lock", undefined, !database);
  toggle("create-certificates", !(admin && database));
  toggle("open-season-reset", !(admin && database));
  toggle("new-student", !admin);
  toggle("preview-student-pdf", !admin, !(admin && database));
  toggle("preview-student-excel", !admin);
  toggle("preview-book-excel", undefined, !(admin && database));
  toggle("graduation-panel", !admin);
}

function applyFallback() {
  const database = hasDatabase();
  const admin = isAdmin();
  const key = page.currentViewKey;
  const fallBack =
    (isViewVisible("books") && !database) ||
    (["reports", "leaderboard", "analysis"].some((view) => isViewVisible(view)) && !database) ||
    (["whatsapp", "settings", "inventory"].some((view) => isViewVisible(view)) && (!admin || !database)) ||
    (key === "scan" && !database) ||
    ((key === "bulk-import" || key === "serial") && (!admin || !database));
  if (fallBack) showView("dashboard");
}

function applyDatabasePanel(state) {
  const database = state.database;
  ui.databaseFacts.hidden = !database;
  if (!database) {
    setBadge(ui.databaseState, "warning");
    ui.databaseState.textContent = "İlk kurulum gerekli";
    ui.databaseDescription.textContent =
      "Yeni veritabanı, yönetici parolası belirlendikten sonra kullanıcı veri klasöründeki Sorvek_Vaduvodoz klasöründe otomatik oluşturulacaktır.";
    ui.databaseSecurityMode.textContent = "-";
    for (const id of ["book-count", "available-book-count", "student-count", "loan-count", "reservation-count"]) setTextById(id, 0);
    return;
  }
  ui.databaseDescription.textContent =
    "Veritabanı güvenli sistem konumunda otomatik bulundu. Okul ve kayıt özeti aşağıda gösterilmektedir.";
  setBadge(ui.databaseState, "success");
  ui.databaseState.textContent = "Önizleme hazır";
  setTextById("school-name", database.schoolName || "Okul adı belirtilmemiş");
  setTextById("database-name", database.fileName);
  setTextById("schema-status", database.schemaLabel);
  ui.databaseSecurityMode.textContent = database.securityMode ?? "";
  const vault = database.securityMode === VAULT_SECURITY_MODE;
  ui.databaseSecurityDescription.textContent = vault
    ? "Veritabanı anahtarı bu kullanıcı hesabının sistem anahtar kasasında tutuluyor. Her yedek, yönetici parolasıyla açılabilen taşınabilir kurtarma zarfını da içerir."
    : "Veritabanı eski uyumluluk anahtarını kullanıyor. Güvenlik yükseltmesi, önce doğrulanmış yedek alır ve anahtarı sistem anahtar kasasına taşır.";
  ui.upgradeDatabaseSecurity.disabled = vault;
  ui.upgradeDatabaseSecurity.textContent = vault ? "Güvenli Anahtar Kasası Etkin" : "Veritabanı Güvenliğini Yükselt";
  const summary = database.summary || {};
  setTextById("book-count", summary.books ?? 0);
  setTextById("student-count", summary.students ?? 0);
  setTextById("loan-count", summary.activeLoans ?? 0);
  setTextById("reservation-count", summary.pendingReservations ?? 0);
}

export function applyState(state) {
  const previousRole = page.currentState ? page.currentState.role : null;
  const roleChanged = previousRole !== state.role;
  page.currentState = state;
  applyTitles(state);
  if (!isAdmin()) {
    disposeInventory();
    ui.inventoryView.replaceChildren();
    page.sessionWarningShown = false;
  }
  ui.adminToggle.textContent = isAdmin() ? "Yönetici Çıkışı" : "Yönetici Girişi";
  renderRoleSummary();
  applyNavigation();
  applyRoleControls();
  notifyStateApplied(state, roleChanged);
  applyFallback();
  applyDatabasePanel(state);
}
