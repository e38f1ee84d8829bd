// Start-up of the page: theme first, then the elements, the listeners, the state and the timers.
import { callCommand, errorText } from "./bridge.js";
import { installAccessDialogs, openFirstRunDialog, openRecoveryDialog } from "./access.js";
import { installAnalysisView } from "./analysis.js";
import { installBookEditor, openBookEditor } from "./books-editor.js";
import { installBooksView } from "./books.js";
import { refreshDashboard } from "./dashboard.js";
import { installDashboardStatus, reportOnDashboard } from "./dashboard-status.js";
import { installDesk } from "./desk-install.js";
import { installStudentImport } from "./import-students.js";
import { announce, anyDialogOpen } from "./dom.js";
import { lookUpElements, ui } from "./elements.js";
import { installBookImport } from "./import-books.js";
import { installInventoryView } from "./inventory-host.js";
import { installLeaderboardView } from "./leaderboard.js";
import { installNavigation } from "./navigation.js";
import { installNumberFieldMessages } from "./number-field-messages.js";
import { installReportsView } from "./reports.js";
import { applyState } from "./roles.js";
import { SESSION_POLL_MS, pollAdminSession } from "./session.js";
import { installSerialView } from "./serial.js";
import { installSettingsView } from "./settings.js";
import { installShutdownListener } from "./shutdown.js";
import { installStudentDialog, openStudentDialog } from "./students-dialog.js";
import { installDisciplineDialogs } from "./students-discipline.js";
import { installStudentsView } from "./students.js";
import { applyTheme, followSystemTheme, storeTheme, storedTheme } from "./theme.js";
import { SILENT_CHECK_DELAY_MS, checkForUpdate, installUpdateControls } from "./updates.js";
import { runGlobalEscape } from "./views.js";
import { installWhatsAppView } from "./whatsapp.js";

const RECOVERY_MARK = "Kurtarma parolasıyla erişimi geri yükleyin";

async function startUp() {
  try {
    const state = await callCommand("bootstrap_state");
    applyState(state);
    if (state.setupRequired === true) {
      openFirstRunDialog();
      announce("İlk kurulum için yönetici parolanızı belirleyin. Bu adım tamamlanmadan program kullanılamaz.", true);
      return;
    }
    if (state.database) {
      await refreshDashboard();
      const school = typeof state.database.schoolName === "string" ? state.database.schoolName.trim() : "";
      announce(`${school || "Sorvek veritabanı"} otomatik bulundu. Salt okunur önizleme hazır.`);
    }
  } catch (error) {
    const text = errorText(error);
    if (text.includes(RECOVERY_MARK)) {
      openRecoveryDialog();
      announce("Otomatik konumdaki veritabanının cihaz anahtarı bulunamadı. Yönetici parolasıyla erişimi kurtarın.", true);
      return;
    }
    reportOnDashboard(`Uygulama durumu okunamadı: ${text}`, "danger");
  }
}

function installThemeSelect() {
  ui.themeSelect.value = storedTheme();
  ui.themeSelect.addEventListener("change", () => {
    const choice = ui.themeSelect.value;
    storeTheme(choice);
    applyTheme(choice);
    const option = ui.themeSelect.selectedOptions[0];
    announce(`${(option && option.textContent) || "Tema"} etkinleştirildi.`);
  });
  followSystemTheme();
}

function installGlobalEscape() {
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || anyDialogOpen()) return;
    runGlobalEscape(event);
  });
}

applyTheme(storedTheme());
lookUpElements();
installDesk();
installDashboardStatus();
installThemeSelect();
installNavigation();
installAccessDialogs();
installUpdateControls();
installGlobalEscape();
installNumberFieldMessages();
installBooksView({ openEditor: openBookEditor });
installBookEditor();
installStudentsView({ openDialog: openStudentDialog });
installStudentDialog();
installDisciplineDialogs();
installWhatsAppView();
installBookImport();
installSerialView();
installStudentImport();
installSettingsView();
installLeaderboardView();
installReportsView();
installInventoryView();
installAnalysisView();
installShutdownListener();
startUp();
setTimeout(() => checkForUpdate(false), SILENT_CHECK_DELAY_MS);
setInterval(pollAdminSession, SESSION_POLL_MS);
