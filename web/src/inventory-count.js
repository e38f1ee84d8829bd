// The counting view: start or resume a count, scan inventory barcodes, take scans back, review the
// copies not seen, finish with an explicit confirmation and export the shortfall list. Scans wait in
// a queue in the page and are sent one at a time, so a fast scanner never loses or reorders a code;
// any failure other than an unknown code halts the queue with every unsent code kept.
//
// The view reaches the back end only through the host: request(action, data), exportReport(kind,
// sessionId) and back(). Every value of the back end enters the document as text.
import "./inventory-count.css";
import { inventoryMarkup } from "./inventory-count-markup.js";

const UNLOAD_GUARD_TEXT = "Sayım barkodları işleniyor.";

function shown(value) {
  return value === null || value === undefined || value === "" ? "-" : String(value);
}

function messageOf(error) {
  if (error && typeof error.message === "string") return error.message;
  return typeof error === "string" ? error : String(error);
}

function cell(text) {
  const td = document.createElement("td");
  td.textContent = text;
  return td;
}

function emptyRow(text, columns) {
  const row = document.createElement("tr");
  const td = cell(text);
  td.colSpan = columns;
  row.append(td);
  return row;
}

export function mountInventoryCountView(section, host) {
  const root = inventoryMarkup();
  section.replaceChildren(root);
  const byId = (id) => root.querySelector(`#${id}`);
  const action = (name) => root.querySelector(`[data-action="${name}"]`);
  const el = {
    heading: root.querySelector("h1"),
    live: byId("inventory-live"),
    error: byId("inventory-error"),
    selector: root.querySelector(".inventory-selector"),
    startForm: byId("inventory-start"),
    newName: byId("inventory-new-name"),
    startButton: byId("inventory-start").querySelector("button"),
    sessions: byId("inventory-sessions"),
    work: root.querySelector(".inventory-work"),
    name: byId("inventory-name"),
    summary: byId("inventory-summary"),
    scanner: root.querySelector(".inventory-scanner"),
    scanForm: byId("inventory-scan"),
    barcode: byId("inventory-barcode"),
    scanButton: byId("inventory-scan").querySelector("button"),
    queue: byId("inventory-queue"),
    scans: byId("inventory-scans"),
    scanPage: byId("inventory-scan-page"),
    results: root.querySelector(".inventory-results"),
    resultsHeading: root.querySelector(".inventory-results h2"),
    missing: byId("inventory-missing"),
    missingPage: byId("inventory-missing-page"),
    finishArea: byId("inventory-finish"),
    confirm: byId("inventory-confirm"),
  };

  const view = {
    last: { sessions: [], session: null },
    review: false,
    busy: false,
    draining: false,
    halted: false,
    queue: [],
    sequence: 0,
    fresh: false,
    disposed: false,
  };
  let shownId = null;

  const current = () => view.last.session || null;
  const isClosed = () => current() !== null && current().status === "CLOSED";

  // Both lines sit above the work area: a message for an action far down the view (the finish,
  // the pagers) is brought into sight.
  function showSuccess(text) {
    if (view.disposed) return;
    el.live.textContent = text;
    el.live.scrollIntoView({ block: "nearest" });
  }

  function showError(text) {
    if (view.disposed) return;
    el.error.hidden = false;
    el.error.textContent = text;
    el.error.scrollIntoView({ block: "nearest" });
  }

  // A mutating action or a resume starts without the sentences of the one before.
  function clearMessages() {
    if (view.disposed) return;
    el.live.textContent = "";
    el.error.hidden = true;
    el.error.textContent = "";
  }

  function focusBarcode() {
    if (!view.disposed && !el.scanner.hidden && !el.barcode.disabled) el.barcode.focus();
  }

  function updateQueueLine() {
    if (view.disposed) return;
    const count = view.queue.length;
    if (count === 0) el.queue.textContent = "";
    else if (view.halted) {
      el.queue.textContent = `${count} barkod işlem bekliyor. Önce durumu yenileyin ve bekleyenleri kontrol ederek devam edin.`;
    } else el.queue.textContent = `${count} barkod işlem bekliyor.`;
    const resume = action("resume");
    resume.hidden = !(view.halted && count > 0);
    resume.disabled = !(view.fresh && !view.busy);
  }

  function updateControls() {
    if (view.disposed) return;
    const state = view.last;
    const closed = isClosed();
    const pending = view.busy || view.queue.length > 0;
    for (const button of root.querySelectorAll("button")) button.disabled = pending;
    action("refresh").disabled = view.busy;
    el.sessions.disabled = pending;
    const sessions = Array.isArray(state.sessions) ? state.sessions : [];
    el.startButton.disabled = pending || sessions.some((session) => session && session.status === "OPEN");
    const scanBlocked = closed || view.halted || (view.busy && !view.draining);
    el.barcode.disabled = scanBlocked;
    el.scanButton.disabled = scanBlocked;
    action("undo").disabled = pending || closed || state.lastScanId === null || state.lastScanId === undefined;
    for (const button of el.scans.querySelectorAll("button")) button.disabled = pending || closed;
    const pager = (prev, next, page, pages) => {
      action(prev).disabled = pending || !(page > 1);
      action(next).disabled = pending || !(page < pages);
    };
    pager("scan-prev", "scan-next", state.scanPage, state.scanPages);
    pager("missing-prev", "missing-next", state.missingPage, state.missingPages);
    action("finish").disabled = pending || closed || !el.confirm.checked || !state.reviewFingerprint;
    updateQueueLine();
  }

  function fillScans(state, closed) {
    const scans = Array.isArray(state.scans) ? state.scans : [];
    if (scans.length === 0) {
      el.scans.replaceChildren(emptyRow("Henüz barkod okutulmadı.", 3));
      return;
    }
    el.scans.replaceChildren(
      ...scans.map((scan) => {
        const row = document.createElement("tr");
        const title = scan.removed === true ? `${shown(scan.title)} (Artık demirbaşta değil)` : shown(scan.title);
        row.append(cell(shown(scan.bookId)), cell(title));
        if (closed) {
          row.append(cell("-"));
          return row;
        }
        const last = document.createElement("td");
        const remove = document.createElement("button");
        remove.type = "button";
        remove.className = "inventory-remove";
        remove.textContent = "Çıkar";
        remove.setAttribute("aria-label", `${shown(scan.bookId)} - ${shown(scan.title)} okutmasını çıkar`);
        remove.addEventListener("click", () => mutate("remove", { scanId: scan.scanId }, focusBarcode));
        last.append(remove);
        row.append(last);
        return row;
      }),
    );
  }

  function fillMissing(state) {
    const missing = Array.isArray(state.missing) ? state.missing : [];
    if (missing.length === 0) {
      el.missing.replaceChildren(emptyRow("Sayımda bulunamayan kitap yok.", 6));
      return;
    }
    el.missing.replaceChildren(
      ...missing.map((item) => {
        const row = document.createElement("tr");
        for (const key of ["bookId", "isbn", "title", "author", "shelf", "status"]) row.append(cell(shown(item[key])));
        return row;
      }),
    );
  }

  function fillSessions(state, session) {
    const sessions = Array.isArray(state.sessions) ? state.sessions : [];
    const first = document.createElement("option");
    first.value = "";
    first.textContent = "Sayım seçin";
    el.sessions.replaceChildren(
      first,
      ...sessions.map((item) => {
        const option = document.createElement("option");
        option.value = String(item.id ?? "");
        option.textContent = `${shown(item.name)} (${item.status === "OPEN" ? "Açık" : "Tamamlandı"})`;
        return option;
      }),
    );
    el.sessions.value = session ? String(session.id ?? "") : "";
  }

  function applyState(state) {
    if (view.disposed) return;
    view.last = state && typeof state === "object" ? state : { sessions: [], session: null };
    const session = current();
    const id = session ? session.id : null;
    if (id !== shownId || !session) el.selector.open = !session;
    shownId = id;
    fillSessions(view.last, session);
    el.work.hidden = !session;
    if (session) {
      const closed = isClosed();
      if (closed) view.review = true;
      el.name.textContent = shown(session.name);
      el.summary.textContent =
        `Kapsam: ${shown(state.totalCount)} kitap. Fiziken görülen: ${shown(state.scannedCount)}. ` +
        `Sayımda bulunamayan: ${shown(state.missingCount)}. ` +
        (closed ? "Tamamlandı; sonuçlar salt okunur." : "Okutmalar otomatik kaydediliyor.");
      el.scanner.hidden = view.review;
      el.results.hidden = !view.review;
      el.finishArea.hidden = closed;
      action("continue").hidden = closed;
      fillScans(state, closed);
      fillMissing(state);
      el.scanPage.textContent = `Sayfa ${shown(state.scanPage)} / ${shown(state.scanPages)}`;
      el.missingPage.textContent = `Sayfa ${shown(state.missingPage)} / ${shown(state.missingPages)}`;
    }
    el.confirm.checked = false;
    updateControls();
  }

  async function loadState(extra = {}, successText = "") {
    if (view.busy || view.disposed) return;
    view.busy = true;
    const sequence = ++view.sequence;
    updateControls();
    try {
      const session = current();
      const state = await host.request("state", { session: session ? session.id : "", preview: view.review, ...extra });
      if (view.disposed || sequence !== view.sequence) return;
      applyState(state);
      view.fresh = true;
      if (successText) showSuccess(successText);
    } catch (error) {
      if (view.disposed || sequence !== view.sequence) return;
      showError(messageOf(error));
    } finally {
      view.busy = false;
      updateControls();
    }
  }

  // start, remove, undo and finish: based on the revision shown, answered with the whole state.
  // `focusAfter` places the focus after a success; after a failure it goes to "Durumu Yenile",
  // which the error line asks for next.
  async function mutate(name, extra, focusAfter) {
    if (view.busy || view.queue.length > 0 || view.disposed) return;
    view.busy = true;
    clearMessages();
    updateControls();
    let succeeded = false;
    try {
      const session = current();
      const data = session ? { session: session.id, revision: session.revision, ...extra } : { session: "", ...extra };
      const state = await host.request(name, data);
      if (view.disposed) return;
      applyState(state);
      showSuccess(state && state.message ? state.message : "Sayım güncellendi.");
      succeeded = true;
    } catch (error) {
      if (view.disposed) return;
      view.fresh = false;
      showError(`${messageOf(error)} Yeni işlemden önce Durumu Yenile düğmesini kullanın.`);
    } finally {
      view.busy = false;
      updateControls();
      if (!view.disposed) {
        if (!succeeded) action("refresh").focus();
        else if (focusAfter) focusAfter();
      }
    }
  }

  async function drain() {
    if (view.busy || view.halted || view.disposed) return;
    view.draining = true;
    view.busy = true;
    updateControls();
    while (view.queue.length > 0 && !view.halted && !view.disposed) {
      const code = view.queue[0];
      const session = current();
      try {
        const state = await host.request("scan", {
          session: session ? session.id : "",
          revision: session ? session.revision : undefined,
          barcode: code,
        });
        if (view.disposed) break;
        view.queue.shift();
        applyState(state);
        showSuccess(`${state.message} Toplam ${state.scannedCount} kitap sayıldı.`);
      } catch (error) {
        if (view.disposed) break;
        if (error && error.code === "unknown_barcode") {
          view.queue.shift();
          showError(messageOf(error));
        } else {
          view.halted = true;
          view.fresh = false;
          showError(`${messageOf(error)} Bekleyen barkodlar korunuyor. Durumu yenileyin; son okutmayı kontrol ederek devam edin.`);
        }
      }
      updateQueueLine();
    }
    view.draining = false;
    view.busy = false;
    if (view.disposed) return;
    updateControls();
    if (!view.halted) focusBarcode();
  }

  function scan(event) {
    event.preventDefault();
    const code = el.barcode.value.trim();
    if (code === "" || view.halted || !current() || view.disposed) return;
    view.queue.push(code);
    el.barcode.value = "";
    updateControls();
    drain();
  }

  function resume() {
    if (!view.fresh || view.busy || view.disposed) return;
    view.halted = false;
    clearMessages();
    drain();
  }

  async function exportReport(kind) {
    if (view.busy || view.queue.length > 0 || view.disposed) return;
    const session = current();
    view.busy = true;
    updateControls();
    try {
      const path = await host.exportReport(kind, session ? session.id : "");
      showSuccess(String(path));
    } catch (error) {
      showError(messageOf(error));
    } finally {
      view.busy = false;
      updateControls();
    }
  }

  const clicks = {
    back: () => {
      if (!view.busy && view.queue.length === 0) host.back();
    },
    refresh: () => loadState({}, "Sayım durumu yenilendi."),
    resume,
    undo: () => mutate("undo", { scanId: view.last.lastScanId }, focusBarcode),
    preview: async () => {
      view.review = true;
      await loadState({ preview: true, missingPage: 1 });
      if (!view.disposed && !el.results.hidden) el.resultsHeading.focus();
    },
    continue: async () => {
      view.review = false;
      await loadState({ preview: false });
      focusBarcode();
    },
    // A finished count is read-only: what is left to do is taking the shortfall list.
    finish: () =>
      mutate("finish", { confirmed: true, reviewFingerprint: view.last.reviewFingerprint }, () => action("xlsx").focus()),
    "scan-prev": () => loadState({ scanPage: Number(view.last.scanPage) - 1 }),
    "scan-next": () => loadState({ scanPage: Number(view.last.scanPage) + 1 }),
    "missing-prev": () => loadState({ missingPage: Number(view.last.missingPage) - 1 }),
    "missing-next": () => loadState({ missingPage: Number(view.last.missingPage) + 1 }),
    xlsx: () => exportReport("xlsx"),
    pdf: () => exportReport("pdf"),
  };

  root.addEventListener("click", async (event) => {
    const button = event.target instanceof Element ? event.target.closest("[data-action]") : null;
    if (!button || button.disabled || view.disposed) return;
    const run = clicks[button.dataset.action];
    if (!run) return;
    await run();
    // Every button is disabled while a request runs, and a disabled button loses the focus: unless
    // the action placed it elsewhere, it comes back to the button that was pressed.
    if (!view.disposed && document.activeElement === document.body && !button.disabled && button.closest("[hidden]") === null) {
      button.focus();
    }
  });
  el.scanForm.addEventListener("submit", scan);
  el.startForm.addEventListener("submit", (event) => {
    event.preventDefault();
    if (el.startButton.disabled) return;
    view.review = false;
    mutate("start", { name: el.newName.value }, focusBarcode);
  });
  el.sessions.addEventListener("change", () => {
    view.review = false;
    loadState({ session: el.sessions.value, scanPage: 1, missingPage: 1 });
  });
  el.confirm.addEventListener("change", updateControls);

  // Closing or reloading the page while codes wait would lose them: the browser asks first.
  const unloadGuard = (event) => {
    if (view.queue.length === 0) return undefined;
    event.preventDefault();
    event.returnValue = UNLOAD_GUARD_TEXT;
    return UNLOAD_GUARD_TEXT;
  };
  window.addEventListener("beforeunload", unloadGuard);

  updateControls();
  loadState({ session: "" });

  return {
    refresh: () => loadState(),
    hasPending: () => view.busy || view.queue.length > 0,
    dispose() {
      view.disposed = true;
      view.queue = [];
      view.sequence += 1;
      window.removeEventListener("beforeunload", unloadGuard);
    },
  };
}
