// The lending desk: a student number selects the borrower, a book barcode then acts on that
// borrower; a book on loan scanned with no borrower is returned. Every rule of lending lives in the
// back end: the desk only chooses the command from the scan result and shows the back end's
// message, always as text.
import { callCommand, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { announce, setBadge } from "./dom.js";
import { desk } from "./desk-elements.js";
import { deskState, updateDeskButtons } from "./desk-state.js";
import { SERIAL_LOCK_NOTE, describeBook, describeStudent } from "./desk-text.js";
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

function clearDeskButton() {
  return makeButton("Masayı Temizle", "", () => clearDesk());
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
  deskState.student = null;
  deskState.book = null;
  hideList(desk.studentChoices);
  hideList(desk.activeLoans);
  hideList(desk.scanActions);
  setSummary("Masa temizlendi. Öğrenci veya kitap barkodunu okutun.");
  setDeskBadge("Hazır", "neutral");
  desk.scanCode.value = "";
  updateDeskButtons();
  announce("İşlem masası temizlendi.");
  if (focus) desk.scanCode.focus();
}

async function renewLoan(loan, student, button) {
  button.disabled = true;
  let answer;
  try {
    answer = await callCommand("renew_book", { loanId: loan.loanId, studentId: student.studentId });
  } catch (error) {
    const text = errorText(error);
    setSummary(text);
    announce(text, true);
    button.disabled = false;
    return;
  }
  const message = messageOf(answer);
  setSummary(message);
  announce(message);
  await loadDeskLoans(student);
  await refreshAfterDeskOperation();
}

function loanRow(loan, student) {
  const row = document.createElement("div");
  row.className = "loan-row";
  const text = document.createElement("p");
  text.textContent = `${loan.title ?? ""}. Son teslim: ${loan.dueDate ?? ""}. Kullanılan uzatma: ${loan.renewalCount ?? 0}.`;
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
  deskState.student = student;
  hideList(desk.studentChoices);
  hideList(desk.scanActions);
  const summary = `${describeStudent(student)} seçildi. Şimdi kitap barkodunu okutun.`;
  setSummary(summary);
  setDeskBadge("Öğrenci seçildi", "success");
  announce(summary);
  showActions(clearDeskButton());
  loadDeskLoans(student);
  desk.scanCode.value = "";
  desk.scanCode.focus();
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
    const text = errorText(error);
    setSummary(text);
    setDeskBadge("İşlem yapılamadı", "danger");
    announce(text, true);
    for (const button of buttons) button.disabled = false;
    desk.scanResult.focus();
    return;
  }
  const keep = command === "checkout_book" && desk.serialLoanLock.checked && deskState.student !== null;
  const summary = messageOf(answer) + (keep ? SERIAL_LOCK_NOTE : "");
  setSummary(summary);
  setDeskBadge("İşlem başarılı", "success");
  hideList(desk.scanActions);
  deskState.book = null;
  if (keep) {
    showActions(clearDeskButton());
    await loadDeskLoans(deskState.student);
  } else {
    deskState.student = null;
    hideList(desk.activeLoans);
  }
  desk.scanCode.value = "";
  await refreshAfterDeskOperation();
  updateDeskButtons();
  announce(summary);
  desk.scanCode.focus();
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
    showActions(reserve, clearDeskButton());
    reserve.focus();
    return;
  }
  if (!student && book.status === "OduncVerildi") {
    await runDeskOperation("return_book", { bookId: book.bookId });
    return;
  }
  // A shelf book without a borrower, or a lost or unknown status: only the summary.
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
  if (cards.length > 0) cards[0].focus();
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
  desk.scanCode.select();
  desk.scanCode.focus();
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
      desk.scanResult.focus();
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
      const text = errorText(error);
      setSummary(text);
      setDeskBadge("İşlem yapılamadı", "danger");
      announce(text, true);
      desk.scanResult.focus();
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
