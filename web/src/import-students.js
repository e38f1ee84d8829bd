// The student half of the import centre: class lists previewed and applied after a confirmation,
// and the graduation of one class or of the whole school behind a typed phrase. The panels are
// built here as elements; every value from the back end goes in as text.
import { callCommand, callService, errorText } from "./bridge.js";
import { refreshDashboard } from "./dashboard.js";
import { announce, focusLater, setBadge, setEnabled } from "./dom.js";
import { confirmBox } from "./native.js";
import { isAdmin } from "./state.js";
import { searchStudents } from "./students.js";

const el = {};
const importState = { preview: null };
// `closedByPage`: the page closed the dialog itself; any other close (Escape) is a cancel.
const graduation = { target: null, phrase: "", closedByPage: false };

const STUDENT_DIALOGS = {
  pdf: { title: "E-Okul öğrenci PDF setini seçin", multiple: true, name: "E-Okul PDF", extensions: ["pdf"] },
  excel: {
    title: "Öğrenci Excel dosyasını seçin",
    multiple: false,
    name: "Excel",
    extensions: ["xlsx", "xls", "xlsb", "ods", "csv"],
  },
};

// Turkish upper case: i becomes İ and ı becomes I before the general mapping.
export function turkishUpper(text) {
  return text.replace(/i/g, "İ").replace(/ı/g, "I").toUpperCase();
}

function make(tag, attributes = {}, text = null) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
  if (text !== null) node.textContent = text;
  if (attributes.id) el[attributes.id] = node;
  return node;
}

// One fact: its term and value grouped, so the grid keeps them together.
function fact(facts, label, id) {
  const pair = make("div");
  pair.append(make("dt", {}, label), make("dd", { id }, "0"));
  facts.append(pair);
}

// A label over its control: a block of its own, one line each.
function stacked(...parts) {
  const block = make("div");
  parts.forEach((part, index) => {
    if (index > 0) block.append(make("br"));
    block.append(part);
  });
  return block;
}

function buildStudentPanel() {
  const panel = make("section", { id: "student-import-panel", class: "card", "aria-labelledby": "student-import-heading" });
  const head = make("div", { class: "card-head" });
  head.append(
    make("h3", { id: "student-import-heading" }, "PDF ve Excel Öğrenci Aktarımı"),
    make("span", { id: "student-import-state", class: "status-badge neutral" }, "Dosya bekleniyor"),
  );
  const classField = make("label", { for: "student-import-class" }, "Sınıf izolasyon filtresi (isteğe bağlı)");
  const classInput = make("input", {
    id: "student-import-class",
    type: "text",
    placeholder: "Örnek: 10/A (AL)",
    autocomplete: "off",
    "aria-describedby": "student-import-class-help",
  });
  const classHelp = make(
    "p",
    { id: "student-import-class-help", class: "help" },
    "Filtre yalnız karşılaştırma kapsamını belirler. Arşivleme için aşağıdan tam listeyi açıkça seçin.",
  );
  const scopeLabel = make("label", { for: "student-import-full-roster" }, "Listenin kapsamı");
  const scope = make("select", { id: "student-import-full-roster" });
  scope.append(
    make("option", { value: "partial" }, "Kısmi liste: ekle / güncelle, arşivleme yapma"),
    make("option", { value: "full" }, "Tam ve güncel liste: bulunmayanları arşiv adayı yap"),
  );
  const actions = make("div", { class: "import-actions" });
  actions.append(
    make("button", { id: "preview-student-pdf", type: "button" }, "E-Okul PDF Setini Önizle"),
    make("button", { id: "preview-student-excel", type: "button" }, "Excel veya CSV Dosyasını Önizle"),
  );
  const area = make("div", { id: "student-import-preview", hidden: "" });
  const facts = make("dl", { class: "facts" });
  fact(facts, "Toplam öğrenci", "import-total");
  fact(facts, "Yeni kayıt", "import-create");
  fact(facts, "Güncellenecek", "import-update");
  fact(facts, "Arşiv adayı", "import-archive");
  fact(facts, "Aktif ödünç nedeniyle korunacak", "import-skipped");
  area.append(facts);
  const messages = make("div", { id: "student-import-messages", class: "import-messages", "aria-live": "polite" });
  const apply = make("button", { id: "apply-student-import", type: "button", class: "primary" }, "Önizlemeyi Uygula");
  setEnabled(apply, false);
  panel.append(
    head,
    make(
      "p",
      { class: "help" },
      "Dosyalar doğrudan uygulanmaz. Önce yeni, güncellenecek, arşiv adayı ve korunacak öğrenciler hesaplanır.",
    ),
    stacked(classField, classInput, classHelp),
    stacked(scopeLabel, scope),
    actions,
    area,
    messages,
    apply,
  );
  return panel;
}

