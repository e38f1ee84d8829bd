// The lending desk: a student number selects the borrower, a book barcode then acts on that
// borrower; a book on loan (or reported lost) scanned with no borrower is returned. Every rule of
// lending lives in the back end: the desk only chooses the command from the scan result and shows
// the back end's message, always as text.
import { callCommand, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { announce, setBadge } from "./dom.js";
import { desk } from "./desk-elements.js";
import { deskState, updateDeskButtons } from "./desk-state.js";
import { SERIAL_LOCK_NOTE, STUDENT_NOT_ACTIVE, describeBook, describeStudent, formatDisplayDate } from "./desk-text.js";
import { confirmBox } from "./native.js";
import { isAdmin } from "./state.js";

function setDeskBadge(text, tone) {
  setBadge(desk.scanState, tone);
  desk.scanState.textContent = text;
}

function setSummary(text) {
  desk.scanSummary.textContent = text;
}

function hideList(list) {
  list.replaceChildren();
  list.hidden = true;
}

function makeButton(text, className, onClick) {
  const button = document.createElement("button");
  button.type = "button";
  if (className) button.className = className;
  button.textContent = text;
  button.addEventListener("click", onClick);
  return button;
}

function showActions(...buttons) {
  desk.scanActions.replaceChildren(...buttons);
  desk.scanActions.hidden = false;
}

// The borrower stays named on screen, with "Masayı Temizle" beside the name, for as long as one is
// selected: whatever the summary says, the next shelf book is lent to the student this line names.
function setDeskStudent(student) {
  deskState.student = student;
  desk.deskStudentName.textContent = student ? `Seçili öğrenci: ${describeStudent(student)}` : "";
  desk.deskStudent.hidden = !student;
}

// The scan field takes the focus after every step, so that the scanner's next code (and its
// Enter) reaches identify_barcode and never presses a button. A code left in the field is
// selected: the next scan replaces it, a lone Enter sends it again.
function focusScanCode() {
  if (desk.scanCode.value !== "") desk.scanCode.select();
  desk.scanCode.focus();
}

function messageOf(answer) {
  if (typeof answer === "string") return answer;
  return answer && typeof answer.message === "string" ? answer.message : "";
}

// The desk operation itself has been done when this runs; a failed refresh is told on its own.
async function refreshAfterDeskOperation() {
  try {
    await refreshDashboard();
  } catch (error) {
    announce(`Kontrol paneli yenilenemedi: ${errorText(error)}`, true);
  }
}

export function clearDesk(focus = true) {
  setDeskStudent(null);
  deskState.book = null;
  hideList(desk.studentChoices);
  hideList(desk.activeLoans);
  hideList(desk.scanActions);
  setSummary("Masa temizlendi. Öğrenci veya kitap barkodunu okutun.");
  setDeskBadge("Hazır", "neutral");
  desk.scanCode.value = "";
  updateDeskButtons();
  announce("İşlem masası temizlendi.");
  if (focus) focusScanCode();
}

// A refusal because the borrower is no longer active (graduated, archived, anonymised) ends the
// selection: the desk is cleared and the sentence stays in the summary.
function showRefusal(text) {
  if (text === STUDENT_NOT_ACTIVE && deskState.student) {
    const code = desk.scanCode.value;
    clearDesk(false);
    desk.scanCode.value = code;
  }
  setSummary(text);
  setDeskBadge("İşlem yapılamadı", "danger");
  announce(text, true);
}

async function renewLoan(loan, student, button) {
  button.disabled = true;
  let answer;
  try {
    answer = await callCommand("renew_book", { loanId: loan.loanId, studentId: student.studentId });
  } catch (error) {
    const text = errorText(error);
    if (text === STUDENT_NOT_ACTIVE) {
      showRefusal(text);
    } else {
      setSummary(text);
      announce(text, true);
      button.disabled = false;
    }
    focusScanCode();
    return;
  }
  const message = messageOf(answer);
  setSummary(message);
  announce(message);
  // The clicked button goes with the rebuilt list; the focus goes back to the scan field.
  focusScanCode();
  await loadDeskLoans(student);
  await refreshAfterDeskOperation();
}

function loanRow(loan, student) {
  const row = document.createElement("div");
  row.className = "loan-row";
  const text = document.createElement("p");
  text.textContent = `${loan.title ?? ""}. Son teslim: ${formatDisplayDate(loan.dueDate)}. Kullanılan uzatma: ${loan.renewalCount ?? 0}.`;
  const button = makeButton("Süreyi Uzat", "primary", () => renewLoan(loan, student, button));
  row.append(text, button);
  return row;
}

// The open loans of the borrower. An answer for a borrower who has left the desk meanwhile is
// dropped, so that no one else's loans (and their renewal buttons) show under the new borrower.
export async function loadDeskLoans(student) {
  desk.activeLoans.replaceChildren();
  let loans;
  try {
    loans = await callCommand("active_student_loans", { studentId: student.studentId });
  } catch (error) {
    announce(`Aktif kitaplar okunamadı: ${errorText(error)}`, true);
    return;
  }
  if (deskState.student !== student) return;
  const list = Array.isArray(loans) ? loans : [];
  if (list.length === 0) {
    hideList(desk.activeLoans);
    return;
  }
  const heading = document.createElement("h4");
  heading.textContent = `Aktif kitaplar: ${list.length}`;
  desk.activeLoans.replaceChildren(heading, ...list.map((loan) => loanRow(loan, student)));
  desk.activeLoans.hidden = false;
}

export function selectDeskStudent(student) {
  setDeskStudent(student);
  hideList(desk.studentChoices);
  hideList(desk.scanActions);
  const summary = `${describeStudent(student)} seçildi. Şimdi kitap barkodunu okutun.`;
  setSummary(summary);
  setDeskBadge("Öğrenci seçildi", "success");
  announce(summary);
  loadDeskLoans(student);
  desk.scanCode.value = "";
  focusScanCode();
}

// Entering the desk again: the selected borrower is read afresh, so that a student graduated,
// archived or anonymised meanwhile leaves the desk, and the loans shown are today's.
export async function reenterDesk() {
  const student = deskState.student;
  if (!student) return;
  let record;
  try {
    record = await callCommand("get_student", { studentId: student.studentId });
  } catch {
    record = undefined;
  }
  if (deskState.student !== student) return;
  if (record === null || (record && record.status !== undefined && record.status !== "Aktif")) {
    clearDesk(false);
    return;
  }
  let current = student;
  if (record) {
    const { studentId, schoolNumber, schoolUnit, firstName, lastName, className } = record;
    current = { studentId, schoolNumber, schoolUnit, firstName, lastName, className };
    setDeskStudent(current);
  }
  await loadDeskLoans(current);
}

export async function runDeskOperation(command, args) {
  const code = desk.scanCode.value.trim();
  desk.scanCode.value = "";
  const buttons = Array.from(desk.scanActions.querySelectorAll("button"));
  for (const button of buttons) button.disabled = true;
  setDeskBadge("İşleniyor", "warning");
  let answer;
  try {
    answer = await callCommand(command, args);
  } catch (error) {
    desk.scanCode.value = code;
    showRefusal(errorText(error));
    for (const button of buttons) button.disabled = false;
    focusScanCode();
    return;
  }
  const keep = command === "checkout_book" && desk.serialLoanLock.checked && deskState.student !== null;
  const summary = messageOf(answer) + (keep ? SERIAL_LOCK_NOTE : "");
  setSummary(summary);
  setDeskBadge("İşlem başarılı", "success");
  hideList(desk.scanActions);
  deskState.book = null;
  desk.scanCode.value = "";
  if (keep) {
    await loadDeskLoans(deskState.student);
  } else {
    setDeskStudent(null);
    hideList(desk.activeLoans);
  }
  await refreshAfterDeskOperation();
  updateDeskButtons();
  announce(summary);
  focusScanCode();
}

async function showBookResult(book) {
  deskState.book = book;
  updateDeskButtons();
  const summary = describeBook(book);
  setSummary(summary);
  setDeskBadge("Kitap bulundu", "success");
  announce(summary);
  const student = deskState.student;
  if (student && book.status === "Rafta") {
    await runDeskOperation("checkout_book", { studentId: student.studentId, bookId: book.bookId });
    return;
  }
  if (student && book.status === "OduncVerildi") {
    desk.scanCode.value = "";
    const reserve = makeButton("Rezervasyon Oluştur", "primary", () =>
      runDeskOperation("reserve_book", { studentId: student.studentId, isbn: book.isbn ?? "" }),
    );
    // Offered, never pressed by the scanner's Enter: the button is reached by click or Tab.
    showActions(reserve);
    focusScanCode();
    return;
  }
  // With no borrower, a book on loan is taken back, and a lost book that turned up goes back on
  // the shelf: the back end's return handles both.
  if (!student && (book.status === "OduncVerildi" || book.status === "Kayıp")) {
    await runDeskOperation("return_book", { bookId: book.bookId });
    return;
  }
  // A shelf book without a borrower, a lost book with one, or an unknown status: only the summary.
  desk.scanCode.value = "";
  desk.scanCode.focus();
}

function showStudentChoice(students) {
  desk.scanCode.value = "";
  setSummary("Bu okul numarası birden fazla kişiye ait. Doğru öğrenciyi seçin.");
  const count = document.createElement("p");
  count.textContent = `${students.length} öğrenci bulundu:`;
  const cards = students.map((student) => makeButton(describeStudent(student), "choice-card", () => selectDeskStudent(student)));
  desk.studentChoices.replaceChildren(count, ...cards);
  desk.studentChoices.hidden = false;
  setDeskBadge("Seçim gerekli", "warning");
  announce(`Bu okul numarası ${students.length} öğrenciye ait. Doğru öğrenciyi seçin.`, true);
  // The cards are reached by click or Tab; a scanner's Enter must not pick one.
  focusScanCode();
}

export async function showScanResult(result) {
  hideList(desk.studentChoices);
  hideList(desk.scanActions);
  deskState.book = null;
  updateDeskButtons();
  const kind = result ? result.kind : undefined;
  if (kind === "book" && result.book) {
    await showBookResult(result.book);
    return;
  }
  if (kind === "student" && result.student) {
    selectDeskStudent(result.student);
    return;
  }
  if (kind === "student_choice" && Array.isArray(result.students)) {
    showStudentChoice(result.students);
    return;
  }
  const summary = `${result && result.code != null ? result.code : ""} koduyla öğrenci veya kitap bulunamadı.`;
  setSummary(summary);
  setDeskBadge("Bulunamadı", "danger");
  announce(summary, true);
  focusScanCode();
}

// The scan button stays disabled until the identification and the desk operation it started have
// ended, so an Enter typed meanwhile submits nothing.
export async function identifyCode(code) {
  const value = typeof code === "string" ? code.trim() : "";
  if (value === "") {
    announce("Barkod veya okul numarası girin.", true);
    desk.scanCode.focus();
    return;
  }
  desk.scanSubmit.disabled = true;
  setDeskBadge("Sorgulanıyor", "warning");
  try {
    let result;
    try {
      result = await callCommand("identify_barcode", { code: value });
    } catch (error) {
      const summary = `Barkod sorgulanamadı: ${errorText(error)}`;
      setSummary(summary);
      setDeskBadge("Hata", "danger");
      announce(summary, true);
      focusScanCode();
      return;
    }
    await showScanResult(result);
  } finally {
    desk.scanSubmit.disabled = false;
  }
}

export async function reportLostBook() {
  const book = deskState.book;
  if (!book || book.status !== "Rafta") {
    announce("Kayıp bildirimi için önce raftaki kitabın barkodunu okutun.", true);
    desk.scanCode.focus();
    return;
  }
  if (!isAdmin()) {
    announce("Kayıp bildirimi için yönetici girişi gereklidir.", true);
    focusScanCode();
    return;
  }
  let confirmed = false;
  try {
    confirmed = await confirmBox(`${book.title ?? ""} adlı kitap kayıp olarak işaretlensin mi?`);
  } catch {
    confirmed = false;
  }
  if (!confirmed) {
    announce("Kayıp bildirimi iptal edildi.");
    desk.scanCode.focus();
    return;
  }
  desk.markLostBook.disabled = true;
  try {
    let answer;
    try {
      answer = await callCommand("mark_book_lost", { bookId: book.bookId });
    } catch (error) {
      showRefusal(errorText(error));
      focusScanCode();
      return;
    }
    const text = messageOf(answer);
    clearDesk(false);
    setSummary(text);
    setDeskBadge("Kayıp bildirildi", "warning");
    await refreshAfterDeskOperation();
    announce(text);
    desk.scanCode.focus();
  } finally {
    updateDeskButtons();
  }
}
