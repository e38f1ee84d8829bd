// The discipline and cash dialog and the forgiveness dialog of the students view; both act on
// the student open in the student dialog.
import { callCommand, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { formatDisplayDate } from "./desk-text.js";
import { announce, focusLater, requireElement } from "./dom.js";
import { isAdmin } from "./state.js";
import { showStudentFacts } from "./students-dialog.js";
import { formatAmount, fullName, searchStudents, students } from "./students.js";

const XP_HELP =
  "XP öğrencinin deneyim puanından düşülür; puan sıfırın altına inmez. Nakit tahsilat girilmezse mevcut borç XP ile ödenmiş kabul edilir.";

let el = {};

function lookUp() {
  const ids = [
    "open-discipline",
    "discipline-dialog",
    "discipline-form",
    "discipline-dialog-description",
    "discipline-payment",
    "discipline-xp",
    "discipline-xp-help",
    "discipline-suspension",
    "discipline-description",
    "discipline-status",
    "apply-discipline",
    "open-forgive",
    "close-discipline",
    "discipline-history-caption",
    "discipline-history-body",
    "forgive-dialog",
    "forgive-form",
    "forgive-confirmation",
    "forgive-description",
    "forgive-error",
    "cancel-forgive",
  ];
  el = Object.fromEntries(ids.map((id) => [id, requireElement(`#${id}`)]));
}

const text = (value) => (value == null ? "" : String(value));

// The debt in whole cents, so that the field's default equals its maximum and passes its own
// step check (a stored debt such as 0.30000000000000004 would otherwise fail both).
export function debtInCents(debt) {
  const amount = typeof debt === "number" && Number.isFinite(debt) ? debt : 0;
  return String(Math.round(amount * 100) / 100);
}

function setPaymentToDebt(student) {
  const debt = debtInCents(student.debt);
  el["discipline-payment"].max = debt;
  el["discipline-payment"].value = debt;
}

function describe(student) {
  el["discipline-dialog-description"].textContent =
    `${fullName(student)}. Güncel borç ${formatAmount(student.debt)} TL, deneyim puanı ${text(student.xp)}, mahrumiyet bitişi ${text(student.suspensionUntil) ? formatDisplayDate(student.suspensionUntil) : "yok"}.`;
}

function historyRow(cells, span) {
  const row = document.createElement("tr");
  for (const content of cells) {
    const td = document.createElement("td");
    td.textContent = content;
    if (span) td.colSpan = span;
    row.append(td);
  }
  return row;
}

function moneyText(entry) {
  const money = typeof entry.moneyValue === "number" ? entry.moneyValue : 0;
  if (money <= 0) return "-";
  return `${entry.isPayment ? "Tahsilat" : "Ceza"}: ${formatAmount(money)} TL`;
}

async function loadDisciplineHistory() {
  const student = students.openStudent;
  const body = el["discipline-history-body"];
  body.replaceChildren(historyRow(["Geçmiş yükleniyor."], 5));
  try {
    const entries = await callCommand("get_discipline_history", { studentId: student.studentId });
    const list = Array.isArray(entries) ? entries : [];
    body.replaceChildren(
      ...(list.length === 0
        ? [historyRow(["Bu öğrenci için disiplin veya kasa işlemi bulunamadı."], 5)]
        : list.map((entry) =>
            historyRow([
              formatDisplayDate(text(entry.date)),
              text(entry.action),
              text(entry.description) || "-",
              entry.xpValue > 0 ? `-${entry.xpValue} XP` : "-",
              moneyText(entry),
            ]),
          )),
    );
    el["discipline-history-caption"].textContent = `${fullName(student)} disiplin ve kasa geçmişi, ${list.length} kayıt`;
  } catch (error) {
    body.replaceChildren(historyRow([`Geçmiş okunamadı: ${errorText(error)}`], 5));
  }
}

async function openDisciplineDialog() {
  const student = students.openStudent;
  if (!student || !isAdmin()) {
    announce("Disiplin ve kasa işlemleri için yönetici girişi gereklidir.", true);
    return;
  }
  el["discipline-form"].reset();
  el["discipline-status"].textContent = "";
  setPaymentToDebt(student);
  el["discipline-xp-help"].textContent = XP_HELP;
  describe(student);
  await loadDisciplineHistory();
  el["discipline-dialog"].showModal();
  focusLater(el["discipline-payment"]);
}

function closeDisciplineDialog() {
  el["discipline-dialog"].close();
  el["open-discipline"].focus();
}

// Fresh data of the open student after a discipline or forgiveness step.
async function refreshOpenStudent() {
  const fresh = await callCommand("get_student", { studentId: students.openStudent.studentId });
  if (!fresh) throw "Güncellenecek aktif öğrenci bulunamadı.";
  students.openStudent = fresh;
  setPaymentToDebt(fresh);
  showStudentFacts(fresh);
  describe(fresh);
  await Promise.all([loadDisciplineHistory(), refreshDashboard(), searchStudents()]);
}

function numberOf(field) {
  const value = field.valueAsNumber;
  return Number.isFinite(value) ? value : 0;
}

async function applyDiscipline(event) {
  event.preventDefault();
  const button = el["apply-discipline"];
  button.disabled = true;
  el["discipline-status"].textContent = "Disiplin ve kasa işlemi uygulanıyor.";
  try {
    const result = await callCommand("apply_discipline", {
      studentId: students.openStudent.studentId,
      input: {
        payment: numberOf(el["discipline-payment"]),
        xpPenalty: Math.trunc(numberOf(el["discipline-xp"])),
        suspensionDays: Math.trunc(numberOf(el["discipline-suspension"])),
        description: el["discipline-description"].value,
      },
    });
    el["discipline-form"].reset();
    const status = `${text(result.message)} Güncel borç ${formatAmount(result.debt)} TL, deneyim puanı ${text(result.xp)}, kasa bakiyesi ${formatAmount(result.cashBalance)} TL.`;
    el["discipline-status"].textContent = status;
    await refreshOpenStudent();
    announce(status);
  } catch (error) {
    const message = `İşlem uygulanamadı: ${errorText(error)}`;
    el["discipline-status"].textContent = message;
    announce(message, true);
  } finally {
    el["discipline-payment"].focus();
    button.disabled = false;
  }
}

function openForgiveDialog() {
  el["forgive-form"].reset();
  el["forgive-error"].textContent = "";
  el["forgive-dialog"].showModal();
  focusLater(el["forgive-confirmation"]);
}

function cancelForgive() {
  el["forgive-dialog"].close();
  el["open-forgive"].focus();
  el["discipline-status"].textContent = "Af işlemi iptal edildi.";
  announce("Af işlemi iptal edildi.");
}

async function forgive(event) {
  event.preventDefault();
  const student = students.openStudent;
  if (!student) return;
  let result;
  try {
    result = await callCommand("forgive_student", {
      studentId: student.studentId,
      description: el["forgive-description"].value,
      confirmation: el["forgive-confirmation"].value,
    });
  } catch (error) {
    el["forgive-error"].textContent = errorText(error);
    el["forgive-confirmation"].focus();
    return;
  }
  el["forgive-dialog"].close();
  const message = text(result && result.message);
  el["discipline-status"].textContent = message;
  try {
    await refreshOpenStudent();
    announce(message);
  } catch (error) {
    const failure = `İşlem uygulanamadı: ${errorText(error)}`;
    el["discipline-status"].textContent = failure;
    announce(failure, true);
  }
  el["open-forgive"].focus();
}

export function installDisciplineDialogs() {
  lookUp();
  el["open-discipline"].addEventListener("click", openDisciplineDialog);
  el["close-discipline"].addEventListener("click", closeDisciplineDialog);
  el["discipline-dialog"].addEventListener("cancel", (event) => {
    event.preventDefault();
    closeDisciplineDialog();
  });
  el["discipline-form"].addEventListener("submit", applyDiscipline);
  el["open-forgive"].addEventListener("click", openForgiveDialog);
  el["cancel-forgive"].addEventListener("click", cancelForgive);
  el["forgive-dialog"].addEventListener("cancel", (event) => {
    event.preventDefault();
    cancelForgive();
  });
  el["forgive-form"].addEventListener("submit", forgive);
}
