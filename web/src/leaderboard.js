// The leaderboard view: the season's ranked readers as the back end orders them, the certificates
// of new badges and the season close. Every value from the database goes into the page as text.
import { callCommand, errorText } from "./bridge.js";
import { announce, focusLater, requireElement, setBadge } from "./dom.js";
import { ui } from "./elements.js";
import { buildSeasonArchivePdf, byteList } from "./pdf-documents.js";
import { showStatus, writeStatus } from "./view-status.js";
import { onViewEntry } from "./views.js";

const SEASON_WORD = "ARŞİVLE";

const el = {};

function cell(row, text, colSpan) {
  const td = document.createElement("td");
  td.textContent = text;
  if (colSpan) td.colSpan = colSpan;
  row.append(td);
}

function fillTable(entries) {
  el.body.replaceChildren();
  if (entries.length === 0) {
    const row = document.createElement("tr");
    cell(row, "Henüz okuma hareketine katılan aktif öğrenci yok.", 6);
    el.body.append(row);
    return;
  }
  for (const entry of entries) {
    const row = document.createElement("tr");
    cell(row, `${entry.rank}.`);
    cell(row, String(entry.studentName ?? ""));
    cell(row, String(entry.className ?? ""));
    cell(row, String(entry.booksRead ?? 0));
    cell(row, `${entry.xp} XP`);
    cell(row, entry.badges ? String(entry.badges) : "Henüz rozet yok");
    el.body.append(row);
  }
}

// `keepStatus`: the reload that follows the certificates or the season close leaves their result in
// the status line; the reading summary still shows the new figures.
export async function loadLeaderboard({ keepStatus = false } = {}) {
  el.state.textContent = "Hazırlanıyor";
  setBadge(el.state, "warning");
  try {
    const answer = await callCommand("get_leaderboard", {});
    const entries = Array.isArray(answer) ? answer : [];
    fillTable(entries);
    const count = entries.length;
    const total = entries.reduce((sum, entry) => sum + (Number(entry.booksRead) || 0), 0);
    el.state.textContent = `${count} okur`;
    setBadge(el.state, count > 0 ? "success" : "neutral");
    el.summary.textContent = `Katılan öğrenci: ${count}. Toplam okunan kitap: ${total}.`;
    if (!keepStatus) {
      showStatus(el.status, `Bu sezon ${count} öğrenci okuma hareketine katıldı; toplam ${total} kitap okundu.`, "neutral");
    }
  } catch (error) {
    el.state.textContent = "Liderlik hatası";
    setBadge(el.state, "danger");
    const line = `Liderlik tablosu hazırlanamadı: ${errorText(error)}`;
    showStatus(el.status, keepStatus ? `${el.status.textContent} ${line}` : line, "danger");
  }
}

async function createCertificates() {
  const button = ui.createCertificates;
  button.disabled = true;
  writeStatus(el.status, "Yeni sertifikalar hazırlanıyor.", "neutral");
  try {
    const result = await callCommand("create_certificates", {});
    showStatus(el.status, String(result?.message ?? ""));
    await loadLeaderboard({ keepStatus: true });
  } catch (error) {
    showStatus(el.status, `Sertifikalar hazırlanamadı: ${errorText(error)}`, "danger");
  } finally {
    button.disabled = false;
    // The button lost the focus while it was disabled.
    button.focus();
  }
}

function openSeasonReset() {
  ui.seasonResetForm.reset();
  ui.seasonResetError.textContent = "";
  ui.seasonResetDialog.showModal();
  focusLater(ui.seasonResetConfirmation);
}

function cancelSeasonReset() {
  ui.seasonResetDialog.close();
  ui.openSeasonReset.focus();
  showStatus(el.status, "Eğitim yılını arşivleme işlemi iptal edildi.", "neutral");
}

// The word is checked here before any command; the back end checks it again. The PDF is drawn from
// the archive whose fingerprint goes with it, so a change in between is refused by the back end.
async function closeSeason(event) {
  event.preventDefault();
  ui.seasonResetError.textContent = "";
  if (ui.confirmSeasonReset.disabled) return;
  ui.confirmSeasonReset.disabled = true;
  ui.cancelSeasonReset.disabled = true;
  const typed = ui.seasonResetConfirmation.value;
  try {
    if (typed.trim() !== SEASON_WORD) {
      ui.seasonResetError.textContent = "Sezonu kapatmak için ARŞİVLE yazılmalıdır.";
      ui.seasonResetConfirmation.focus();
      return;
    }
    const archive = await callCommand("prepare_gamification_season_pdf", {});
    const pdfBytes = byteList(buildSeasonArchivePdf(archive));
    const result = await callCommand("reset_gamification_season", {
      confirmation: typed,
      fingerprint: archive.fingerprint,
      pdfBytes,
    });
    ui.seasonResetDialog.close();
    ui.openSeasonReset.focus();
    // The archive's path stays on screen: the dialog asked to keep that PDF safe.
    const message = String(result?.message ?? "");
    writeStatus(el.status, `${message} Arşiv: ${String(result?.path ?? "")}`);
    await loadLeaderboard({ keepStatus: true });
    announce(message);
  } catch (error) {
    ui.seasonResetError.textContent = errorText(error);
    ui.seasonResetConfirmation.focus();
  } finally {
    ui.confirmSeasonReset.disabled = false;
    ui.cancelSeasonReset.disabled = false;
  }
}

export function installLeaderboardView() {
  el.state = requireElement("#leaderboard-state");
  el.summary = requireElement("#leaderboard-reading-summary");
  el.body = requireElement("#leaderboard-body");
  el.status = requireElement("#leaderboard-status");
  requireElement("#refresh-leaderboard").addEventListener("click", () => loadLeaderboard());
  ui.createCertificates.addEventListener("click", createCertificates);
  ui.openSeasonReset.addEventListener("click", openSeasonReset);
  ui.cancelSeasonReset.addEventListener("click", cancelSeasonReset);
  ui.seasonResetForm.addEventListener("submit", closeSeason);
  onViewEntry("leaderboard", () => loadLeaderboard());
}
