// The signed update: the check (silent at start-up, or started by the user), the dialog that
// offers a found update, and its installation after a verified backup.
import { callCommand, callService, errorText } from "./bridge.js";
import { announce, focusLater } from "./dom.js";
import { ui } from "./elements.js";
import { isViewVisible } from "./navigation.js";

export const SILENT_CHECK_DELAY_MS = 3000;

let pendingUpdate = null;
let updateCheckRunning = false;

function setStatus(element, text, assertive) {
  element.textContent = text;
  announce(text, assertive);
}

function offerUpdate(update) {
  pendingUpdate = update;
  const ready = `Sorvek Zozeduduv ${update.version} sürümü hazır.`;
  ui.updateOperationStatus.textContent = ready;
  ui.updateDialogDescription.textContent = `${ready} Kurulumdan önce veritabanınızın doğrulanmış güvenlik yedeği alınacaktır.`;
  const notes = typeof update.body === "string" ? update.body.trim() : "";
  ui.updateReleaseNotes.textContent = notes || "Sürüm notu paylaşılmadı.";
  ui.updateInstallStatus.textContent = "Güncelleme kurulmak için onayınızı bekliyor.";
  ui.updateProgress.hidden = true;
  ui.deferUpdate.disabled = false;
  ui.installUpdate.disabled = false;
  if (!ui.updateDialog.open) ui.updateDialog.showModal();
  announce(`${ready} Kurulum için onayınızı bekliyor.`, true);
  focusLater(ui.updateDialogTitle, 40);
}

export async function checkForUpdate(userStarted) {
  if (updateCheckRunning) {
    if (userStarted) announce("Güncelleme denetimi zaten sürüyor.");
    return;
  }
  updateCheckRunning = true;
  ui.checkForUpdate.disabled = true;
  if (userStarted) setStatus(ui.updateOperationStatus, "İmzalı güncelleme denetleniyor.", false);
  try {
    const update = await callService("updater.check");
    if (!update) {
      pendingUpdate = null;
      if (userStarted) setStatus(ui.updateOperationStatus, "Sorvek Zozeduduv güncel.", false);
      return;
    }
    offerUpdate(update);
  } catch (error) {
    if (userStarted) setStatus(ui.updateOperationStatus, `Güncelleme denetlenemedi: ${errorText(error)}`, true);
  } finally {
    updateCheckRunning = false;
    ui.checkForUpdate.disabled = false;
  }
}

function deferUpdate() {
  ui.updateDialog.close();
  const text = pendingUpdate
    ? `Sorvek Zozeduduv ${pendingUpdate.version} güncellemesi daha sonraya bırakıldı.`
    : "Güncelleme daha sonraya bırakıldı.";
  setStatus(ui.updateOperationStatus, text, false);
  (isViewVisible("settings") ? ui.checkForUpdate : ui.mainContent).focus();
}

async function installUpdate() {
  if (!pendingUpdate) {
    setStatus(ui.updateInstallStatus, "Kurulacak güncelleme bulunamadı. Yeniden denetleyin.", true);
    return;
  }
  ui.deferUpdate.disabled = true;
  ui.installUpdate.disabled = true;
  setStatus(ui.updateInstallStatus, "Kurulum öncesi güvenlik yedeği oluşturuluyor ve doğrulanıyor.", false);
  try {
    await callCommand("prepare_update_installation");
    setStatus(ui.updateInstallStatus, "İmzalı güncelleme indiriliyor ve doğrulanıyor.", false);
    ui.updateProgress.removeAttribute("value");
    ui.updateProgress.hidden = false;
    await callService("updater.download_and_install", { rid: pendingUpdate.rid });
    setStatus(ui.updateInstallStatus, "Güncelleme doğrulandı ve kuruldu. Sorvek Zozeduduv yeniden başlatılıyor.", true);
    await callService("process.restart");
  } catch (error) {
    ui.updateProgress.hidden = true;
    ui.updateProgress.value = 0;
    ui.deferUpdate.disabled = false;
    ui.installUpdate.disabled = false;
    setStatus(ui.updateInstallStatus, `Güncelleme kurulamadı: ${errorText(error)}`, true);
    ui.installUpdate.focus();
  }
}

export function installUpdateControls() {
  ui.checkForUpdate.addEventListener("click", () => checkForUpdate(true));
  ui.deferUpdate.addEventListener("click", deferUpdate);
  ui.installUpdate.addEventListener("click", installUpdate);
}
