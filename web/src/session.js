// The 60-second look at the administrator session: the warning near its end, and the return to
// duty mode once the back end has ended it.
import { callCommand } from "./bridge.js";
import { reportOnDashboard } from "./dashboard-status.js";
import { announce, focusLater } from "./dom.js";
import { ui } from "./elements.js";
import { showView } from "./navigation.js";
import { applyState, renderRoleSummary, sessionMinutes } from "./roles.js";
import { isAdmin, page } from "./state.js";

export const SESSION_POLL_MS = 60000;
const WARNING_SECONDS = 300;

async function sessionEnded() {
  const state = await callCommand("bootstrap_state");
  applyState(state);
  showView("dashboard");
  reportOnDashboard("Yönetici oturumu 30 dakikalık hareketsizlik nedeniyle kapatıldı.", "danger");
  // After the dashboard's own delayed focus, so the login button keeps it.
  focusLater(ui.adminToggle);
}

export async function pollAdminSession() {
  if (!isAdmin()) return;
  try {
    const status = await callCommand("get_admin_session_status");
    if (!status || status.active !== true) {
      await sessionEnded();
      return;
    }
    const secondsLeft = status.secondsLeft;
    page.currentState.adminSessionSecondsLeft = secondsLeft;
    renderRoleSummary();
    if (typeof secondsLeft === "number" && secondsLeft <= WARNING_SECONDS) {
      if (!page.sessionWarningShown) {
        page.sessionWarningShown = true;
        announce(
          `Yönetici oturumunun kapanmasına yaklaşık ${sessionMinutes(secondsLeft)} dakika kaldı. Yetkili bir işlem yaptığınızda süre yenilenir.`,
          true,
        );
      }
    } else {
      page.sessionWarningShown = false;
    }
  } catch (error) {
    console.error("Yönetici oturumu denetlenemedi", error);
  }
}
