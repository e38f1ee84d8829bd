// The one door to the native shell. Every message is {service, name, args}; the shell answers with
// the JSON text {"ok": value} or {"err": value}. Callers get the value, or a rejection carrying
// the error value itself (for commands: the Turkish sentence), never a wrapped Error.

function handler() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  return handlers ? handlers.sorvek : undefined;
}

function decode(answer) {
  const envelope = typeof answer === "string" ? JSON.parse(answer) : answer;
  if (envelope && Object.prototype.hasOwnProperty.call(envelope, "ok")) return { ok: true, value: envelope.ok };
  if (envelope && Object.prototype.hasOwnProperty.call(envelope, "err")) return { ok: false, value: envelope.err };
  return { ok: false, value: "Geçersiz yanıt." };
}

export async function callService(service, args = {}, name = "") {
  const target = handler();
  if (!target) throw "Program penceresine bağlanılamadı.";
  let answer;
  try {
    answer = await target.postMessage(JSON.stringify({ service, name, args }));
  } catch (error) {
    throw error && error.message ? error.message : String(error);
  }
  const result = decode(answer);
  if (!result.ok) throw result.value;
  return result.value;
}

export function callCommand(name, args = {}) {
  return callService("cmd", args, name);
}

// The error value as text for the page's messages.
export function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}
