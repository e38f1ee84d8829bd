// The leaderboard view: the season's ranked readers as the back end orders them. Every value from
// the database goes into the table as text.
import { callCommand, errorText } from "./bridge.js";
import { announce, requireElement, setBadge } from "./dom.js";
import { onViewEntry } from "./views.js";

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

export async function loadLeaderboard() {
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
    const line = `Bu sezon ${count} öğrenci okuma hareketine katıldı; toplam ${total} kitap okundu.`;
    el.status.textContent = line;
    announce(line);
  } catch (error) {
    el.state.textContent = "Liderlik hatası";
    setBadge(el.state, "danger");
    announce(`Liderlik tablosu hazırlanamadı: ${errorText(error)}`, true);
  }
}

export function installLeaderboardView() {
  el.state = requireElement("#leaderboard-state");
  el.summary = requireElement("#leaderboard-reading-summary");
  el.body = requireElement("#leaderboard-body");
  el.status = requireElement("#leaderboard-status");
  requireElement("#refresh-leaderboard").addEventListener("click", () => loadLeaderboard());
  onViewEntry("leaderboard", () => loadLeaderboard());
}
