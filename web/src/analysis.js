// The analysis view: four hand-drawn charts of the reading activity, the spoken summary, the
// accessible tables with the same numbers and the workbook export. Every value from the database
// goes into the page as text; sizes and colours computed here are set through the element's style
// object, since the page's policy refuses style attributes.
import "./analysis.css";
import { callCommand, errorText } from "./bridge.js";
import { announce, focusLater, setBadge } from "./dom.js";
import { ui } from "./elements.js";
import { isAdmin } from "./state.js";
import { onViewEntry } from "./views.js";

const PALETTE = ["#124d42", "#d79935", "#2f7f6c", "#b14e3b", "#476d89", "#8a6f3d", "#5d826f", "#9c8870"];
const BAR_LIMIT = 10;
const RING_SLICES = 7;
const SVG_NS = "http://www.w3.org/2000/svg";

// The trend chart's drawing box: 540 × 250 with margins left 28, right 18, top 28, bottom 38.
const TREND = { width: 540, height: 250, left: 28, top: 28, plotWidth: 494, plotHeight: 184, labelY: 238 };

let currentAnalysis = null;

const PERCENT = new Intl.NumberFormat("tr-TR", { minimumFractionDigits: 1, maximumFractionDigits: 1, useGrouping: false });

export function formatPercent(value) {
  return `%${PERCENT.format(Number(value) || 0)}`;
}

function list(value) {
  return Array.isArray(value) ? value : [];
}

function numberOf(item) {
  return Number(item?.value) || 0;
}

function textOf(value) {
  return value == null ? "" : String(value);
}

function sumOf(items) {
  return items.reduce((sum, item) => sum + numberOf(item), 0);
}

function help(container, text) {
  const paragraph = document.createElement("p");
  paragraph.className = "help";
  paragraph.textContent = text;
  container.append(paragraph);
}

export function drawBarList(container, items, withDetail) {
  container.replaceChildren();
  if (items.length === 0) {
    help(container, "Görselleştirilecek veri bulunamadı.");
    return;
  }
  const max = Math.max(1, ...items.map(numberOf));
  for (const item of items.slice(0, BAR_LIMIT)) {
    const label = textOf(item.label);
    const detail = textOf(item.detail);
    const name = withDetail && detail !== "" ? `${label}, ${detail}` : label;
    const row = document.createElement("div");
    row.className = "bar-row";
    const labelCell = document.createElement("span");
    labelCell.className = "bar-label";
    labelCell.textContent = name;
    labelCell.title = name;
    const track = document.createElement("span");
    track.className = "bar-track";
    const fill = document.createElement("span");
    fill.className = "bar-fill";
    fill.style.width = `${Math.max(3, (numberOf(item) * 100) / max)}%`;
    track.append(fill);
    const valueCell = document.createElement("span");
    valueCell.className = "bar-value";
    valueCell.textContent = String(numberOf(item));
    row.append(labelCell, track, valueCell);
    container.append(row);
  }
}