function buildGraduationPanel() {
  const panel = make("section", { id: "graduation-panel", class: "card", "aria-labelledby": "graduation-heading" });
  const head = make("div", { class: "card-head" });
  head.append(
    make("h3", { id: "graduation-heading" }, "Öğrenci Mezuniyeti"),
    make("span", { class: "status-badge warning" }, "Kritik işlem"),
  );
  const actions = make("div", { class: "import-actions" });
  actions.append(
    make("button", { id: "graduate-class", type: "button" }, "Yazılan Sınıfı Mezun Et"),
    make("button", { id: "graduate-school", type: "button", class: "danger" }, "Tüm Okulu Mezun Et"),
  );
  panel.append(
    head,
    make("p", { class: "help" }, "Mezuniyet öğrenci geçmişini silmez. Üzerinde aktif kitap bulunan öğrenciler korunur."),
    stacked(
      make("label", { for: "graduation-class" }, "Mezun edilecek tam sınıf etiketi"),
      make("input", { id: "graduation-class", type: "text", placeholder: "12/A (AL)", autocomplete: "off" }),
    ),
    actions,
  );
  return panel;
}

function buildGraduationDialog() {
  const dialog = make("dialog", {
    id: "graduation-dialog",
    "aria-labelledby": "graduation-dialog-title",
    "aria-describedby": "graduation-dialog-description",
  });
  const actions = make("div", { class: "dialog-actions" });
  actions.append(
    make("button", { id: "cancel-graduation", type: "button" }, "Güvenli İptal"),
    make("button", { id: "confirm-graduation", type: "button", class: "danger" }, "Mezuniyeti Uygula"),
  );
  dialog.append(
    make("p", { class: "eyebrow" }, "Geri alınamaz işlem"),
    make("h2", { id: "graduation-dialog-title" }, "Mezuniyet Onayı"),
    make("p", { id: "graduation-dialog-description" }),
    stacked(
      make("label", { for: "graduation-confirmation" }, "Onay ifadesi"),
      make("input", { id: "graduation-confirmation", type: "text", autocomplete: "off" }),
    ),
    make("p", { id: "graduation-error", class: "field-error", role: "alert" }),
    actions,
  );
  return dialog;
}

function setState(text, tone) {
  el["student-import-state"].textContent = text;
  setBadge(el["student-import-state"], tone);
}

function messageLine(text, error = false) {
  const line = make("p", error ? { class: "message-error" } : {}, text);
  return line;
}

function forgetPreview() {
  importState.preview = null;
  setEnabled(el["apply-student-import"], false);
}

async function chooseFiles(kind) {
  const dialog = STUDENT_DIALOGS[kind];
  const answer = await callService("dialog.open", {
    title: dialog.title,
    multiple: dialog.multiple,
    directory: false,
    filters: [{ name: dialog.name, extensions: dialog.extensions }],
  });
  if (answer == null) return [];
  const list = Array.isArray(answer) ? answer : [answer];
  return list.filter((path) => typeof path === "string" && path !== "");
}

