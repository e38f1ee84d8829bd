// Data for the desk's browser tests, made through the back end's own commands, and the fake
// camera's video: a CODE128 label drawn into a raw Y4M stream for Chromium's fake capture device.
import { createRequire } from "node:module";
import { writeFile } from "node:fs/promises";

const require = createRequire(import.meta.url);
const { CODE128B } = require("jsbarcode/bin/barcodes/CODE128");

export const ADMIN_PASSWORD = "kutuphane-parola-2026";

export async function call(harness, name, args = {}) {
  const response = await fetch(`${harness.url}call`, {
    method: "POST",
    body: JSON.stringify({ service: "cmd", name, args }),
  });
  const envelope = JSON.parse(await response.text());
  if (Object.prototype.hasOwnProperty.call(envelope, "err")) throw new Error(`${name}: ${envelope.err}`);
  return envelope.ok;
}

// A new database with an administrator session (the harness keeps one session for every caller).
export function createLibrary(harness) {
  return call(harness, "initialize_new_database", { password: ADMIN_PASSWORD, confirmation: ADMIN_PASSWORD });
}

export function addStudent(harness, { schoolNumber, firstName, lastName, className = "7-A", schoolUnit = "Ortaokul" }) {
  return call(harness, "save_student", {
    studentId: null,
    input: { schoolNumber, schoolUnit, firstName, lastName, className, guardianPhone: "" },
  });
}

export function addBook(harness, { bookId, title, author = "Sait Faik", isbn = "", shelf = "" }) {
  const input = {
    bookId,
    isbn,
    title,
    author,
    publisher: "",
    publicationYear: "",
    category: "",
    translator: "",
    pageCount: "",
    language: "",
    shelf,
    coverUrl: "",
  };
  return call(harness, "save_inventory_book", { selectedBookId: null, input, syncIsbnCopies: false });
}

// A few identical 640x480 frames (4:2:0) of a black-on-white CODE128 label; Chromium loops them.
export async function writeBarcodeVideo(path, text) {
  const width = 640;
  const height = 480;
  const modules = new CODE128B(text, {}).encode().data;
  const moduleWidth = 4;
  const left = Math.floor((width - modules.length * moduleWidth) / 2);
  const top = 140;
  const bottom = 340;
  const luma = Buffer.alloc(width * height, 235);
  for (let y = top; y < bottom; y += 1) {
    for (let m = 0; m < modules.length; m += 1) {
      if (modules[m] !== "1") continue;
      luma.fill(16, y * width + left + m * moduleWidth, y * width + left + (m + 1) * moduleWidth);
    }
  }
  const chroma = Buffer.alloc((width / 2) * (height / 2), 128);
  const frame = Buffer.concat([Buffer.from("FRAME\n"), luma, chroma, chroma]);
  const header = Buffer.from(`YUV4MPEG2 W${width} H${height} F10:1 Ip A1:1 C420jpeg\n`);
  await writeFile(path, Buffer.concat([header, frame, frame, frame, frame, frame]));
}
