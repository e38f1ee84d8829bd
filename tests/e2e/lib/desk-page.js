// Driving the lending desk in the page: open it, scan a code, wait for the desk to settle.
import { nativeLog, openPage, until } from "./browser.js";

// A page whose start-up has found the database and drawn the dashboard.
export async function openDashboard(browser, harness, options) {
  const opened = await openPage(browser, harness, options);
  await until(opened.page, () => document.getElementById("live-status").textContent.includes("otomatik bulundu"), undefined, {
    message: "the dashboard after start-up",
  });
  return opened;
}

export async function openDesk(browser, harness, options) {
  const opened = await openDashboard(browser, harness, options);
  await opened.page.click("#nav-scan");
  await until(opened.page, () => document.activeElement && document.activeElement.id === "scan-code", undefined, {
    message: "the desk view",
  });
  return opened;
}

const TRANSIENT = ["Sorgulanıyor", "İşleniyor"];

// The identification and the desk operation it started have ended.
export function settled(page) {
  return until(
    page,
    (transient) => !document.getElementById("scan-submit").disabled && !transient.includes(document.getElementById("scan-state").textContent),
    TRANSIENT,
    { message: "the desk to settle" },
  );
}

export async function scan(page, code) {
  await page.fill("#scan-code", code);
  await page.press("#scan-code", "Enter");
  await settled(page);
}

export async function commands(page, name) {
  return (await nativeLog(page)).filter((entry) => entry.service === "cmd" && (!name || entry.name === name));
}

// What the desk shows: summary, badge text and tone, the field, the focus, the line naming the
// selected student and the three lists.
export function deskView(page) {
  return page.evaluate(() => {
    const element = (id) => document.getElementById(id);
    const texts = (id) => Array.from(element(id).querySelectorAll("button")).map((button) => button.textContent);
    return {
      summary: element("scan-summary").textContent,
      badge: element("scan-state").textContent,
      tone: element("scan-state").className,
      code: element("scan-code").value,
      focus: document.activeElement ? document.activeElement.id || document.activeElement.textContent : null,
      choices: element("student-choices").hidden ? null : texts("student-choices"),
      actions: element("scan-actions").hidden ? null : texts("scan-actions"),
      loans: element("active-loans").hidden ? null : element("active-loans").textContent,
      student: element("desk-student").hidden ? null : element("desk-student").textContent.trim().replace(/\s+/g, " "),
    };
  });
}
