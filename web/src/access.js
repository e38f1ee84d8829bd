// The access dialogs: first-run setup, access recovery, administrator login, and the top-bar
// button that logs in or out. Passwords never stay in the page: every answer empties the fields.
import { callCommand, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { announce, focusLater } from "./dom.js";
import { ui } from "./elements.js";
import { applyState } from "./roles.js";
import { hasDatabase, isAdmin } from "./state.js";

function openModal(dialog) {
  if (!dialog.open) dialog.showModal();
}

// After a step that selected a database: the dashboard follows; its failure is reported on its own,
// since the step itself has succeeded.
async function refreshAfterAccess() {
  try {
    await refreshDashboard();
  } catch (error) {
    announce(`Uygulama durumu okunamadı: ${errorText(error)}`, true);
  }
}

export function openFirstRunDialog() {
  ui.firstRunError.textContent = "";
  ui.firstRunForm.reset();
  openModal(ui.firstRunDialog);
  focusLater(ui.firstRunPassword);
}

export function openRecoveryDialog() {
  ui.databaseRecoveryError.textContent = "";
  ui.databaseRecoveryForm.reset();
  openModal(ui.databaseRecoveryDialog);
  focusLater(ui.databaseRecoveryPassword);
}

function openLoginDialog() {
  ui.adminError.textContent = "";
  ui.adminPassword.value = "";
  openModal(ui.adminDialog);
  focusLater(ui.adminPassword);
}

async function submitFirstRun(event) {
  event.preventDefault();
  if (!ui.firstRunForm.reportValidity()) return;
  ui.firstRunError.textContent = "Güvenli veritabanı oluşturuluyor.";
  ui.initializeDatabase.disabled = true;
  try {
    const state = await callCommand("initialize_new_database", {
      password: ui.firstRunPassword.value,
      confirmation: ui.firstRunConfirmation.value,
    });
    ui.firstRunForm.reset();
    ui.firstRunDialog.close();
    applyState(state);
    await refreshAfterAccess();
    announce("Güvenli Sorvek veritabanı oluşturuldu. Yönetici oturumu açıldı.");
    ui.mainContent.focus();
  } catch (error) {
    ui.firstRunPassword.value = "";
    ui.firstRunConfirmation.value = "";
    const text = `İlk kurulum tamamlanamadı: ${errorText(error)}`;
    ui.firstRunError.textContent = text;
    announce(text, true);
    ui.firstRunPassword.focus();
  } finally {
    ui.initializeDatabase.disabled = false;
  }
}

async function submitRecovery(event) {
  event.preventDefault();
  if (!ui.databaseRecoveryForm.reportValidity()) return;
  ui.databaseRecoveryError.textContent = "Veritabanı erişimi kurtarılıyor.";
  try {
    const state = await callCommand("recover_default_database_access", {
      recoveryPassword: ui.databaseRecoveryPassword.value,
    });
    ui.databaseRecoveryForm.reset();
    ui.databaseRecoveryDialog.close();
    applyState(state);
    await refreshAfterAccess();
    announce("Otomatik konumdaki veritabanının erişimi bu kullanıcı hesabı için kurtarıldı.");
  } catch (error) {
    ui.databaseRecoveryPassword.value = "";
    const text = `Erişim kurtarılamadı: ${errorText(error)}`;
    ui.databaseRecoveryError.textContent = text;
    announce(text, true);
    ui.databaseRecoveryPassword.focus();
  }
}

async function submitLogin(event) {
  event.preventDefault();
  ui.adminError.textContent = "";
  const password = ui.adminPassword.value;
  try {
    const state = await callCommand("login_admin", { password });
    ui.adminPassword.value = "";
    ui.adminDialog.close();
    applyState(state);
    announce("Yönetici girişi başarılı. Korunan işlemler açıldı.");
    ui.adminToggle.focus();
  } catch (error) {
    ui.adminPassword.value = "";
    ui.adminError.textContent = errorText(error);
    ui.adminPassword.focus();
  }
}

async function toggleAdmin() {
  if (isAdmin()) {
    try {
      applyState(await callCommand("logout_admin"));
      announce("Yönetici oturumu kapatıldı. Nöbetçi moduna dönüldü.");
    } catch (error) {
      announce(`Yönetici çıkışı yapılamadı: ${errorText(error)}`, true);
    }
    return;
  }
  if (!hasDatabase()) {
    announce("Önce zorunlu ilk kurulumu tamamlayın.", true);
    if (!ui.firstRunDialog.open) openFirstRunDialog();
    ui.firstRunPassword.focus();
    return;
  }
  openLoginDialog();
}

function closeLogin() {
  ui.adminDialog.close();
  ui.adminToggle.focus();
}

export function installAccessDialogs() {
  ui.adminToggle.addEventListener("click", toggleAdmin);

  const refuseFirstRunClose = () => {
    announce("Yönetici parolası belirlenmeden ilk kurulum kapatılamaz.", true);
    ui.firstRunPassword.focus();
  };
  ui.firstRunDialog.addEventListener("cancel", (event) => {
    event.preventDefault();
    refuseFirstRunClose();
  });
  // A browser may close a modal dialog on a repeated Escape without asking (no cancel event):
  // until a database exists the dialog opens again at once.
  ui.firstRunDialog.addEventListener("close", () => {
    if (hasDatabase()) return;
    ui.firstRunDialog.showModal();
    refuseFirstRunClose();
  });
  ui.firstRunForm.addEventListener("submit", submitFirstRun);

  ui.cancelDatabaseRecovery.addEventListener("click", () => {
    ui.databaseRecoveryDialog.close();
    ui.adminToggle.focus();
  });
  ui.databaseRecoveryForm.addEventListener("submit", submitRecovery);

  ui.cancelAdmin.addEventListener("click", closeLogin);
  ui.adminDialog.addEventListener("cancel", (event) => {
    event.preventDefault();
    closeLogin();
  });
  ui.adminForm.addEventListener("submit", submitLogin);
}
