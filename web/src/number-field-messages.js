// Turkish messages for the limits of the page's number fields. The browser writes a field's range
// and step messages from its own catalogue, which under a Turkish desktop still reads "Value must
// be less than or equal to 100"; the page gives its own through setCustomValidity, kept exactly
// while the field's own check fails. Listening on the document serves every number field, those of
// views and dialogs built later included.
import { NUMBER_FIELD_TEXTS } from "./texts.js";

function isNumberField(target) {
  return target instanceof HTMLInputElement && target.type === "number";
}

function numberOf(text) {
  const value = text === "" ? Number.NaN : Number(text);
  return Number.isFinite(value) ? value : null;
}

function decimalsOf(value) {
  const text = String(value);
  const point = text.indexOf(".");
  return point < 0 || /e/i.test(text) ? 0 : text.length - point - 1;
}

// 0.01 reads "0,01": the page writes numbers with a decimal comma.
function shown(value, decimals = decimalsOf(value)) {
  return Number(value).toFixed(Math.min(decimals, 20)).replace(".", ",");
}

// The nearest allowed values below and above, counted from the step base (the minimum, else the
// field's default value, else 0) as the browser counts them.
function stepMessage(field) {
  const step = numberOf(field.step) ?? 1;
  const base = numberOf(field.min) ?? numberOf(field.getAttribute("value") ?? "") ?? 0;
  const value = field.valueAsNumber;
  if (step === 1 && Number.isInteger(base)) return NUMBER_FIELD_TEXTS.wholeNumber;
  const decimals = Math.max(decimalsOf(step), decimalsOf(base));
  const lower = base + Math.floor((value - base) / step) * step;
  const upper = lower + step;
  const max = numberOf(field.max);
  if (max !== null && upper > max) return NUMBER_FIELD_TEXTS.nearestValue(shown(lower, decimals));
  return NUMBER_FIELD_TEXTS.nearestValues(shown(lower, decimals), shown(upper, decimals));
}

export function numberFieldMessage(field) {
  const validity = field.validity;
  if (validity.badInput) return NUMBER_FIELD_TEXTS.badInput;
  if (validity.rangeUnderflow) return NUMBER_FIELD_TEXTS.rangeUnderflow(shown(field.min));
  if (validity.rangeOverflow) return NUMBER_FIELD_TEXTS.rangeOverflow(shown(field.max));
  if (validity.stepMismatch) return stepMessage(field);
  return "";
}

// The field's own flags do not depend on the custom message, so one call both sets and clears it.
function refresh(field) {
  field.setCustomValidity(numberFieldMessage(field));
}

function refreshAll() {
  for (const field of document.querySelectorAll('input[type="number"]')) refresh(field);
}

export function installNumberFieldMessages() {
  for (const type of ["input", "change"]) {
    document.addEventListener(type, (event) => {
      if (isNumberField(event.target)) refresh(event.target);
    });
  }
  // "invalid" does not bubble: caught on its way down, before the browser shows the message.
  document.addEventListener(
    "invalid",
    (event) => {
      if (isNumberField(event.target)) refresh(event.target);
    },
    true,
  );
  // A value written by script (a form filled or reset) fires no input event, and a message left
  // from the old value would hold the field invalid. A form is checked only once it is submitted:
  // by a click on its button (Enter in a field clicks it too) or a submit event, both caught on
  // their way down, before the check. Keys typed elsewhere, a scanner's at the desk among them,
  // cost nothing. A form's reset has ended by the time its microtask runs.
  document.addEventListener("click", refreshAll, true);
  document.addEventListener("submit", refreshAll, true);
  document.addEventListener("reset", () => queueMicrotask(refreshAll), true);
}
