// The visible status lines of the books view: one above the book list (results that end on the
// list, search failures), the editor's own line (what happens while a book is open) and the tools
// tab's line (label sheets, the basket, the bulk shelf change). Every result and refusal is written
// here as well as announced, and each line is emptied when the next action starts, so no sentence
// outlives the action it belongs to.
import { clearStatus, showStatus } from "./view-status.js";

let searchFailureShown = false;

function line(id) {
  return document.getElementById(id);
}

// Shows the text in the line above the list and announces it (assertively for a danger tone).
export function reportOnList(text, tone = "success") {
  searchFailureShown = false;
  showStatus(line("books-status"), text, tone);
}

// Shows the text in the editor's line and announces it (assertively for a danger tone).
export function reportInEditor(text, tone = "success") {
  showStatus(line("book-operation-status"), text, tone);
}

// Shows the text in the tools tab's line and announces it (assertively for a danger tone).
export function reportOnTools(text, tone = "success") {
  showStatus(line("books-tools-status"), text, tone);
}

export function clearToolsStatus() {
  clearStatus(line("books-tools-status"));
}

export function clearBooksStatus() {
  searchFailureShown = false;
  clearStatus(line("books-status"));
  clearStatus(line("book-operation-status"));
}

export function reportSearchFailure(text) {
  reportOnList(text, "danger");
  searchFailureShown = true;
}

// A later search that succeeds takes its own earlier failure away, and nothing else.
export function searchSucceeded() {
  if (searchFailureShown) clearStatus(line("books-status"));
  searchFailureShown = false;
}
