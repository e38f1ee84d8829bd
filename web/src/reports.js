// The reports view: eight ready-made tables paged ten rows at a time in the page, and for the
// administrator the spreadsheet exports and the loan-and-return history as a PDF drawn here and
// stored by the back end. Every value from the database goes into the table as text.
import { callCommand, errorText } from "./bridge.js";
import { formatDisplayDate } from "./desk-text.js";
import { announce, focusLater, setBadge } from "./dom.js";
import { ui } from "./elements.js";
import { buildLoanHistoryPdf, byteList } from "./pdf-documents.js";
import { isAdmin } from "./state.js";
import "./reports.css";

export const REPORT_PAGE_SIZE = 10;

let currentReport = null;
let reportPage = 1;
let exportRunning = false;

function reportButtons() {
  return Array.from(ui.reportsView.querySelectorAll(".report-button"));
}

function pageCount(report) {
  return Math.max(1, Math.ceil(report.rows.length / REPORT_PAGE_SIZE));
}

function cell(tag, text, attributes = {}) {
  const element = document.createElement(tag);
  element.textContent = text;
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  return element;
}

// The back end passes days and event times on as stored ("2025-10-10", "2025-10-09 14:05:00");
// the page shows the columns it knows to hold them the way it shows every other day.
const DATE_COLUMNS = {
  overdue: ["Son Teslim Tarihi"],
  due_today: ["Alış Tarihi", "Son Teslim Tarihi"],
  active_loans: ["Alış Tarihi", "Son Teslim Tarihi"],
  reservations: ["Tarih"],
  penalized: ["Mahrumiyet Bitişi"],
  discipline: ["Tarih"],
};

function showDates(kind, headers, rows) {
  const names = DATE_COLUMNS[kind] ?? [];
  const columns = headers.flatMap((header, index) => (names.includes(header) ? [index] : []));
  if (columns.length === 0) return rows;
  return rows.map((row) => row.map((value, index) => (columns.includes(index) && value !== "" ? formatDisplayDate(value) : value)));
}

// Keeps only what the table can show: texts, one list per row.
function asTable(answer) {
  const kind = String(answer?.kind ?? "");
  const headers = Array.isArray(answer?.headers) ? answer.headers.map((h) => String(h ?? "")) : [];
  const rows = Array.isArray(answer?.rows)
    ? answer.rows.map((row) => (Array.isArray(row) ? row.map((c) => (c == null ? "" : String(c))) : []))
    : [];
  return {
    kind,
    title: String(answer?.title ?? ""),
    headers,
    rows: showDates(kind, headers, rows),
    summary: String(answer?.summary ?? ""),
  };
}

export function renderReportPage(announceIt) {
  if (!currentReport) return;
  const pages = pageCount(currentReport);
  const start = (reportPage - 1) * REPORT_PAGE_SIZE;
  const body = ui.reportBody;
  body.replaceChildren();
  if (currentReport.rows.length === 0) {
    const row = document.createElement("tr");
    const only = cell("td", "Bu raporda gösterilecek kayıt bulunamadı.");
    only.colSpan = Math.max(currentReport.headers.length, 1);
    row.append(only);
    body.append(row);
  }
  for (const values of currentReport.rows.slice(start, start + REPORT_PAGE_SIZE)) {
    const row = document.createElement("tr");
    for (const value of values) row.append(cell("td", value === "" ? "-" : value));
    body.append(row);
  }
  const status = `Sayfa ${reportPage} / ${pages}. Her sayfada ${REPORT_PAGE_SIZE} kayıt gösteriliyor.`;
  ui.reportPageStatus.textContent = status;
  ui.previousReportPage.disabled = reportPage <= 1;
  ui.nextReportPage.disabled = reportPage >= pages;
  if (announceIt) {
    ui.reportResult.focus();
    announce(`${currentReport.title}. ${status}`);
  }
}

