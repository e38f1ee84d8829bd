// The WhatsApp reminders view: open loans due today or overdue, each with a ready message for
// the guardian. The back end builds the click-to-chat link and hands it to the desktop; the
// librarian sends every message in WhatsApp, one per click of the send queue.
import { callCommand, errorText } from "./bridge.js";
import { announce, focusLater, requireElement, setBadge } from "./dom.js";
import { onViewEntry } from "./views.js";

let el = {};
let notifications = [];
const rowStatuses = new Map();
const sendQueue = { loans: [], index: 0 };
let phoneTarget = null; // { loanId, studentId, mode: "edit" | "add-open" }

function lookUp() {
  const ids = [
    "whatsapp-state",
    "refresh-whatsapp",
    "start-whatsapp-queue",
    "next-whatsapp",
    "cancel-whatsapp-queue",
    "whatsapp-summary",
    "whatsapp-table-body",
    "whatsapp-phone-dialog",
    "whatsapp-phone-form",
    "whatsapp-phone-description",
    "whatsapp-phone",
    "whatsapp-phone-error",
    "save-whatsapp-phone",
    "cancel-whatsapp-phone",
  ];
  el = Object.fromEntries(ids.map((id) => [id, requireElement(`#${id}`)]));
}

const text = (value) => (value == null ? "" : String(value));
const isBlank = (value) => text(value).trim() === "";

function setSummary(value) {
  el["whatsapp-summary"].textContent = value;
}

function setState(label, tone) {
  el["whatsapp-state"].textContent = label;
  setBadge(el["whatsapp-state"], tone);
}

function queueActive() {
  return sendQueue.loans.length > 0;
}

function updateQueueButtons() {
  el["next-whatsapp"].hidden = !(queueActive() && sendQueue.index < sendQueue.loans.length);
  el["cancel-whatsapp-queue"].hidden = !queueActive();
  el["start-whatsapp-queue"].disabled = notifications.length === 0 || queueActive();
}

function setRowStatus(loanId, status) {
  rowStatuses.set(loanId, status);
  const cell = document.getElementById(`whatsapp-status-${loanId}`);
  if (cell) cell.textContent = status;
}

function cell(content, className = "") {
  const td = document.createElement("td");
  td.textContent = content;
  if (className) td.className = className;
  return td;
}

function actionButton(label, ariaLabel, onClick) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "table-action";
  button.textContent = label;
  button.setAttribute("aria-label", ariaLabel);
  button.addEventListener("click", onClick);
  return button;
}

function notificationRow(n) {
  const row = document.createElement("tr");
  const name = text(n.studentName);
  const phoneCell = cell(isBlank(n.phone) ? "Kayıtlı değil" : text(n.phone));
  phoneCell.id = `whatsapp-phone-${n.loanId}`;
  phoneCell.append(
    " ",
    actionButton("Telefonu Düzenle", `${name} adlı öğrencinin veli telefonunu düzenle`, () => openPhoneDialog(n, "edit")),
  );
  const statusCell = cell(rowStatuses.has(n.loanId) ? rowStatuses.get(n.loanId) : text(n.timingLabel));
  statusCell.id = `whatsapp-status-${n.loanId}`;
  const open = actionButton(
    "Mesajı Aç",
    `${name} öğrencisinin velisi için ${text(n.bookTitle)} mesajını WhatsApp'ta aç`,
    () => {
      const current = notifications.find((item) => item.loanId === n.loanId) || n;
      if (isBlank(current.phone)) openPhoneDialog(current, "add-open");
      else openNotificationMessage(current.loanId, "");
    },
  );
  open.dataset.whatsappLoanId = String(n.loanId);
  const actionCell = document.createElement("td");
  actionCell.append(open);
  row.append(
    cell(name, "free-text"),
    cell(text(n.className) || "-", "free-text"),
    cell(text(n.bookTitle), "free-text"),
    cell(`${text(n.bookBarcode)} · ${text(n.issuedDate)}`),
    cell(text(n.dueDate)),
    phoneCell,
    statusCell,
    actionCell,
  );
  return row;
}

function renderNotificationList() {
  const body = el["whatsapp-table-body"];
  if (notifications.length === 0) {
    const row = document.createElement("tr");
    const td = cell("Geciken veya bugün iade edilecek açık ödünç kaydı bulunamadı.");
    td.colSpan = 8;
    row.append(td);
    body.replaceChildren(row);
  } else {
    body.replaceChildren(...notifications.map(notificationRow));
  }
  updateQueueButtons();
}

