// The elements the dashboard and the lending desk hold, looked up once at start. A missing one
// stops the page script, as for the frame's own elements.
import { requireElement } from "./dom.js";

const IDS = [
  "open-cash-close",
  "scan-heading",
  "scan-state",
  "scan-form",
  "scan-code",
  "scan-submit",
  "serial-loan-lock",
  "mark-lost-book",
  "webcam-state",
  "webcam-device",
  "start-webcam",
  "stop-webcam",
  "webcam-preview",
  "webcam-status",
  "webcam-last-scan",
  "scan-result",
  "scan-summary",
  "desk-student",
  "desk-student-name",
  "desk-student-clear",
  "student-choices",
  "active-loans",
  "scan-actions",
  "overdue-call-panel",
  "overdue-call-rows",
  "recent-movements-count",
  "recent-movement-rows",
  "cash-close-dialog",
  "cash-close-form",
  "cash-close-note",
  "cash-close-status",
  "cancel-cash-close",
  "submit-cash-close",
];

export const desk = {};

function camel(id) {
  return id.replace(/-([a-z])/g, (_, letter) => letter.toUpperCase());
}

export function lookUpDeskElements() {
  for (const id of IDS) desk[camel(id)] = requireElement(`#${id}`);
}
