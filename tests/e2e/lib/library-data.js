// Test data made through the back end's own commands, the way the page itself would make it.
export const ADMIN_PASSWORD = "kutuphane-2026";

export async function command(harness, name, args = {}) {
  const response = await fetch(`${harness.url}call`, {
    method: "POST",
    body: JSON.stringify({ service: "cmd", name, args }),
  });
  const answer = await response.json();
  if (Object.prototype.hasOwnProperty.call(answer, "err")) throw new Error(`${name}: ${answer.err}`);
  return answer.ok;
}

// A fresh encrypted database; its creation also opens the administrator session.
export function createLibrary(harness) {
  return command(harness, "initialize_new_database", { password: ADMIN_PASSWORD, confirmation: ADMIN_PASSWORD });
}

export function bookInput(fields) {
  const input = {
    bookId: "",
    isbn: "",
    title: "",
    author: "",
    publisher: "",
    publicationYear: "",
    category: "",
    translator: "",
    pageCount: "",
    language: "",
    shelf: "",
    coverUrl: "",
  };
  return { ...input, ...fields };
}

export function addBook(harness, fields) {
  return command(harness, "save_inventory_book", { selectedBookId: null, input: bookInput(fields), syncIsbnCopies: false });
}

export function addStudent(harness, fields) {
  const input = { schoolNumber: "", schoolUnit: "Lise", firstName: "", lastName: "", className: "", guardianPhone: "", ...fields };
  return command(harness, "save_student", { studentId: null, input });
}