// Answers whether the list was read.
async function loadNotificationList() {
  setState("Hazırlanıyor", "warning");
  setSummary("Veli bildirim listesi hazırlanıyor.");
  try {
    const list = await callCommand("get_whatsapp_notifications");
    notifications = Array.isArray(list) ? list : [];
    rowStatuses.clear();
    sendQueue.loans = [];
    sendQueue.index = 0;
    renderNotificationList();
    const count = notifications.length;
    const missing = notifications.filter((n) => isBlank(n.phone)).length;
    setState(`${count} bildirim`, count > 0 ? "success" : "neutral");
    const summary = `${count} bildirim hazır. ${missing} kayıtta veli telefonu bulunmuyor.`;
    setSummary(summary);
    announce(summary);
    return true;
  } catch (error) {
    notifications = [];
    rowStatuses.clear();
    sendQueue.loans = [];
    sendQueue.index = 0;
    renderNotificationList();
    setState("Bildirim hatası", "danger");
    const summary = `WhatsApp listesi hazırlanamadı: ${errorText(error)}`;
    setSummary(summary);
    announce(summary, true);
    return false;
  }
}

// Opens one reminder in WhatsApp; answers whether it opened.
async function openNotificationMessage(loanId, phone) {
  return (await openNotification(loanId, phone)) === null;
}

// Opens one reminder in WhatsApp; answers null when it opened, else the back end's sentence.
async function openNotification(loanId, phone) {
  setRowStatus(loanId, "WhatsApp hazırlanıyor");
  try {
    const link = await callCommand("open_whatsapp_notification", { loanId, phone });
    const fresh = link && link.notification;
    if (fresh) {
      const at = notifications.findIndex((n) => n.loanId === loanId);
      if (at >= 0) notifications[at] = fresh;
    }
    renderNotificationList();
    setRowStatus(loanId, "WhatsApp açıldı");
    const summary = `${text(fresh && fresh.studentName)} için mesaj WhatsApp'ta açıldı. Göndermeden önce metni kontrol edin.`;
    setSummary(summary);
    announce(summary);
    return null;
  } catch (error) {
    setRowStatus(loanId, "Açılamadı");
    const sentence = errorText(error);
    const summary = `WhatsApp mesajı açılamadı: ${sentence}`;
    setSummary(summary);
    announce(summary, true);
    return sentence;
  }
}

function queueButtonText(prefix) {
  el["next-whatsapp"].textContent = `${prefix} (${sendQueue.index + 1}/${sendQueue.loans.length})`;
}

// The start and next buttons are disabled while a message opens, and lose the focus: it goes on to
// the queue's next step, or to closing the queue once every message has opened.
function focusQueueStep() {
  (el["next-whatsapp"].hidden ? el["cancel-whatsapp-queue"] : el["next-whatsapp"]).focus();
}

async function openNextQueuedMessage() {
  const count = sendQueue.loans.length;
  if (sendQueue.index >= count) {
    setSummary("Gönderim sırasındaki tüm uygun mesajlar açıldı.");
    el["next-whatsapp"].hidden = true;
    announce("Gönderim sırasındaki tüm uygun mesajlar açıldı.");
    return;
  }
  const next = el["next-whatsapp"];
  next.disabled = true;
  const opened = await openNotificationMessage(sendQueue.loans[sendQueue.index], "");
  next.disabled = false;
  if (!opened) {
    queueButtonText("Mesajı Yeniden Dene");
    focusQueueStep();
    return;
  }
  sendQueue.index += 1;
  if (sendQueue.index >= count) {
    setSummary(`${el["whatsapp-summary"].textContent} Sıra tamamlandı: ${count} uygun kayıt işlendi.`);
    updateQueueButtons();
  } else {
    queueButtonText("Sıradaki Mesajı Aç");
  }
  focusQueueStep();
}

