// Texts the lending desk builds from back-end records. They return plain strings; the callers put
// them into the page as text.

function trimmed(value) {
  return typeof value === "string" ? value.trim() : value == null ? "" : String(value);
}

// "{firstName} {lastName}, {className}, {schoolUnit}, okul numarası {schoolNumber}"
export function describeStudent(student) {
  const className = trimmed(student.className) || "sınıfı belirtilmemiş";
  return `${student.firstName ?? ""} ${student.lastName ?? ""}, ${className}, ${student.schoolUnit ?? ""}, okul numarası ${student.schoolNumber ?? ""}`;
}

const ISO_DAY = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?$/;

// A stored day "2026-09-14" reads "14.09.2026"; a stored time "2026-09-14 15:42:07" reads
// "14.09.2026 15:42". Records that know only their day are stored at "00:00:00" (the fine of a late
// return is written for the day of the return), so midnight shows the day alone. Any other text
// is shown unchanged, empty as "-".
export function formatDisplayDate(value) {
  const text = value == null ? "" : String(value);
  if (text === "") return "-";
  const match = ISO_DAY.exec(text);
  if (!match) return text;
  const [, year, month, day, hour, minute, second] = match;
  const dayText = `${day}.${month}.${year}`;
  const dayOnly = hour === undefined || (hour === "00" && minute === "00" && (second === undefined || second === "00"));
  return dayOnly ? dayText : `${dayText} ${hour}:${minute}`;
}

export function describeBook(book) {
  const author = trimmed(book.author) || "yazarı belirtilmemiş";
  const shelf = trimmed(book.shelf);
  const summary = `${book.title ?? ""}, ${author}. Durum: ${book.status ?? ""}.`;
  return shelf ? `${summary} Raf: ${shelf}.` : summary;
}

export const SERIAL_LOCK_NOTE = " Seri ödünç kilidi açık; aynı öğrenci için yeni kitap okutabilirsiniz.";

// The back end's refusal for a borrower who has left the active students meanwhile.
export const STUDENT_NOT_ACTIVE = "Seçilen öğrenci artık aktif değil.";
