// The serial ISBN view (administrator only): collect ISBNs (typed, from a scanner or the webcam),
// preview the catalogue data of each, one look-up at a time, give each book a shelf and save all
// found books in one command. Every value from the back end goes into the page as text.
import { callCommand, errorText } from "./bridge.js";
import { searchBooks } from "./books.js";
import { refreshDashboard } from "./dashboard.js";
import { announce, setBadge } from "./dom.js";
import { installSerialCamera, stopSerialCamera } from "./serial-camera.js";
import { onViewLeave } from "./views.js";

const $ = (id) => document.getElementById(id);
const text = (value) => (value == null ? "" : String(value));

// The entries of the last preview run: {isbn (the token as typed), metadata or null, error}.
let entries = [];

export function isbnTokens(value) {
  return text(value).split(/\s+/).filter((token) => token !== "");
}

function updateCount() {
  const n = isbnTokens($("serial-isbns").value).length;
  $("serial-isbn-count").textContent = `Toplam ${n} ISBN barkodu.`;
  return n;
}

function setState(label, tone) {
  setBadge($("serial-state"), tone);
  $("serial-state").textContent = label;
}

function addCameraIsbn(isbn) {
  const field = $("serial-isbns");
  const current = field.value.trim();
  field.value = current ? `${current}\n${isbn}` : isbn;
  field.scrollTop = field.scrollHeight;
  const n = updateCount();
  $("serial-webcam-last-scan").textContent = `${isbn} ISBN barkodu eklendi. Toplam ${n} ISBN barkodu.`;
  $("serial-webcam-status").textContent = `Barkod eklendi: ${isbn}. Yeni barkod bekleniyor.`;
  setBadge($("serial-webcam-state"), "success");
  $("serial-webcam-state").textContent = `${n} ISBN`;
}

function paragraph(content, className) {
  const p = document.createElement("p");
  p.textContent = content;
  if (className) p.className = className;
  return p;
}

function readyCard(entry, index) {
  const { title, author, sourceLabel } = entry.metadata;
  const card = document.createElement("div");
  card.className = "serial-entry";
  card.append(paragraph(`${index + 1}. ${text(title)}, ${text(author) || "yazarı belirtilmemiş"}. Kaynak: ${text(sourceLabel)}.`));
  const label = document.createElement("label");
  label.htmlFor = `serial-shelf-${index}`;
  label.textContent = `${text(title)} için raf numarası`;
  const input = document.createElement("input");
  input.id = `serial-shelf-${index}`;
  input.className = "serial-shelf-input";
  input.type = "text";
  input.required = true;
  input.autocomplete = "off";
  card.append(label, input);
  return card;
}

function failedCard(entry, index) {
  const card = document.createElement("div");
  card.className = "serial-entry error";
  card.append(paragraph(`${index + 1}. ${entry.isbn}: ${entry.error}`));
  return card;
}

function shelfInputs() {
  return Array.from($("serial-preview").querySelectorAll(".serial-shelf-input"));
}

function applyCommonShelf() {
  const field = $("serial-common-shelf");
  const shelf = field.value.trim();
  if (shelf === "") {
    announce("Önce tüm kitaplara uygulanacak raf numarasını girin.", true);
    field.focus();
    return;
  }
  const inputs = shelfInputs();
  for (const input of inputs) input.value = shelf;
  announce(`${shelf} rafı ${inputs.length} kitaba uygulandı.`);
}

function actionsCard(ready) {
  const card = document.createElement("div");
  card.className = "serial-entry";
  const label = document.createElement("label");
  label.htmlFor = "serial-common-shelf";
  label.textContent = "Tüm kitaplara aynı rafı uygula";
  const input = document.createElement("input");
  input.id = "serial-common-shelf";
  input.type = "text";
  input.autocomplete = "off";
  const apply = document.createElement("button");
  apply.type = "button";
  apply.textContent = "Rafı Tümüne Uygula";
  apply.addEventListener("click", applyCommonShelf);
  const save = document.createElement("button");
  save.type = "button";
  save.id = "save-serial-books";
  save.className = "primary";
  save.textContent = `${ready} Kitabı Kaydet`;
  save.addEventListener("click", () => saveSeries(save));
  card.append(label, input, apply, save);
  return card;
}

