// The desk's own state: the selected borrower and the last scanned book. It survives navigation
// (the view only hides). updateDeskButtons follows it, the role, the database and the cash figure.
import { setEnabled } from "./dom.js";
import { desk } from "./desk-elements.js";
import { hasDatabase, isAdmin, page } from "./state.js";

export const deskState = {
  student: null,
  book: null,
};

export function updateDeskButtons() {
  const adminWithDatabase = isAdmin() && hasDatabase();
  setEnabled(desk.markLostBook, adminWithDatabase && deskState.book !== null && deskState.book.status === "Rafta");
  const cash = page.currentDashboard ? Number(page.currentDashboard.cashBalance) : 0;
  setEnabled(desk.openCashClose, adminWithDatabase && Number.isFinite(cash) && cash > 0);
}
