// The settings view: its five tabs, the program settings form (load, save, discard) and the test
// of the book-data connection. The data and security panels live in settings-data.js and
// settings-security.js; the update card in updates.js.
import { callCommand, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { requireElement, setBadge } from "./dom.js";
import { applyState } from "./roles.js";
import { installSettingsData, loadMigrationSummary } from "./settings-data.js";
import { installSettingsSecurity } from "./settings-security.js";
import { report } from "./settings-status.js";
import { onViewEntry } from "./views.js";

const TABS = ["general", "game", "update", "data", "security"];
const FORM_TABS = ["general", "game"];

// Field id -> ProgramSettings key and how its value is read and written.
const FIELDS = [
  ["setting-school-name", "schoolName", "text"],
  ["setting-loan-days", "loanDays", "number"],
  ["setting-extension-limit", "extensionLimit", "number"],
  ["setting-active-book-limit", "activeBookLimit", "number"],
  ["setting-inventory-prefix", "inventoryPrefix", "text"],
  ["setting-backup-directory", "backupDirectory", "text"],
  ["setting-pin-notifications", "pinNotifications", "flag"],
  ["setting-google-api-key", "googleBooksApiKey", "text"],
  ["setting-xp", "xpPerUniqueBook", "number"],
  ["setting-bronze", "bronzeThreshold", "number"],
  ["setting-silver", "silverThreshold", "number"],
  ["setting-gold", "goldThreshold", "number"],
  ["setting-diamond", "diamondThreshold", "number"],
  ["setting-penalty-enabled", "penaltyEnabled", "flag"],
  ["setting-penalty-scenario", "penaltyScenario", "text"],
  ["setting-penalty-tolerance", "penaltyToleranceDays", "number"],
  ["setting-daily-penalty", "dailyPenalty", "number"],
  ["setting-include-weekends", "includeWeekends", "flag"],
  ["setting-holidays", "holidays", "text"],
];

let loadedSettings = null;
let el = {};

function tab(key) {
  return document.getElementById(`settings-tab-${key}`);
}

function selectTab(key, focus = false) {
  for (const other of TABS) {
    const selected = other === key;
    const button = tab(other);
    button.setAttribute("aria-selected", selected ? "true" : "false");
    button.classList.toggle("active", selected);
    button.tabIndex = selected ? 0 : -1;
    document.getElementById(`settings-panel-${other}`).hidden = !selected;
  }
  el.form.hidden = !FORM_TABS.includes(key);
  if (focus) tab(key).focus();
}

function onTabKey(event) {
  const index = TABS.indexOf(event.currentTarget.id.replace("settings-tab-", ""));
  let next;
  if (event.key === "ArrowRight") next = (index + 1) % TABS.length;
  else if (event.key === "ArrowLeft") next = (index - 1 + TABS.length) % TABS.length;
  else if (event.key === "Home") next = 0;
  else if (event.key === "End") next = TABS.length - 1;
  else return;
  event.preventDefault();
  selectTab(TABS[next], true);
}

export function fillSettingsForm(record) {
  loadedSettings = record;
  for (const [id, key, kind] of FIELDS) {
    const field = document.getElementById(id);
    const value = record[key];
    if (kind === "flag") field.checked = value === true;
    else if (kind === "number") field.value = typeof value === "number" && Number.isFinite(value) ? String(value) : "";
    else field.value = value == null ? "" : String(value);
  }
}

// Texts as typed, numbers as the fields' values, boxes as booleans: the back end trims and checks.
export function readSettingsForm() {
  const record = {};
  for (const [id, key, kind] of FIELDS) {
    const field = document.getElementById(id);
    if (kind === "flag") record[key] = field.checked;
    else if (kind === "number") record[key] = field.valueAsNumber;
    else record[key] = field.value;
  }
  return record;
}

export async function loadSettings() {
  setBadge(el.state, "warning");
  el.state.textContent = "Yükleniyor";
  el.status.textContent = "";
  try {
    fillSettingsForm(await callCommand("get_program_settings"));
    setBadge(el.state, "success");
    el.state.textContent = "Ayarlar hazır";
  } catch (error) {
    setBadge(el.state, "danger");
    el.state.textContent = "Yüklenemedi";
    report(el.status, `Ayarlar yüklenemedi: ${errorText(error)}`, true);
  }
}

// The first invalid field may sit in the tab that is not shown: show it so its hint can appear.
function revealInvalidField() {
  const invalid = el.form.querySelector(":invalid:not(fieldset)");
  if (!invalid) return;
  const panel = invalid.closest("[role=tabpanel]");
  if (panel && panel.hidden) selectTab(panel.id.replace("settings-panel-", ""));
}

// The save button is disabled while the save runs, which takes the focus from it; it gets the
// focus back unless the save was started from a field that still holds it.
function keepFocusInForm() {
  if (!el.form.contains(document.activeElement)) el.save.focus();
}

async function saveSettings(event) {
  event.preventDefault();
  // A new attempt: the line under the button no longer speaks for the last save.
  el.status.textContent = "";
  if (!el.form.checkValidity()) {
    revealInvalidField();
    el.form.reportValidity();
    report(el.status, "Ayarları kaydetmeden önce hatalı alanları düzeltin.", true);
    return;
  }
  el.save.disabled = true;
  el.status.textContent = "Ayarlar doğrulanıyor ve güvenli biçimde kaydediliyor.";
  let answer;
  try {
    answer = await callCommand("save_program_settings", { input: readSettingsForm() });
  } catch (error) {
    setBadge(el.state, "danger");
    el.state.textContent = "Kaydedilemedi";
    report(el.status, `Ayarlar kaydedilemedi: ${errorText(error)}`, true);
    el.save.disabled = false;
    keepFocusInForm();
    return;
  }
  fillSettingsForm(answer.settings);
  setBadge(el.state, "success");
  el.state.textContent = "Ayarlar güncel";
  report(el.status, answer.message);
  el.save.disabled = false;
  keepFocusInForm();
  // The school name in the title may have changed. The settings are saved whatever this answers.
  try {
    applyState(await callCommand("bootstrap_state"));
    await refreshDashboard();
  } catch {
    // The frame is brought up to date by its next command.
  }
}

function discardChanges() {
  if (!loadedSettings) {
    loadSettings();
    return;
  }
  fillSettingsForm(loadedSettings);
  report(el.status, "Kaydedilmemiş değişiklikler geri alındı.");
}

async function testGoogleApi() {
  el.googleTest.disabled = true;
  el.googleStatus.textContent = "Google Books bağlantısı sınanıyor.";
  try {
    const answer = await callCommand("test_google_books_api", { apiKey: el.googleKey.value });
    report(el.googleStatus, String(answer ?? ""));
  } catch (error) {
    report(el.googleStatus, `Bağlantı sınanamadı: ${errorText(error)}`, true);
  } finally {
    el.googleTest.disabled = false;
  }
}

export function installSettingsView() {
  el = {
    form: requireElement("#settings-form"),
    state: requireElement("#settings-state"),
    status: requireElement("#settings-operation-status"),
    save: requireElement("#save-settings"),
    googleTest: requireElement("#test-google-api"),
    googleStatus: requireElement("#google-api-status"),
    googleKey: requireElement("#setting-google-api-key"),
  };
  for (const key of TABS) {
    tab(key).addEventListener("click", () => selectTab(key));
    tab(key).addEventListener("keydown", onTabKey);
  }
  el.form.addEventListener("submit", saveSettings);
  requireElement("#reload-settings").addEventListener("click", discardChanges);
  el.googleTest.addEventListener("click", testGoogleApi);
  installSettingsData();
  installSettingsSecurity();
  onViewEntry("settings", () => {
    loadSettings();
    loadMigrationSummary();
  });
}
