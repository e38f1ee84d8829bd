// The dashboard's two tables: the overdue calls and the last movements. Every cell is text.
import { setBadge } from "./dom.js";
import { desk } from "./desk-elements.js";
import { formatDisplayDate } from "./desk-text.js";
import { page } from "./state.js";

function cell(tag, value, dash) {
  const element = document.createElement(tag);
  const text = value == null ? "" : String(value);
  element.textContent = text === "" && dash ? "-" : text;
  if (tag === "th") element.scope = "row";
  return element;
}

// The overdue table shows "-" in empty cells; the movements table shows what it gets.
function row(header, values, dash = false) {
  const tr = document.createElement("tr");
  tr.append(cell("th", header, dash), ...values.map((value) => cell("td", value, dash)));
  return tr;
}

function list(value) {
  return Array.isArray(value) ? value : [];
}

function renderOverdueCalls(calls) {
  desk.overdueCallRows.replaceChildren(
    ...calls.map((call) =>
      row(`${call.studentName ?? ""}, okul numarası ${call.schoolNumber ?? ""}`, [
        call.className,
        call.title,
        call.bookId,
        formatDisplayDate(call.dueDate),
      ], true),
    ),
  );
  desk.overdueCallPanel.hidden = page.currentViewKey === "scan" || calls.length === 0;
}

function renderMovements(movements) {
  if (movements.length === 0) {
    const td = document.createElement("td");
    td.colSpan = 5;
    td.textContent = "Henüz dolaşım hareketi yok.";
    const tr = document.createElement("tr");
    tr.append(td);
    desk.recentMovementRows.replaceChildren(tr);
  } else {
    desk.recentMovementRows.replaceChildren(
      ...movements.map((movement) =>
        row(movement.title, [movement.studentName, movement.className, formatDisplayDate(movement.movementDate), movement.status]),
      ),
    );
  }
  desk.recentMovementsCount.textContent = `${movements.length} kayıt`;
  setBadge(desk.recentMovementsCount, movements.length > 0 ? "success" : "neutral");
}

export function renderDashboardTables(dashboard) {
  renderOverdueCalls(list(dashboard.overdueCalls));
  renderMovements(list(dashboard.recentMovements));
}
