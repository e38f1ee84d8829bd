// The security panel of the settings view: the move of the database key to the system key store
// and the change of the administrator password.
import { callCommand, errorText } from "./bridge.js";
import { reportOnDashboard } from "./dashboard-status.js";
import { announce, focusLater, requireElement } from "./dom.js";
import { confirmBox } from "./native.js";
import { showView } from "./navigation.js";
import { applyState } from "./roles.js";
import { report } from "./settings-status.js";
import { page } from "./state.js";
import { VAULT_SECURITY_MODE } from "./texts.js";

const UPGRADE_QUESTION =
  "Veritabanı anahtarı sistem anahtar kasasına taşınacaktır. İşlemden önce doğrulanmış yedek alınır. Yedekleri başka bilgisayarda açmak için mevcut yönetici parolanız gerekir. Devam edilsin mi?";

let el = {};

function vaultActive() {
  const database = page.currentState && page.currentState.database;
  return Boolean(database && database.securityMode === VAULT_SECURITY_MODE);
}

async function upgradeSecurity() {
  if (el.upgrade.disabled) return;
  const current = el.current.value;
  const confirmation = el.confirmation.value;
  if (!current || !confirmation) {
    report(el.securityStatus, "Mevcut yönetici parolasını iki alana da yazın.", true);
    el.current.focus();
    return;
  }
  if (current !== confirmation) {
    report(el.securityStatus, "Yönetici parolaları eşleşmiyor.", true);
    el.confirmation.focus();
    return;
  }
  if (!(await confirmBox(UPGRADE_QUESTION))) {
    report(el.securityStatus, "Veritabanı güvenlik yükseltmesi iptal edildi.");
    return;
  }
  el.upgrade.disabled = true;
  el.securityStatus.textContent = "Doğrulanmış yedek alınıyor ve veritabanı anahtarı güvenli kasaya taşınıyor.";
  try {
    const state = await callCommand("upgrade_database_security", {
      currentPassword: current,
      recoveryPassword: current,
      confirmation,
    });
    el.current.value = "";
    el.confirmation.value = "";
    applyState(state);
    report(el.securityStatus, "Veritabanı anahtarı sistem anahtar kasasına taşındı. Taşınabilir kurtarma zarfı etkin.", true);
  } catch (error) {
    el.current.value = "";
    el.confirmation.value = "";
    report(el.securityStatus, `Güvenlik yükseltilemedi: ${errorText(error)}`, true);
    el.current.focus();
  } finally {
    el.upgrade.disabled = vaultActive();
  }
}

async function changePassword(event) {
  event.preventDefault();
  if (!el.passwordForm.checkValidity()) {
    el.passwordForm.reportValidity();
    report(el.passwordStatus, "Parola alanlarını eksiksiz doldurun.", true);
    return;
  }
  el.passwordStatus.textContent = "Yönetici parolası değiştiriliyor.";
  let answer;
  try {
    answer = await callCommand("change_admin_password", {
      currentPassword: el.currentAdmin.value,
      newPassword: el.newAdmin.value,
      confirmation: el.confirmAdmin.value,
    });
  } catch (error) {
    el.passwordStatus.textContent = `Parola değiştirilemedi: ${errorText(error)}`;
    el.currentAdmin.value = "";
    announce(el.passwordStatus.textContent, true);
    el.currentAdmin.focus();
    // The line sits under the button, below the window's fold once the field has the focus.
    el.passwordStatus.scrollIntoView({ block: "nearest" });
    return;
  }
  // The back end has closed the administrator session: back to the dashboard in duty mode.
  el.passwordForm.reset();
  const text = String(answer ?? "");
  el.passwordStatus.textContent = text;
  try {
    applyState(await callCommand("bootstrap_state"));
  } catch (error) {
    announce(`Uygulama durumu okunamadı: ${errorText(error)}`, true);
  }
  showView("dashboard");
  reportOnDashboard(text);
  // After the focus that entering the dashboard places.
  focusLater(requireElement("#admin-toggle"), 60);
}

export function installSettingsSecurity() {
  el = {
    current: requireElement("#security-current-password"),
    confirmation: requireElement("#security-password-confirmation"),
    upgrade: requireElement("#upgrade-database-security"),
    securityStatus: requireElement("#database-security-status"),
    passwordForm: requireElement("#password-form"),
    currentAdmin: requireElement("#current-admin-password"),
    newAdmin: requireElement("#new-admin-password"),
    confirmAdmin: requireElement("#confirm-admin-password"),
    passwordStatus: requireElement("#password-operation-status"),
  };
  el.passwordForm.noValidate = true;
  el.upgrade.addEventListener("click", upgradeSecurity);
  el.passwordForm.addEventListener("submit", changePassword);
}
