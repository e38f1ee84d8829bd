// The data panel of the settings view: the manual backup, the maintenance behind its question,
// the plaintext export and the migration package with its summary. Both exports ask for the
// administrator password again; it is cleared after every answer of the back end.
import { callCommand, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { requireElement } from "./dom.js";
import { confirmBox, saveDialog } from "./native.js";
import { fileStamp, report } from "./settings-status.js";

const MAINTENANCE_QUESTION =
  "Veritabanı sıkıştırılacak ve bütünlüğü doğrulanacaktır. İşlemden önce otomatik güvenlik yedeği alınır. Devam edilsin mi?";

let el = {};

// The institution code as a piece of the suggested package name: each run of characters other
// than ASCII letters, digits, "_" and "-" becomes one "_", with "_" trimmed from both ends;
// "okul" when nothing is left.
export function packageCode(institutionCode) {
  const code = institutionCode.trim().replace(/[^A-Za-z0-9_-]+/g, "_").replace(/^_+|_+$/g, "");
  return code || "okul";
}

async function createManualBackup() {
  el.backup.disabled = true;
  el.maintenanceStatus.textContent = "Güvenlik yedeği oluşturuluyor ve doğrulanıyor.";
  try {
    const answer = await callCommand("create_manual_backup");
    report(el.maintenanceStatus, answer.message);
  } catch (error) {
    report(el.maintenanceStatus, `Güvenlik yedeği alınamadı: ${errorText(error)}`, true);
  } finally {
    el.backup.disabled = false;
    // Disabled while it ran, the button lost the focus.
    el.backup.focus();
  }
}

async function maintainDatabase() {
  if (!(await confirmBox(MAINTENANCE_QUESTION))) {
    report(el.maintenanceStatus, "Veritabanı bakımı iptal edildi.");
    return;
  }
  el.maintain.disabled = true;
  el.maintenanceStatus.textContent = "Güvenlik yedeği alınıyor ve veritabanı bakımı yapılıyor.";
  try {
    const answer = await callCommand("maintain_database");
    report(el.maintenanceStatus, answer.message);
    await refreshDashboard().catch(() => {});
  } catch (error) {
    report(el.maintenanceStatus, `Veritabanı bakımı tamamlanamadı: ${errorText(error)}`, true);
  } finally {
    el.maintain.disabled = false;
    el.maintain.focus();
  }
}

async function exportPlaintext() {
  if (!el.plaintextPassword.value || !el.plaintextConfirmation.checked) {
    report(el.plaintextStatus, "Yönetici parolasını girin ve hassas veri uyarısını onaylayın.", true);
    el.plaintextPassword.focus();
    return;
  }
  const destination = await saveDialog({
    title: "Düz Metin Veritabanını Kaydet",
    defaultPath: `sorvek_duz_metin_${fileStamp()}.db`,
    filters: [{ name: "SQLite Veritabanı", extensions: ["db"] }],
  });
  if (!destination) {
    report(el.plaintextStatus, "Düz metin dışa aktarımı iptal edildi.");
    return;
  }
  el.exportPlaintext.disabled = true;
  el.plaintextStatus.textContent = "Şifreli veritabanı dışa aktarılıyor ve satır sayıları doğrulanıyor.";
  try {
    const answer = await callCommand("export_plaintext_database", {
      destination,
      password: el.plaintextPassword.value,
      confirmed: el.plaintextConfirmation.checked,
    });
    el.plaintextPassword.value = "";
    el.plaintextConfirmation.checked = false;
    report(el.plaintextStatus, answer.message);
  } catch (error) {
    el.plaintextPassword.value = "";
    report(el.plaintextStatus, `Düz metin dışa aktarımı tamamlanamadı: ${errorText(error)}`, true);
    el.plaintextPassword.focus();
  } finally {
    el.exportPlaintext.disabled = false;
  }
}

export async function loadMigrationSummary() {
  el.summary.textContent = "Bulut göç paketi özeti yükleniyor.";
  try {
    const summary = await callCommand("get_cloud_migration_summary");
    el.schoolName.value = summary.schoolName ?? "";
    el.institutionCode.value = summary.institutionCode ?? "";
    el.authorizedPerson.value = summary.authorizedPerson ?? "";
    el.authorizedEmail.value = summary.authorizedEmail ?? "";
    el.summary.textContent = summary.description ?? "";
  } catch (error) {
    report(el.summary, `Bulut göç özeti yüklenemedi: ${errorText(error)}`, true);
  }
}

function clearMigrationPassword() {
  el.migrationPassword.value = "";
}

async function createMigrationPackage() {
  const input = {
    schoolName: el.schoolName.value,
    institutionCode: el.institutionCode.value,
    authorizedPerson: el.authorizedPerson.value,
    authorizedEmail: el.authorizedEmail.value,
    note: el.note.value,
  };
  if (!input.schoolName.trim() || !input.institutionCode.trim() || !input.authorizedPerson.trim()) {
    report(el.migrationStatus, "Okul adı, kurum kodu ve yetkili ad soyad zorunludur.", true);
    el.schoolName.focus();
    return;
  }
  if (!el.migrationPassword.value || !el.approval.checked || !el.delivery.checked) {
    report(el.migrationStatus, "Yönetici parolasını girin ve iki kurumsal onayı da işaretleyin.", true);
    el.migrationPassword.focus();
    return;
  }
  const destination = await saveDialog({
    title: "Bulut Göç Paketini Kaydet",
    defaultPath: `sorvek_cloud_goc_${packageCode(input.institutionCode)}_${fileStamp()}.zip`,
    filters: [{ name: "ZIP Paketi", extensions: ["zip"] }],
  });
  if (!destination) {
    report(el.migrationStatus, "Bulut göç paketi oluşturma işlemi iptal edildi.");
    return;
  }
  el.createPackage.disabled = true;
  el.migrationStatus.textContent = "Düz metin veritabanı, manifest ve açıklama dosyası hazırlanıyor.";
  try {
    const answer = await callCommand("create_cloud_migration_package", {
      destination,
      input,
      password: el.migrationPassword.value,
      institutionalApproval: el.approval.checked,
      deliveryAcknowledgement: el.delivery.checked,
    });
    clearMigrationPassword();
    el.approval.checked = false;
    el.delivery.checked = false;
    report(el.migrationStatus, answer.message);
  } catch (error) {
    clearMigrationPassword();
    report(el.migrationStatus, `Bulut göç paketi hazırlanamadı: ${errorText(error)}`, true);
    el.migrationPassword.focus();
  } finally {
    el.createPackage.disabled = false;
  }
}

export function installSettingsData() {
  el = {
    backup: requireElement("#create-manual-backup"),
    maintain: requireElement("#maintain-database"),
    maintenanceStatus: requireElement("#maintenance-operation-status"),
    plaintextPassword: requireElement("#plaintext-password"),
    plaintextConfirmation: requireElement("#plaintext-confirmation"),
    exportPlaintext: requireElement("#export-plaintext"),
    plaintextStatus: requireElement("#plaintext-status"),
    summary: requireElement("#cloud-migration-summary"),
    schoolName: requireElement("#migration-school-name"),
    institutionCode: requireElement("#migration-institution-code"),
    authorizedPerson: requireElement("#migration-authorized-person"),
    authorizedEmail: requireElement("#migration-authorized-email"),
    note: requireElement("#migration-note"),
    migrationPassword: requireElement("#migration-password"),
    approval: requireElement("#migration-institutional-approval"),
    delivery: requireElement("#migration-delivery-acknowledgement"),
    createPackage: requireElement("#create-migration-package"),
    migrationStatus: requireElement("#migration-status"),
  };
  el.backup.addEventListener("click", createManualBackup);
  el.maintain.addEventListener("click", maintainDatabase);
  el.exportPlaintext.addEventListener("click", exportPlaintext);
  el.createPackage.addEventListener("click", createMigrationPackage);
}
