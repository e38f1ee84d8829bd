// Shared page operations on the document. Values from the back end always go in as text.

export function requireElement(selector) {
  const element = document.querySelector(selector);
  if (!element) throw new Error(`Sorvek arayüz denetimi bulunamadı: ${selector}`);
  return element;
}

export function setTextById(id, value) {
  const element = document.getElementById(id);
  if (element) element.textContent = value == null ? "" : String(value);
}

const TONES = ["neutral", "success", "warning", "danger"];

export function setBadge(element, tone) {
  element.className = `status-badge ${TONES.includes(tone) ? tone : "neutral"}`;
}

// Empties the region first and sets the text 40 ms later, so the same text is spoken again.
export function announce(text, assertive = false) {
  const region = document.getElementById(assertive ? "alert-status" : "live-status");
  if (!region) return;
  region.textContent = "";
  setTimeout(() => {
    region.textContent = text;
  }, 40);
}

export function focusLater(element, delay = 30) {
  setTimeout(() => element && element.focus(), delay);
}

export function setEnabled(element, enabled) {
  element.disabled = !enabled;
  element.setAttribute("aria-disabled", enabled ? "false" : "true");
}

export function anyDialogOpen() {
  return document.querySelector("dialog[open]") !== null;
}
