// The students view: the debounced live search over the active students and its result table.
// The dialogs live in students-dialog.js and students-discipline.js; they share `students`.
import { callCommand, errorText } from "./bridge.js";
import { announce, requireElement, setBadge } from "./dom.js";
import { hasDatabase, isAdmin } from "./state.js";
import { clearStatus, showStatus } from "./view-status.js";
import { onViewEntry } from "./views.js";

// The student the dialogs act on (a StudentRecord), or null.
export const students = { openStudent: null };

const search = { sequence: 0, timer: null, openDialog: () => {} };
let el = {};

const amountFormat = new Intl.NumberFormat("tr-TR", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

// Lira in the Turkish format with two decimals, as the dashboard's cash figure: 7.5 -> "7,50".
export function formatAmount(value) {
  const amount = typeof value === "number" && Number.isFinite(value) ? value : 0;
  return amountFormat.format(amount);
}

// The view's visible status line: the result or refusal of the last action outside the dialogs.
// It is emptied when the next action starts; a later search that succeeds takes away only its
// own earlier failure.
let searchFailureShown = false;

export function reportStudents(text, tone = "success") {
  searchFailureShown = false;
  showStatus(el["students-status"], text, tone);
}

export function clearStudentsStatus() {
  clearStatus(el["students-status"]);
  searchFailureShown = false;
}

export function fullName(student) {
  return `${student.firstName ?? ""} ${student.lastName ?? ""}`;
}

function cell(text) {
  const td = document.createElement("td");
  td.textContent = text == null ? "" : String(text);
  return td;
}

function studentRow(student, admin) {
  const row = document.createElement("tr");
  row.append(
    cell(student.schoolNumber),
    cell(student.schoolUnit),
    cell(fullName(student)),
    cell(student.className),
    cell(student.guardianPhone || "-"),
  );
  const td = document.createElement("td");
  const button = document.createElement("button");
  button.type = "button";
  button.className = "table-action";
  button.textContent = admin ? "İncele ve Düzenle" : "İncele";
  button.setAttribute("aria-label", `${fullName(student)} öğrenci kaydını incele`);
  button.addEventListener("click", () => search.openDialog(student));
  td.append(button);
  row.append(td);
  return row;
}

function renderStudents(list) {
  const admin = isAdmin();
  const rows = list.map((student) => studentRow(student, admin));
  if (rows.length === 0) {
    const row = document.createElement("tr");
    const td = cell("Aramanıza uygun aktif öğrenci bulunamadı.");
    td.colSpan = 6;
    row.append(td);
    rows.push(row);
  }
  el["student-results-body"].replaceChildren(...rows);
  el["student-result-count"].textContent = `${list.length} öğrenci`;
  setBadge(el["student-result-count"], list.length > 0 ? "success" : "neutral");
}

// Runs the search with the field's text as typed; answers of older searches are dropped.
export async function searchStudents() {
  if (!hasDatabase()) return;
  const sequence = ++search.sequence;
  el["student-result-count"].textContent = "Aranıyor";
  setBadge(el["student-result-count"], "warning");
  try {
    const answer = await callCommand("search_students", { query: el["student-search"].value });
    if (sequence !== search.sequence) return;
    const list = Array.isArray(answer) ? answer : [];
    renderStudents(list);
    if (searchFailureShown) clearStudentsStatus();
    announce(`${list.length} aktif öğrenci bulundu.`);
  } catch (error) {
    if (sequence !== search.sequence) return;
    el["student-result-count"].textContent = "Arama hatası";
    setBadge(el["student-result-count"], "danger");
    reportStudents(`Öğrenci araması yapılamadı: ${errorText(error)}`, "danger");
    searchFailureShown = true;
  }
}

function cancelTimer() {
  if (search.timer !== null) clearTimeout(search.timer);
  search.timer = null;
}

// `openDialog` opens the student dialog on a record (or on none for a new student).
export function installStudentsView({ openDialog }) {
  for (const id of ["student-search-form", "student-search", "student-results-body", "student-result-count", "new-student", "students-status"]) {
    el[id] = requireElement(`#${id}`);
  }
  search.openDialog = openDialog;
  el["student-search"].addEventListener("input", () => {
    clearStudentsStatus();
    cancelTimer();
    search.timer = setTimeout(() => {
      search.timer = null;
      searchStudents();
    }, 300);
  });
  el["student-search-form"].addEventListener("submit", (event) => {
    event.preventDefault();
    clearStudentsStatus();
    cancelTimer();
    searchStudents();
  });
  el["new-student"].addEventListener("click", () => {
    clearStudentsStatus();
    if (!isAdmin()) {
      reportStudents("Yeni öğrenci eklemek için yönetici girişi gereklidir.", "danger");
      return;
    }
    openDialog(null);
  });
  onViewEntry("students", () => {
    clearStudentsStatus();
    searchStudents();
  });
}
