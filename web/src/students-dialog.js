// The student dialog (inspect, save, create) and the anonymisation dialog of the students view.
import { callCommand, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { formatDisplayDate } from "./desk-text.js";
import { announce, focusLater, requireElement } from "./dom.js";
import { isAdmin } from "./state.js";
import { clearStudentsStatus, formatAmount, fullName, reportStudents, searchStudents, students } from "./students.js";

// StudentInput key -> field id.
const FIELDS = [
  ["schoolNumber", "student-number"],
  ["schoolUnit", "student-unit"],
  ["firstName", "student-first-name"],
  ["lastName", "student-last-name"],
  ["className", "student-class"],
  ["guardianPhone", "student-phone"],
];

// The confirmation the back end requires; the page adds it only after the dialog's own button.
const ANONYMIZE_CONFIRMATION = "ANONİMLEŞTİR";

let el = {};

function lookUp() {
  const ids = [
    "student-search",
    "student-dialog",
    "student-form",
    "student-dialog-title",
    "student-dialog-description",
    "student-summary",
    "student-debt",
    "student-suspension",
    "student-xp",
    "student-books-read",
    "student-badges",
    "student-active-loans",
    "open-discipline",
    "student-operation-status",
    "save-student",
    "anonymize-student",
    "cancel-student",
    "anonymize-dialog",
    "anonymize-dialog-description",
    "anonymize-error",
    "cancel-anonymize",
    "confirm-anonymize",
    ...FIELDS.map(([, id]) => id),
  ];
  el = Object.fromEntries(ids.map((id) => [id, requireElement(`#${id}`)]));
}

const text = (value) => (value == null ? "" : String(value));

function refreshDashboardQuietly() {
  return refreshDashboard().catch(() => {});
}

// The five facts of the summary, rewritten after every discipline step as well.
export function showStudentFacts(student) {
  el["student-debt"].textContent = `${formatAmount(student.debt)} TL`;
  el["student-suspension"].textContent = text(student.suspensionUntil) ? formatDisplayDate(student.suspensionUntil) : "Yok";
  el["student-xp"].textContent = text(student.xp);
  el["student-books-read"].textContent = text(student.booksRead);
  el["student-badges"].textContent = text(student.badges) || "Yok";
}

function paragraph(content) {
  const p = document.createElement("p");
  p.textContent = content;
  return p;
}

async function showActiveLoans(student) {
  const list = el["student-active-loans"];
  list.replaceChildren(paragraph("Aktif ödünçler yükleniyor."));
  try {
    const loans = await callCommand("active_student_loans", { studentId: student.studentId });
    const items = Array.isArray(loans) ? loans : [];
    list.replaceChildren(
      ...(items.length === 0
        ? [paragraph("Aktif ödünç kaydı yok.")]
        : items.map((loan) => paragraph(`${text(loan.title)}, ${text(loan.bookId)}. Son teslim tarihi ${formatDisplayDate(loan.dueDate)}.`))),
    );
  } catch (error) {
    list.replaceChildren(paragraph(`Aktif ödünçler okunamadı: ${errorText(error)}`));
  }
}

// The dialog's visible status line; announced as well (assertively for a refusal).
function reportInDialog(message, assertive = false) {
  el["student-operation-status"].textContent = message;
  announce(message, assertive);
}

export async function openStudentDialog(record) {
  const admin = isAdmin();
  clearStudentsStatus();
  students.openStudent = record;
  el["student-form"].reset();
  el["student-operation-status"].textContent = "";
  el["student-summary"].hidden = !record;
  el["student-dialog-title"].textContent = record ? fullName(record) : "Yeni Öğrenci";
  el["student-dialog-description"].textContent = admin
    ? "Kalıcı değişiklikleri kontrol edip kaydedebilirsiniz."
    : "Nöbetçi modunda öğrenci kaydı yalnız incelenebilir.";
  if (record) {
    for (const [key, id] of FIELDS) el[id].value = text(record[key]);
    showStudentFacts(record);
    await showActiveLoans(record);
  }
  for (const [, id] of FIELDS) el[id].disabled = !admin;
  el["save-student"].hidden = !admin;
  el["anonymize-student"].hidden = !admin || !record;
  el["open-discipline"].hidden = !admin || !record;
  el["student-dialog"].showModal();
  focusLater(admin ? el["student-number"] : el["cancel-student"]);
}

function closeStudentDialog() {
  el["student-dialog"].close();
  el["student-search"].focus();
}

async function saveStudent(event) {
  event.preventDefault();
  if (!isAdmin()) {
    reportInDialog("Öğrenci kaydını değiştirmek için yönetici girişi gereklidir.", true);
    return;
  }
  const existing = students.openStudent;
  el["save-student"].disabled = true;
  el["student-operation-status"].textContent = "Öğrenci kaydediliyor.";
  try {
    const saved = await callCommand("save_student", {
      studentId: existing ? existing.studentId : null,
      input: Object.fromEntries(FIELDS.map(([key, id]) => [key, el[id].value])),
    });
    el["student-dialog"].close();
    searchStudents();
    refreshDashboardQuietly();
    // The dialog has closed: the result goes to the view's status line.
    reportStudents(`${fullName(saved || {})} öğrenci kaydı ${existing ? "güncellendi" : "oluşturuldu"}.`);
    students.openStudent = null;
    el["student-search"].focus();
  } catch (error) {
    reportInDialog(`Öğrenci kaydedilemedi: ${errorText(error)}`, true);
    el["student-number"].focus();
  } finally {
    el["save-student"].disabled = false;
  }
}

function openAnonymizeDialog() {
  const student = students.openStudent;
  if (!isAdmin() || !student) return;
  el["student-operation-status"].textContent = "";
  el["anonymize-error"].textContent = "";
  el["anonymize-dialog-description"].textContent =
    `${fullName(student)} adlı öğrencinin kimlik ve iletişim bilgileri kalıcı olarak anonimleştirilecektir. Ödünç geçmişi korunur. Bu işlem geri alınamaz.`;
  el["anonymize-dialog"].showModal();
  el["cancel-anonymize"].focus();
}

function cancelAnonymize() {
  el["anonymize-dialog"].close();
  reportInDialog("Öğrenci anonimleştirme işlemi iptal edildi.");
  el["anonymize-student"].focus();
}

async function confirmAnonymize() {
  const student = students.openStudent;
  if (!student || !isAdmin()) {
    el["anonymize-dialog"].close();
    return;
  }
  el["confirm-anonymize"].disabled = true;
  el["anonymize-error"].textContent = "";
  try {
    await callCommand("anonymize_student", { studentId: student.studentId, confirmation: ANONYMIZE_CONFIRMATION });
    el["anonymize-dialog"].close();
    el["student-dialog"].close();
    searchStudents();
    refreshDashboardQuietly();
    students.openStudent = null;
    reportStudents(`${fullName(student)} öğrenci kaydı KVKK kapsamında anonimleştirildi.`);
    el["student-search"].focus();
  } catch (error) {
    // Both dialogs stay open; the one on top shows the refusal in its error line.
    const message = `Öğrenci anonimleştirilemedi: ${errorText(error)}`;
    el["anonymize-error"].textContent = message;
    reportInDialog(message, true);
  } finally {
    el["confirm-anonymize"].disabled = false;
  }
}

export function installStudentDialog() {
  lookUp();
  el["student-form"].addEventListener("submit", saveStudent);
  el["cancel-student"].addEventListener("click", closeStudentDialog);
  el["student-dialog"].addEventListener("cancel", (event) => {
    event.preventDefault();
    closeStudentDialog();
  });
  el["anonymize-student"].addEventListener("click", openAnonymizeDialog);
  el["cancel-anonymize"].addEventListener("click", cancelAnonymize);
  el["anonymize-dialog"].addEventListener("cancel", (event) => {
    event.preventDefault();
    cancelAnonymize();
  });
  el["confirm-anonymize"].addEventListener("click", confirmAnonymize);
}
