// Small helpers of the settings view: a section's status line and the time stamp of suggested
// file names.

// Writes the text into the section's status line and announces it.
import { announce } from "./dom.js";

export function report(element, text, assertive = false) {
  element.textContent = text;
  announce(text, assertive);
}

function two(value) {
  return String(value).padStart(2, "0");
}

// The current time in UTC as twelve digits: year, month, day, hour, minute (202605151430).
export function fileStamp(now = new Date()) {
  return `${now.getUTCFullYear()}${two(now.getUTCMonth() + 1)}${two(now.getUTCDate())}${two(now.getUTCHours())}${two(now.getUTCMinutes())}`;
}