export function showReport(answer) {
  currentReport = asTable(answer);
  reportPage = 1;
  ui.reportHeaderRow.replaceChildren(...currentReport.headers.map((header) => cell("th", header, { scope: "col" })));
  ui.reportCaption.textContent = currentReport.title;
  ui.reportSummary.textContent = currentReport.summary;
  const count = currentReport.rows.length;
  ui.reportState.textContent = `${count} kayıt`;
  setBadge(ui.reportState, count > 0 ? "success" : "neutral");
  for (const button of reportButtons()) {
    button.setAttribute("aria-pressed", button.dataset.report === currentReport.kind ? "true" : "false");
  }
  renderReportPage(false);
}

export async function loadReport(kind) {
  ui.reportState.textContent = "Hazırlanıyor";
  setBadge(ui.reportState, "warning");
  try {
    const answer = await callCommand("get_report", { kind });
    showReport(answer);
    focusLater(ui.reportResult);
    announce(`${currentReport.title}. ${currentReport.summary}`);
  } catch (error) {
    ui.reportState.textContent = "Rapor hatası";
    setBadge(ui.reportState, "danger");
    announce(`Rapor hazırlanamadı: ${errorText(error)}`, true);
  }
}

function setExportStatus(text, assertive) {
  ui.exportStatus.textContent = text;
  announce(text, assertive);
}

// `kind` is an export kind of the back end, or the page's own "loan_history" for the PDF.
export async function exportListReport(kind) {
  if (!isAdmin()) {
    setExportStatus("Bu işlem için yönetici girişi gereklidir.", true);
    return;
  }
  if (exportRunning) return;
  exportRunning = true;
  ui.loanExportSubmit.disabled = true;
  const pdf = kind === "loan_history";
  ui.exportStatus.textContent = pdf ? "PDF raporu hazırlanıyor." : "Excel dosyası hazırlanıyor.";
  announce(ui.exportStatus.textContent);
  try {
    const startDate = ui.loanStartDate.value;
    const endDate = ui.loanEndDate.value;
    let answer;
    if (pdf) {
      const history = await callCommand("prepare_loan_history_pdf", { startDate, endDate });
      const bytes = buildLoanHistoryPdf(history);
      answer = await callCommand("save_loan_history_pdf", { startDate, endDate, pdfBytes: byteList(bytes) });
    } else {
      answer = await callCommand("export_report", { kind, startDate, endDate });
    }
    setExportStatus(String(answer), false);
  } catch (error) {
    const phrase = pdf ? "PDF dışa aktarımı tamamlanamadı" : "Excel dışa aktarımı tamamlanamadı";
    setExportStatus(`${phrase}: ${errorText(error)}`, true);
  } finally {
    exportRunning = false;
    ui.loanExportSubmit.disabled = false;
  }
}

function dayText(date) {
  const pad = (n) => String(n).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// Today and the same day a month earlier, both on the local calendar: in the small hours the UTC
// date would still be yesterday. A day the earlier month lacks rolls over into the next month.
export function defaultLoanRange(now = new Date()) {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  start.setMonth(start.getMonth() - 1);
  return { startDate: dayText(start), endDate: dayText(now) };
}

export function installReportsView() {
  for (const button of reportButtons()) {
    button.addEventListener("click", () => loadReport(button.dataset.report));
  }
  ui.previousReportPage.addEventListener("click", () => {
    if (reportPage <= 1) return;
    reportPage -= 1;
    renderReportPage(true);
  });
  ui.nextReportPage.addEventListener("click", () => {
    if (!currentReport || reportPage >= pageCount(currentReport)) return;
    reportPage += 1;
    renderReportPage(true);
  });
  for (const button of ui.reportsView.querySelectorAll(".export-button")) {
    button.addEventListener("click", () => exportListReport(button.dataset.export));
  }
  ui.loanExportForm.addEventListener("submit", (event) => {
    event.preventDefault();
    exportListReport("loan_history");
  });
  const range = defaultLoanRange();
  ui.loanStartDate.value = range.startDate;
  ui.loanEndDate.value = range.endDate;
}