function showPreview(preview) {
  const rows = Array.isArray(preview.rows) ? preview.rows : [];
  const errors = Array.isArray(preview.errors) ? preview.errors : [];
  const warnings = Array.isArray(preview.warnings) ? preview.warnings : [];
  el["import-total"].textContent = String(rows.length);
  el["import-create"].textContent = String(preview.createCount ?? 0);
  el["import-update"].textContent = String(preview.updateCount ?? 0);
  el["import-archive"].textContent = String(preview.archiveCount ?? 0);
  el["import-skipped"].textContent = String(preview.archiveSkippedCount ?? 0);
  el["student-import-preview"].hidden = false;
  const lines = [
    messageLine(
      preview.fullRoster
        ? "Tam liste: kapsamda bulunmayan öğrenciler arşiv adayıdır."
        : "Kısmi liste: listede bulunmayan öğrenciler arşivlenmez.",
    ),
  ];
  for (const summary of Array.isArray(preview.fileSummaries) ? preview.fileSummaries : []) {
    const units = Array.isArray(summary.units) && summary.units.length > 0 ? summary.units.join(", ") : "belirlenemedi";
    lines.push(messageLine(`${summary.sourceFile}: ${summary.studentCount} öğrenci; birimler ${units}.`));
  }
  for (const error of errors) lines.push(messageLine(error, true));
  for (const warning of warnings) lines.push(messageLine(warning));
  if (errors.length === 0 && warnings.length === 0) lines.push(messageLine("Önizlemede engelleyici hata veya uyarı bulunmadı."));
  el["student-import-messages"].replaceChildren(...lines);
  const canApply = preview.canApply === true;
  setEnabled(el["apply-student-import"], canApply);
  setState(canApply ? "Uygulamaya hazır" : "İşlem durduruldu", canApply ? "success" : "danger");
  announce(
    `Önizleme tamamlandı. Toplam ${rows.length} öğrenci; ${preview.createCount} yeni, ${preview.updateCount} güncellenecek, ` +
      `${preview.archiveCount} arşiv adayı, ${preview.archiveSkippedCount} korunacak. ${errors.length} engelleyici hata.`,
    !canApply,
  );
}

async function previewStudents(kind) {
  if (!isAdmin()) {
    announce("Öğrenci aktarımı için yönetici girişi gereklidir.", true);
    return;
  }
  let paths;
  try {
    paths = await chooseFiles(kind);
  } catch {
    paths = [];
  }
  if (paths.length === 0) {
    announce("Öğrenci dosyası seçimi iptal edildi.");
    return;
  }
  forgetPreview();
  setState("Dosyalar inceleniyor", "warning");
  announce(`${paths.length} dosya inceleniyor.`);
  const scopeClass = el["student-import-class"].value.trim();
  try {
    const preview = await callCommand("preview_student_import", {
      paths,
      fileType: kind,
      scopeClass: scopeClass === "" ? null : scopeClass,
      fullRoster: el["student-import-full-roster"].value === "full",
    });
    importState.preview = preview;
    showPreview(preview);
  } catch (error) {
    setState("Önizleme hatası", "danger");
    announce(`Öğrenci önizlemesi hazırlanamadı: ${errorText(error)}`, true);
  }
}

async function applyStudents() {
  const preview = importState.preview;
  if (!preview || preview.canApply !== true) {
    announce("Uygulanabilir bir öğrenci önizlemesi bulunmuyor.", true);
    return;
  }
  const yes = await confirmBox(
    `${preview.createCount} yeni kayıt, ${preview.updateCount} güncelleme ve ${preview.archiveCount} arşiv işlemi uygulansın mı?`,
  );
  if (!yes) {
    announce("Öğrenci aktarımı iptal edildi.");
    return;
  }
  setEnabled(el["apply-student-import"], false);
  setState("Uygulanıyor", "warning");
  try {
    const result = await callCommand("apply_student_import", { previewToken: preview.previewToken });
    importState.preview = null;
    setState("Tamamlandı", "success");
    el["student-import-messages"].replaceChildren(messageLine(String(result.message ?? "")));
    await searchStudents();
    await refreshDashboard();
    announce(String(result.message ?? ""));
    focusLater(el["preview-student-excel"], 0);
  } catch (error) {
    setState("Uygulama durduruldu", "danger");
    announce(`Öğrenci aktarımı uygulanamadı: ${errorText(error)}`, true);
    setEnabled(el["apply-student-import"], true);
  }
}

