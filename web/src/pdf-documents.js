// The four documents the page draws itself, each from a back-end record to PDF bytes, and the
// byte list the back end takes them as.
export { buildLabelSheetPdf } from "./pdf-labels.js";
export { buildInventoryShortfallPdf } from "./pdf-inventory.js";
export { buildLoanHistoryPdf } from "./pdf-loan-history.js";
export { buildSeasonArchivePdf } from "./pdf-season.js";
export { byteList, pdfBytes } from "./pdf-output.js";