function svg(name, attributes) {
  const element = document.createElementNS(SVG_NS, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

// "2025-10" reads "10/2025"; a label of any other form is shown as it is.
export function monthLabel(label) {
  const match = /^(\d{4})-(\d{2})$/.exec(label);
  return match ? `${match[2]}/${match[1]}` : label;
}

// The back end's summary names the busiest month as stored ("En yoğun ay 2025-10: 30 ödünç
// işlemi."); the page reads it as the chart does. The workbook keeps the back end's text.
export function summaryText(summary) {
  return textOf(summary).replace(/(^|\. )En yoğun ay (\d{4})-(\d{2}): /, "$1En yoğun ay $3/$2: ");
}

export function drawTrendChart(items) {
  const container = ui.trendChart;
  container.replaceChildren();
  if (items.length === 0) {
    help(container, "Görselleştirilecek aylık veri bulunamadı.");
    return;
  }
  const n = items.length;
  const max = Math.max(1, ...items.map(numberOf));
  const bottom = TREND.top + TREND.plotHeight;
  const points = items.map((item, i) => ({
    x: n === 1 ? TREND.left + TREND.plotWidth / 2 : TREND.left + (i * TREND.plotWidth) / (n - 1),
    y: bottom - (numberOf(item) * TREND.plotHeight) / max,
    item,
  }));
  const chart = svg("svg", { viewBox: `0 0 ${TREND.width} ${TREND.height}`, preserveAspectRatio: "none", class: "trend-svg" });
  for (const y of [TREND.top, TREND.top + TREND.plotHeight / 2, bottom]) {
    chart.append(svg("line", { x1: TREND.left, y1: y, x2: TREND.left + TREND.plotWidth, y2: y, class: "trend-grid" }));
  }
  const line = points.map((p, i) => `${i === 0 ? "M" : "L"} ${p.x} ${p.y}`).join(" ");
  const area = `${line} L ${points[n - 1].x} ${bottom} L ${points[0].x} ${bottom} Z`;
  chart.append(svg("path", { d: area, class: "trend-area" }));
  chart.append(svg("path", { d: line, class: "trend-line" }));
  for (const p of points) chart.append(svg("circle", { cx: p.x, cy: p.y, r: 6, class: "trend-point" }));
  const step = Math.max(1, Math.ceil(n / 7));
  points.forEach((p, i) => {
    if (i % step !== 0 && i !== n - 1) return;
    const value = svg("text", { x: p.x, y: Math.max(15, p.y - 12), class: "trend-value" });
    value.textContent = String(numberOf(p.item));
    const month = svg("text", { x: p.x, y: TREND.labelY, class: "trend-month" });
    month.textContent = monthLabel(textOf(p.item.label));
    chart.append(value, month);
  });
  container.append(chart);
}

// The first seven categories, and the rest together as "Diğer".
export function ringSlices(items) {
  const slices = items.slice(0, RING_SLICES).map((item) => ({
    label: textOf(item.label),
    value: numberOf(item),
    percentage: Number(item.percentage) || 0,
  }));
  const rest = items.slice(RING_SLICES);
  if (rest.length > 0) {
    slices.push({
      label: "Diğer",
      value: sumOf(rest),
      percentage: rest.reduce((sum, item) => sum + (Number(item.percentage) || 0), 0),
    });
  }
  return slices;
}

export function drawCategoryRing(items) {
  const container = ui.categoryChart;
  container.replaceChildren();
  if (items.length === 0) {
    help(container, "Görselleştirilecek kategori verisi bulunamadı.");
    return;
  }
  const slices = ringSlices(items);
  let start = 0;
  const stops = slices.map((slice, k) => {
    const end = start + slice.percentage;
    const stop = `${PALETTE[k]} ${start}% ${end}%`;
    start = end;
    return stop;
  });
  const layout = document.createElement("div");
  layout.className = "category-layout";
  const ring = document.createElement("div");
  ring.className = "category-ring";
  ring.style.background = `conic-gradient(${stops.join(", ")})`;
  const legend = document.createElement("ul");
  legend.className = "category-legend";
  slices.forEach((slice, k) => {
    const row = document.createElement("li");
    const swatch = document.createElement("span");
    swatch.className = "category-swatch";
    swatch.style.background = PALETTE[k];
    const name = document.createElement("span");
    name.className = "category-name";
    name.textContent = slice.label;
    name.title = slice.label;
    const share = document.createElement("span");
    share.className = "category-share";
    share.textContent = formatPercent(slice.percentage);
    row.append(swatch, name, share);
    legend.append(row);
  });
  layout.append(ring, legend);
  container.append(layout);
}

// `labelOf` turns an item's label into the text of its row header (the months as on the chart).
export function fillAnalysisTable(body, items, withDetail, labelOf = textOf) {
  body.replaceChildren();
  const cell = (row, text, tag = "td") => {
    const element = document.createElement(tag);
    element.textContent = text;
    if (tag === "th") element.scope = "row";
    row.append(element);
    return element;
  };
  if (items.length === 0) {
    const row = document.createElement("tr");
    cell(row, "Veri bulunamadı.").colSpan = withDetail ? 4 : 3;
    body.append(row);
    return;
  }
  for (const item of items) {
    const row = document.createElement("tr");
    cell(row, labelOf(textOf(item.label)), "th");
    if (withDetail) cell(row, textOf(item.detail) || "-");
    cell(row, String(numberOf(item)));
    cell(row, formatPercent(item.percentage));
    body.append(row);
  }
}

function renderAnalysis(answer) {
  currentAnalysis = answer;
  const classes = list(answer.classes);
  const trend = list(answer.monthlyTrend);
  const categories = list(answer.categories);
  const popular = list(answer.popularBooks);
  ui.analysisSummary.textContent = summaryText(answer.summary);
  drawBarList(ui.classChart, classes, false);
  drawTrendChart(trend);
  drawCategoryRing(categories);
  drawBarList(ui.popularChart, popular, true);
  fillAnalysisTable(ui.classAnalysisTable.tBodies[0], classes, false);
  fillAnalysisTable(ui.trendAnalysisTable.tBodies[0], trend, false, monthLabel);
  fillAnalysisTable(ui.categoryAnalysisTable.tBodies[0], categories, false);
  fillAnalysisTable(ui.popularAnalysisTable.tBodies[0], popular, true);
  ui.classChartTotal.textContent = `${sumOf(classes)} işlem`;
  ui.trendChartTotal.textContent = `${sumOf(trend)} işlem`;
  ui.categoryChartTotal.textContent = `${sumOf(categories)} kitap`;
  ui.popularChartTotal.textContent = `${sumOf(popular)} okunma`;
}

export async function loadAnalysis() {
  ui.analysisState.textContent = "Hazırlanıyor";
  setBadge(ui.analysisState, "warning");
  ui.analysisSummary.textContent = "Grafiksel analiz verileri hazırlanıyor.";
  try {
    const answer = await callCommand("get_graphical_analysis", {});
    renderAnalysis(answer && typeof answer === "object" ? answer : {});
    ui.analysisState.textContent = "Güncel";
    setBadge(ui.analysisState, "success");
    announce(`Grafiksel analiz hazır. ${summaryText(currentAnalysis.summary)}`);
  } catch (error) {
    currentAnalysis = null;
    ui.analysisState.textContent = "Analiz hatası";
    setBadge(ui.analysisState, "danger");
    const line = `Grafiksel analiz hazırlanamadı: ${errorText(error)}`;
    ui.analysisSummary.textContent = line;
    announce(line, true);
  }
}

function toggleTables() {
  const section = ui.analysisTables;
  const button = ui.toggleAnalysisTables;
  if (section.hidden) {
    section.hidden = false;
    button.setAttribute("aria-expanded", "true");
    button.textContent = "Erişilebilir Tabloları Gizle";
    focusLater(ui.analysisTablesHeading, 30);
    announce("Erişilebilir analiz tabloları açıldı.");
  } else {
    section.hidden = true;
    button.setAttribute("aria-expanded", "false");
    button.textContent = "Erişilebilir Tabloları Göster";
    announce("Erişilebilir analiz tabloları gizlendi.");
  }
}

async function exportAnalysis() {
  const status = ui.analysisSummary;
  if (!isAdmin()) {
    status.textContent = "Bu işlem için yönetici girişi gereklidir.";
    announce(status.textContent, true);
    return;
  }
  if (!currentAnalysis) {
    status.textContent = "Excel aktarımından önce grafiksel analizi yenileyin.";
    announce(status.textContent, true);
    ui.refreshAnalysis.focus();
    return;
  }
  ui.exportAnalysis.disabled = true;
  status.textContent = "Grafiksel analiz Excel dosyası hazırlanıyor.";
  try {
    const answer = await callCommand("export_graphical_analysis", {});
    status.textContent = textOf(answer);
    announce(status.textContent);
  } catch (error) {
    status.textContent = `Grafiksel analiz dışa aktarılamadı: ${errorText(error)}`;
    announce(status.textContent, true);
  } finally {
    ui.exportAnalysis.disabled = false;
  }
}

export function installAnalysisView() {
  ui.refreshAnalysis.addEventListener("click", () => loadAnalysis());
  ui.toggleAnalysisTables.addEventListener("click", toggleTables);
  ui.exportAnalysis.addEventListener("click", () => exportAnalysis());
  onViewEntry("analysis", () => loadAnalysis());
}
