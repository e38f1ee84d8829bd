import { launchBrowser, openPage, until } from "./lib/browser.js";
import { startHarness } from "./lib/harness.js";
import { createLibrary } from "./lib/library-data.js";
const harness = await startHarness({ today: "2026-10-05" });
await createLibrary(harness);
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1180, height: 780 } });
await context.addInitScript({ path: new URL("./lib/native-stub.js", import.meta.url).pathname });
const page = await context.newPage();
await page.goto(harness.url);
await until(page, () => !document.getElementById("nav-settings").disabled);
await page.click("#nav-settings");
await until(page, () => document.getElementById("settings-state").textContent === "Ayarlar hazır");
await page.screenshot({ path: "/tmp/i21_general.png" });
for (const tab of ["game", "data", "security"]) {
  await page.click(`#settings-tab-${tab}`);
  await page.waitForTimeout(300);
  await page.screenshot({ path: `/tmp/i21_${tab}.png`, fullPage: true });
}
await browser.close();
await harness.stop();
