// The window could not close because its closing backup failed: the page says why.
import { errorText } from "./bridge.js";
import { announce } from "./dom.js";
import { showMessageBox } from "./native.js";

export const SHUTDOWN_BACKUP_FAILED = "shutdown-backup-failed";

export function installShutdownListener() {
  window.addEventListener(SHUTDOWN_BACKUP_FAILED, (event) => {
    const text = `Program kapatılamadı: ${errorText(event.detail)}`;
    announce(text, true);
    showMessageBox(text).catch((error) => console.error(errorText(error)));
  });
}
