// The finished document as bytes, and those bytes in the shape the back end reads: a JSON array of
// integers 0–255. Array.from keeps large files off the call stack (no spreading into arguments).

export function pdfBytes(doc) {
  return new Uint8Array(doc.output("arraybuffer"));
}

export function byteList(bytes) {
  return Array.from(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
}