function startQueue() {
  for (const n of notifications) if (isBlank(n.phone)) setRowStatus(n.loanId, "Telefon yok, atlandı");
  sendQueue.loans = notifications.filter((n) => !isBlank(n.phone)).map((n) => n.loanId);
  sendQueue.index = 0;
  if (sendQueue.loans.length === 0) {
    const summary = "Sıraya alınabilecek kayıt yok. Veli telefonu bulunmayan kayıtları tek tek tamamlayın.";
    setSummary(summary);
    announce(summary, true);
    updateQueueButtons();
    return;
  }
  updateQueueButtons();
  queueButtonText("Sıradaki Mesajı Aç");
  openNextQueuedMessage();
}

function cancelQueue() {
  sendQueue.loans = [];
  sendQueue.index = 0;
  updateQueueButtons();
  const summary = "Gönderim sırası kapatıldı. Liste kayıtları korunuyor.";
  setSummary(summary);
  announce(summary);
  el["refresh-whatsapp"].focus();
}

function openPhoneDialog(n, mode) {
  phoneTarget = { loanId: n.loanId, studentId: n.studentId, mode };
  el["whatsapp-phone-form"].reset();
  el["whatsapp-phone"].value = text(n.phone);
  el["whatsapp-phone-error"].textContent = "";
  const name = text(n.studentName);
  if (mode === "add-open") {
    el["whatsapp-phone-description"].textContent =
      `${name} adlı öğrencinin veli telefonu kayıtlı değil. Numara kaydedildikten sonra WhatsApp mesajı hazırlanacaktır.`;
    el["save-whatsapp-phone"].textContent = "Kaydet ve WhatsApp'ı Aç";
  } else {
    el["whatsapp-phone-description"].textContent = `${name} adlı öğrencinin kayıtlı veli telefonunu güncelleyin.`;
    el["save-whatsapp-phone"].textContent = "Telefonu Kaydet";
  }
  el["whatsapp-phone-dialog"].showModal();
  focusLater(el["whatsapp-phone"]);
}

function focusOpenButton(loanId) {
  const button = el["whatsapp-table-body"].querySelector(`button[data-whatsapp-loan-id="${Number(loanId)}"]`);
  if (button) button.focus();
  else el["refresh-whatsapp"].focus();
}

async function savePhone(event) {
  event.preventDefault();
  const target = phoneTarget;
  if (!target) return;
  el["whatsapp-phone-error"].textContent = "";
  const typed = el["whatsapp-phone"].value;
  try {
    if (target.mode === "add-open") {
      // The dialog's line names the saving step; the sending step's phrase is the summary's.
      const failure = await openNotification(target.loanId, typed);
      if (failure !== null) throw failure;
    } else {
      await callCommand("update_whatsapp_phone", { studentId: target.studentId, phone: typed });
      // The list is read again: the rows show the stored number, and a row the send queue skipped
      // for want of a phone no longer says so.
      const loaded = await loadNotificationList();
      const summary = loaded ? "Veli telefonu güncellendi." : `Veli telefonu güncellendi. ${el["whatsapp-summary"].textContent}`;
      setSummary(summary);
      announce(summary, !loaded);
    }
  } catch (error) {
    el["whatsapp-phone-error"].textContent = `Veli telefonu güncellenemedi: ${errorText(error)}`;
    el["whatsapp-phone"].focus();
    return;
  }
  phoneTarget = null;
  el["whatsapp-phone-dialog"].close();
  focusOpenButton(target.loanId);
}

function cancelPhone() {
  phoneTarget = null;
  if (el["whatsapp-phone-dialog"].open) el["whatsapp-phone-dialog"].close();
  setSummary("Veli telefonu ekleme işlemi iptal edildi.");
  el["refresh-whatsapp"].focus();
}

export function installWhatsAppView() {
  lookUp();
  onViewEntry("whatsapp", loadNotificationList);
  el["refresh-whatsapp"].addEventListener("click", loadNotificationList);
  el["start-whatsapp-queue"].addEventListener("click", startQueue);
  el["next-whatsapp"].addEventListener("click", openNextQueuedMessage);
  el["cancel-whatsapp-queue"].addEventListener("click", cancelQueue);
  el["whatsapp-phone-form"].addEventListener("submit", savePhone);
  el["cancel-whatsapp-phone"].addEventListener("click", () => {
    cancelPhone();
    announce("Veli telefonu ekleme işlemi iptal edildi.");
  });
  // Escape: the same as the cancel button; the summary's own polite region speaks it.
  el["whatsapp-phone-dialog"].addEventListener("cancel", (event) => {
    event.preventDefault();
    cancelPhone();
  });
  updateQueueButtons();
}
