// The visible status lines of the books view: one above the book list (results that end on the
// list, search failures) and the editor's own line (what happens while a book is open). Every
// result and refusal is written here as well as announced, and both lines are emptied when the
// next action starts, so no sentence outlives the action it belongs to.
import { announce } from "./dom.js";

const TONES = ["neutral", "success", "danger"];
let searchFailureShown = false;

function line(id) {
  return document.getElementById(id);
}

function show(element, text, tone) {
  if (!element) return;
  element.textContent = text;
  element.classList.remove(...TONES);
  element.classList.add("view-status", TONES.includes(tone) ? tone : "neutral");
  element.hidden = text === "";
  // The line may sit below the buttons at the bottom of the main area: bring it into sight.
  if (!element.hidden && typeof element.scrollIntoView === "function") element.scrollIntoView({ block: "nearest" });
}

function empty(element) {
  if (!element) return;
  element.textContent = "";
  element.hidden = true;
}

// Shows the text in the line above the list and announces it (assertively for a danger tone).
export function reportOnList(text, tone = "success") {
  searchFailureShown = false;
  show(line("books-status"), text, tone);
  announce(text, tone === "danger");
}

// Shows the text in the editor's line and announces it (assertively for a danger tone).
export function reportInEditor(text, tone = "success") {
  show(line("book-operation-status"), text, tone);
  announce(text, tone === "danger");
}

export function clearBooksStatus() {
  searchFailureShown = false;
  empty(line("books-status"));
  empty(line("book-operation-status"));
}

export function reportSearchFailure(text) {
  reportOnList(text, "danger");
  searchFailureShown = true;
}

// A later search that succeeds takes its own earlier failure away, and nothing else.
export function searchSucceeded() {
  if (searchFailureShown) empty(line("books-status"));
  searchFailureShown = false;
}