async function previewSeries() {
  const tokens = isbnTokens($("serial-isbns").value);
  if (tokens.length === 0) {
    announce("Seri ISBN için en az bir ISBN girin.", true);
    $("serial-isbns").focus();
    return;
  }
  const button = $("preview-series");
  const area = $("serial-preview");
  entries = [];
  area.replaceChildren();
  button.disabled = true;
  setState("Sorgulanıyor", "warning");
  const cache = new Map();
  const n = tokens.length;
  for (let i = 0; i < n; i += 1) {
    const token = tokens[i];
    $("serial-state").textContent = `${i + 1}/${n}`;
    try {
      let metadata = cache.get(token);
      if (!metadata) {
        metadata = await callCommand("lookup_book_metadata", { isbn: token });
        cache.set(token, metadata);
      }
      const entry = { isbn: token, metadata, error: "" };
      entries.push(entry);
      area.append(readyCard(entry, i));
    } catch (error) {
      const entry = { isbn: token, metadata: null, error: errorText(error) };
      entries.push(entry);
      area.append(failedCard(entry, i));
    }
  }
  const ready = entries.filter((entry) => entry.metadata).length;
  const failed = entries.length - ready;
  if (ready > 0) {
    area.append(actionsCard(ready));
    if (failed > 0) {
      setState(`${ready} kitap hazır, ${failed} ISBN'nin künyesi getirilemedi`, "warning");
      announce(`${ready} kitaplık önizleme hazır; ${failed} künyesi getirilemeyen ISBN kaydedilmeyecek.`);
    } else {
      setState("Önizleme hazır", "success");
      announce(`${ready} kitaplık seri önizleme hazır.`);
    }
  } else {
    setState("Eksik künye", "danger");
    announce("Seri pakette künyeler getirilemediği için kayıt düğmesi açılmadı. Ayrıntıları önizleme alanından inceleyebilirsiniz.", true);
  }
  button.disabled = false;
}

async function saveSeries(button) {
  const ready = [];
  entries.forEach((entry, index) => {
    if (entry.metadata) ready.push({ entry, input: $(`serial-shelf-${index}`) });
  });
  for (let k = 0; k < ready.length; k += 1) {
    const { entry, input } = ready[k];
    if (input.value.trim() === "") {
      announce(`${text(entry.metadata.title) || `${k + 1}. kitap`} için raf numarası zorunludur.`, true);
      input.focus();
      return;
    }
  }
  button.disabled = true;
  const inputs = ready.map(({ entry, input }) => {
    const m = entry.metadata;
    return {
      bookId: "",
      isbn: entry.isbn,
      title: text(m.title),
      author: text(m.author),
      publisher: text(m.publisher),
      publicationYear: text(m.publicationYear),
      category: text(m.category),
      translator: text(m.translator),
      pageCount: text(m.pageCount),
      language: text(m.language),
      shelf: input.value,
      coverUrl: text(m.coverUrl),
    };
  });
  try {
    const result = await callCommand("save_serial_books", { inputs });
    const failedTokens = entries.filter((entry) => !entry.metadata).map((entry) => entry.isbn);
    $("serial-isbns").value = failedTokens.join("\n");
    updateCount();
    entries = [];
    $("serial-preview").replaceChildren();
    const message = text(result && result.message);
    const badge = failedTokens.length > 0 ? `${message} ${failedTokens.length} ISBN inceleme için bırakıldı.` : message;
    setState(badge, failedTokens.length > 0 ? "warning" : "success");
    searchBooks();
    refreshDashboard();
    announce(badge);
  } catch (error) {
    announce(`Seri paket kaydedilemedi: ${errorText(error)}`, true);
    button.disabled = false;
  }
}

export function installSerialView() {
  $("serial-isbns").addEventListener("input", updateCount);
  $("preview-series").addEventListener("click", previewSeries);
  installSerialCamera(addCameraIsbn);
  onViewLeave("serial", () => stopSerialCamera(true));
}
