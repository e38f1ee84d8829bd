// Init script of every browser test: stands in for the window's script message handler. Commands
// go to the harness's POST /call; the native dialogs and the updater answer from
// window.__sorvekAnswers (set by the test), else from the defaults below. Every message is logged
// in window.__sorvekNative.log.
(() => {
  const defaults = {
    "dialog.open": null,
    "dialog.save": null,
    "dialog.message": null,
    "dialog.confirm": true,
    "updater.check": null,
    "updater.download_and_install": null,
    "process.restart": null,
  };
  const log = [];
  // `answered`: commands whose answer has come back (the page may still be handling it).
  window.__sorvekNative = { log, answered: 0 };

  async function postMessage(message) {
    const text = typeof message === "string" ? message : JSON.stringify(message);
    const parsed = JSON.parse(text);
    log.push({ service: parsed.service, name: parsed.name, args: parsed.args });
    if (parsed.service === "cmd") {
      const response = await fetch("/call", { method: "POST", body: text, headers: { "content-type": "application/json" } });
      const answer = await response.text();
      window.__sorvekNative.answered += 1;
      return answer;
    }
    if (!Object.prototype.hasOwnProperty.call(defaults, parsed.service)) {
      return JSON.stringify({ err: `service ${parsed.service} not allowed` });
    }
    const answers = window.__sorvekAnswers || {};
    const answer = Object.prototype.hasOwnProperty.call(answers, parsed.service) ? answers[parsed.service] : defaults[parsed.service];
    if (answer && typeof answer === "object" && Object.prototype.hasOwnProperty.call(answer, "err")) {
      return JSON.stringify({ err: answer.err });
    }
    return JSON.stringify({ ok: answer });
  }

  window.webkit = { messageHandlers: { sorvek: { postMessage } } };
})();
