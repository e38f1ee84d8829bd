// Joins the counting view to the page: the back end's commands behind the view's three host
// operations, a new component each time the view is entered, and the hooks through which the
// navigation asks for pending work and the role change disposes the component.
import { callCommand, errorText } from "./bridge.js";
import { ui } from "./elements.js";
import { mountInventoryCountView } from "./inventory-count.js";
import { showView } from "./navigation.js";
import { buildInventoryShortfallPdf, byteList } from "./pdf-documents.js";
import { onViewEntry, setInventoryDisposer, setInventoryPendingCheck } from "./views.js";

const UNKNOWN_BARCODE = "unknown_barcode:";

// The back end marks a code that is no book of the catalogue with a prefix; the view gets the
// sentence without it and the prefix as the error's code.
function requestError(error) {
  const text = errorText(error);
  const unknown = text.startsWith(UNKNOWN_BARCODE);
  const failure = new Error(unknown ? text.slice(UNKNOWN_BARCODE.length) : text);
  failure.code = unknown ? "unknown_barcode" : "request_failed";
  return failure;
}

async function request(action, data) {
  try {
    return await callCommand("inventory_request", { action, data });
  } catch (error) {
    throw requestError(error);
  }
}

async function exportReport(kind, sessionId) {
  try {
    if (kind === "xlsx") return await callCommand("export_inventory_xlsx", { session: sessionId });
    const table = await callCommand("inventory_report", { session: sessionId });
    const bytes = buildInventoryShortfallPdf(table);
    return await callCommand("save_inventory_pdf", { bytes: byteList(bytes) });
  } catch (error) {
    throw new Error(errorText(error));
  }
}

const host = { request, exportReport, back: () => showView("books") };

let mounted = null;

function dispose() {
  if (mounted) mounted.dispose();
  mounted = null;
}

export function installInventoryView() {
  onViewEntry("inventory", () => {
    dispose();
    mounted = mountInventoryCountView(ui.inventoryView, host);
  });
  setInventoryPendingCheck(() => (mounted ? mounted.hasPending() : false));
  setInventoryDisposer(dispose);
}