function scopeChanged() {
  forgetPreview();
  el["student-import-preview"].hidden = true;
  el["student-import-state"].textContent = "Kapsam değişti; yeniden önizleyin";
  announce("Kapsam değişti; yeniden önizleyin");
}

function openGraduation(target) {
  graduation.target = target;
  graduation.phrase = target === null ? "TÜM OKULU MEZUN ET" : `${target} SINIFINI MEZUN ET`;
  const description =
    target === null
      ? `Tüm aktif öğrenciler arşivlenecek. Devam etmek için “${graduation.phrase}” yazın.`
      : `${target} sınıfındaki aktif öğrenciler arşivlenecek. Devam etmek için “${graduation.phrase}” yazın.`;
  el["graduation-dialog-description"].textContent = description;
  el["graduation-confirmation"].value = "";
  el["graduation-error"].textContent = "";
  graduation.closedByPage = false;
  el["graduation-dialog"].showModal();
  focusLater(el["cancel-graduation"], 30);
  announce(description, true);
}

function afterCancel() {
  focusLater(graduation.target === null ? el["graduate-school"] : el["graduation-class"], 0);
  announce("Mezuniyet işlemi güvenli biçimde iptal edildi.");
}

function cancelGraduation() {
  graduation.closedByPage = true;
  el["graduation-dialog"].close();
  afterCancel();
}

async function confirmGraduation() {
  el["graduation-error"].textContent = "";
  const typed = el["graduation-confirmation"].value;
  if (typed.trim() !== graduation.phrase) {
    const text = `Onay ifadesi eşleşmiyor. Şunu yazın: ${graduation.phrase}`;
    el["graduation-error"].textContent = text;
    announce(text, true);
    el["graduation-confirmation"].focus();
    el["graduation-confirmation"].select();
    return;
  }
  const button = el["confirm-graduation"];
  setEnabled(button, false);
  try {
    const result = await callCommand("graduate_students", { targetClass: graduation.target, confirmation: typed });
    graduation.closedByPage = true;
    el["graduation-dialog"].close();
    el["graduation-class"].value = "";
    await searchStudents();
    await refreshDashboard();
    announce(String(result.message ?? ""));
  } catch (error) {
    const text = `Mezuniyet uygulanamadı: ${errorText(error)}`;
    el["graduation-error"].textContent = text;
    announce(text, true);
    el["graduation-confirmation"].focus();
  } finally {
    setEnabled(button, true);
  }
}

export function installStudentImport() {
  const view = document.getElementById("bulk-import-view");
  if (!view) return;
  view.append(buildStudentPanel(), buildGraduationPanel(), buildGraduationDialog());
  el["preview-student-pdf"].addEventListener("click", () => previewStudents("pdf"));
  el["preview-student-excel"].addEventListener("click", () => previewStudents("excel"));
  el["apply-student-import"].addEventListener("click", applyStudents);
  el["student-import-class"].addEventListener("input", scopeChanged);
  el["student-import-full-roster"].addEventListener("change", scopeChanged);
  el["graduate-class"].addEventListener("click", () => {
    const target = turkishUpper(el["graduation-class"].value.trim());
    if (target === "") {
      announce("Mezun edilecek sınıfı tam etiketiyle yazın.", true);
      el["graduation-class"].focus();
      return;
    }
    openGraduation(target);
  });
  el["graduate-school"].addEventListener("click", () => openGraduation(null));
  el["cancel-graduation"].addEventListener("click", cancelGraduation);
  el["confirm-graduation"].addEventListener("click", confirmGraduation);
  el["graduation-dialog"].addEventListener("cancel", (event) => {
    event.preventDefault();
    cancelGraduation();
  });
  // The browser may close a modal on Escape without a cancel event (no recent user activation).
  el["graduation-dialog"].addEventListener("close", () => {
    if (!graduation.closedByPage) afterCancel();
    graduation.closedByPage = true;
  });
}
