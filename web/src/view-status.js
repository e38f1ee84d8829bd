// A view's visible status line. Every result and refusal the page announces is written into the
// line of the view (or dialog) where it happened, so the screen says what the hidden live regions
// speak. The line itself is no live region: the announcement stays the one spoken copy.
import { announce } from "./dom.js";

const TONES = ["neutral", "success", "danger"];

// Puts the text into the line in its tone and brings the line into sight: a result may land below
// the fold of a long view or above a view scrolled down to its last button. Empty text hides it.
export function writeStatus(line, text, tone = "success") {
  line.textContent = text;
  line.classList.remove(...TONES);
  line.classList.add("view-status", TONES.includes(tone) ? tone : "neutral");
  line.hidden = text === "";
  if (!line.hidden) line.scrollIntoView({ block: "nearest" });
}

// Writes the text into the line and announces it, assertively for a danger tone.
export function showStatus(line, text, tone = "success") {
  writeStatus(line, text, tone);
  announce(text, tone === "danger");
}

// Empties and hides the line: the next action starts without the last one's sentence.
export function clearStatus(line) {
  line.textContent = "";
  line.hidden = true;
}
