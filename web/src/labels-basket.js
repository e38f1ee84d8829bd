// The label basket: an ordered list of inventory numbers without blanks or repeats, kept for the
// run in session storage under a key of the selected school and database file, so each database
// keeps its own basket.
import { page } from "./state.js";

const PREFIX = "sorvekLabelBasket";

export function basketKey(state = page.currentState) {
  const database = state && state.database;
  const school = database && typeof database.schoolName === "string" ? database.schoolName : "okul-adi-yok";
  const file = database && typeof database.fileName === "string" ? database.fileName : "veritabani-yok";
  return `${PREFIX}:${school}:${file}`;
}

// Trimmed texts, blanks dropped, the first of each repeat kept.
export function cleanBasket(values) {
  const seen = new Set();
  const clean = [];
  for (const value of values) {
    const text = String(value ?? "").trim();
    if (text === "" || seen.has(text)) continue;
    seen.add(text);
    clean.push(text);
  }
  return clean;
}

// A stored value that is missing, does not parse or is no array gives an empty basket.
export function readBasket() {
  let parsed;
  try {
    parsed = JSON.parse(sessionStorage.getItem(basketKey()) ?? "[]");
  } catch {
    return [];
  }
  return Array.isArray(parsed) ? cleanBasket(parsed) : [];
}

export function writeBasket(values) {
  const clean = cleanBasket(values);
  sessionStorage.setItem(basketKey(), JSON.stringify(clean));
  return clean;
}

export function forgetBasket() {
  sessionStorage.removeItem(basketKey());
}
