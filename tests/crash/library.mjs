// The crash driver's picture of one library: what every acknowledged write left, the writes the
// driver may send next, and the checks of a library read back after a kill.
//
// The model holds only what the driver can know exactly: books (title, shelf, status), students
// (names, class, debt), loans (book, student, open, renewals), the discipline register counted per
// student (automatic fines and manual actions), the loan period, the school name, the cash box,
// the reading game's season, the school name the last migration package remembered, the counts
// (the open one's scanned codes, how many were finished and what they saw) and the administrator
// password. Derived values are held by invariants over the rows read back.

// The busy sentences: a lock another process holds ("… kullanılıyor …", "… kullanımda …"), or a
// write transaction that could not start within the busy wait ("… başlatılamadı …").
export const BUSY = /kullanılıyor|kullanımda|başlatılamadı/;

const DAY = 86400000;
export function addDays(day, n) {
  return new Date(Date.parse(`${day}T00:00:00Z`) + n * DAY).toISOString().slice(0, 10);
}
function daysBetween(from, to) {
  return Math.round((Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / DAY);
}

// A small seeded generator, so a failing run can be repeated with its seed.
export function random(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (low, high) => low + Math.floor(next() * (high - low + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
  };
}

export const LIMITS = { activeBooks: 3, renewals: 3 };

export function emptyModel(password) {
  return {
    password,
    loanDays: 7,
    schoolName: "Okul 0",
    cash: 0,
    books: {},
    students: {},
    loans: {},
    register: {},
    nextStudent: 1,
    nextLoan: 1,
    bookCounter: 0,
    studentCounter: 0,
    settingsCounter: 0,
    passwordCounter: 0,
    season: 1,
    cloudSchool: null,
    count: { open: false, scans: [], closed: 0, closedSeen: 0 },
  };
}

export const clone = (model) => structuredClone(model);

function settingsRecord(model) {
  return {
    schoolName: model.schoolName,
    loanDays: model.loanDays,
    extensionLimit: LIMITS.renewals,
    activeBookLimit: LIMITS.activeBooks,
    googleBooksApiKey: "",
    backupDirectory: "yedekler",
    inventoryPrefix: "SOR",
    pinNotifications: false,
    xpPerUniqueBook: 50,
    bronzeThreshold: 3,
    silverThreshold: 10,
    goldThreshold: 25,
    diamondThreshold: 50,
    penaltyEnabled: true,
    penaltyScenario: "Para",
    penaltyToleranceDays: 0,
    dailyPenalty: 1,
    includeWeekends: true,
    holidays: "",
  };
}

function bookInput(id, title, shelf) {
  return {
    bookId: id, isbn: "", title, author: "Sait Faik", publisher: "", publicationYear: "", category: "",
    translator: "", pageCount: "", language: "", shelf, coverUrl: "",
  };
}

function studentInput(student, number) {
  return { schoolNumber: number, schoolUnit: "Ortaokul", firstName: student.first, lastName: student.last, className: student.class, guardianPhone: "" };
}

function registerOf(model, student) {
  return (model.register[student] ??= { auto: 0, manual: 0 });
}

const newStudentRecord = (n) => ({ first: `AD${n}`, last: `SOYAD${n}`, class: "7-A", debt: 0, number: `N${n}` });
const newBookId = (n) => `SOR${String(n).padStart(4, "0")}`;

// The state of the open count, read just before an action on it (its revision changes with each).
async function openCount(call, preview = false) {
  const answer = await call("inventory_request", { action: "state", data: { session: "", preview } });
  if (answer.cut) return "cut";
  if (!("ok" in answer) || !answer.ok.session) throw new Error(`inventory_request state: ${answer.err ?? "no open count"}`);
  return answer.ok;
}

// An import's apply takes its preview's token; a preview that cannot be applied is a fault.
function applyWithToken(write, preview) {
  if (preview.cut) return "cut";
  if (!preview.ok?.canApply) throw new Error(`the preview of ${write.name}: ${JSON.stringify(preview.err ?? preview.ok.errors)}`);
  write.args = { previewToken: preview.ok.previewToken };
  return "ok";
}

// An action on the open count, sent with the session and revision read just before it.
function countAction(action, data, apply, { preview = false } = {}) {
  const write = {
    name: "inventory_request",
    args: {},
    async prepare(call) {
      const state = await openCount(call, preview);
      if (state === "cut") return "cut";
      write.args = { action, data: { session: state.session.id, revision: state.session.revision, ...data(state) } };
      return "ok";
    },
    apply,
  };
  return write;
}

const openLoans = (model) => Object.values(model.loans).filter((loan) => loan.open);
const dueOf = (model, loan) => addDays(loan.issued, model.loanDays * (1 + loan.renewals));

// Each write: the command, its arguments, and what it leaves in the model. `apply` runs on a copy
// for a write that was cut off (its answer then unknown) and on the model itself once answered.
export const writes = {
  settings(model) {
    const loanDays = [3, 4, 5, 6, 7, 8, 9].filter((d) => d !== model.loanDays)[model.settingsCounter % 6];
    const schoolName = `Okul ${model.settingsCounter + 1}`;
    return {
      name: "save_program_settings",
      args: { input: settingsRecord({ ...model, loanDays, schoolName }) },
      apply(m) {
        m.settingsCounter += 1;
        m.loanDays = loanDays;
        m.schoolName = schoolName;
      },
    };
  },
  newBook(model) {
    const id = newBookId(model.bookCounter + 1);
    return {
      name: "save_inventory_book",
      args: { selectedBookId: null, input: bookInput(id, `Kitap ${model.bookCounter + 1}`, "A-1"), syncIsbnCopies: false },
      apply(m) {
        m.bookCounter += 1;
        m.books[id] = { title: `Kitap ${m.bookCounter}`, shelf: "A-1", status: "Rafta" };
      },
    };
  },
  editBook(model, rng) {
    const id = rng.pick(Object.keys(model.books));
    const title = `${model.books[id].title.split(" (")[0]} (${rng.int(1, 999)})`;
    const shelf = `B-${rng.int(1, 9)}`;
    return {
      name: "save_inventory_book",
      args: { selectedBookId: id, input: bookInput(id, title, shelf), syncIsbnCopies: false },
      apply(m) {
        m.books[id].title = title;
        m.books[id].shelf = shelf;
      },
    };
  },
  newStudent(model) {
    const n = model.studentCounter + 1;
    // Names as the save stores them (upper case).
    const student = newStudentRecord(n);
    return {
      name: "save_student",
      args: { studentId: null, input: studentInput(student, student.number) },
      apply(m) {
        m.studentCounter += 1;
        m.students[m.nextStudent] = student;
        m.nextStudent += 1;
      },
    };
  },
  editStudent(model, rng) {
    const id = rng.pick(Object.keys(model.students));
    const className = `${rng.int(5, 8)}-${rng.pick(["A", "B", "C"])}`;
    const student = { ...model.students[id], class: className };
    return {
      name: "save_student",
      args: { studentId: Number(id), input: studentInput(student, student.number) },
      apply(m) {
        m.students[id].class = className;
      },
    };
  },
  checkout(model, rng, today) {
    const counts = {};
    for (const loan of openLoans(model)) counts[loan.student] = (counts[loan.student] ?? 0) + 1;
    const students = Object.keys(model.students).filter((s) => (counts[s] ?? 0) < LIMITS.activeBooks);
    const books = Object.keys(model.books).filter((b) => model.books[b].status === "Rafta");
    if (!students.length || !books.length) return null;
    const student = rng.pick(students);
    const book = rng.pick(books);
    return {
      name: "checkout_book",
      args: { studentId: Number(student), bookId: book },
      apply(m) {
        m.loans[m.nextLoan] = { book, student: Number(student), issued: today, renewals: 0, open: true };
        m.nextLoan += 1;
        m.books[book].status = "OduncVerildi";
      },
    };
  },
  returnBook(model, rng, today) {
    const loans = Object.entries(model.loans).filter(([, loan]) => loan.open);
    if (!loans.length) return null;
    const [id, loan] = rng.pick(loans);
    return {
      name: "return_book",
      args: { bookId: loan.book },
      apply(m) {
        const late = daysBetween(dueOf(m, m.loans[id]), today);
        if (late > 0) {
          m.students[loan.student].debt += late;
          registerOf(m, loan.student).auto += 1;
        }
        m.loans[id].open = false;
        m.loans[id].season = m.season;
        m.books[loan.book].status = "Rafta";
      },
    };
  },
  renew(model, rng) {
    const loans = Object.entries(model.loans).filter(([, loan]) => loan.open && loan.renewals < LIMITS.renewals);
    if (!loans.length) return null;
    const [id, loan] = rng.pick(loans);
    return {
      name: "renew_book",
      args: { loanId: Number(id), studentId: loan.student },
      apply(m) {
        m.loans[id].renewals += 1;
      },
    };
  },
  discipline(model, rng) {
    const id = rng.pick(Object.keys(model.students));
    const debt = model.students[id].debt;
    const kind = debt >= 1 && rng.chance(0.6) ? "payment" : rng.pick(["suspension", "xp"]);
    const input = { payment: kind === "payment" ? 1 : 0, xpPenalty: kind === "xp" ? 5 : 0, suspensionDays: kind === "suspension" ? 2 : 0, description: "" };
    return {
      name: "apply_discipline",
      args: { studentId: Number(id), input },
      apply(m) {
        // XP taken instead of money clears the debt; a payment lowers it and fills the cash box.
        if (kind === "xp") m.students[id].debt = 0;
        if (kind === "payment") {
          m.students[id].debt -= 1;
          m.cash += 1;
        }
        registerOf(m, id).manual += 1;
      },
    };
  },
  forgive(model, rng) {
    const id = rng.pick(Object.keys(model.students));
    return {
      name: "forgive_student",
      args: { studentId: Number(id), description: "", confirmation: "AFFET" },
      apply(m) {
        m.students[id].debt = 0;
        registerOf(m, id).manual += 1;
      },
    };
  },
  backup() {
    return { name: "create_manual_backup", args: {}, apply() {} };
  },
  maintain() {
    return { name: "maintain_database", args: {}, apply() {} };
  },
  // The plaintext export to a new name in the export folder; the library is only read.
  exportCopy(model, rng, today, files) {
    return {
      name: "export_plaintext_database",
      args: { destination: files.exportName("kopya", "db"), password: model.password, confirmed: true },
      apply() {},
    };
  },
  // The migration package; the school name it remembers is the trace it leaves in the library.
  migrationPackage(model, rng, today, files) {
    const destination = files.exportName("paket", "zip");
    const schoolName = `Bulut Okulu ${destination.match(/(\d+)\.zip$/)[1]}`;
    return {
      name: "create_cloud_migration_package",
      args: {
        destination,
        input: { schoolName, institutionCode: " 12/34 ÖZEL ", authorizedPerson: "Ayşe Yılmaz", authorizedEmail: "", note: "" },
        password: model.password, institutionalApproval: true, deliveryAcknowledgement: true,
      },
      apply(m) {
        m.cloudSchool = schoolName;
      },
    };
  },
  // Two new students from a CSV class list, previewed and then applied with the preview's token.
  studentImport(model, rng, today, files) {
    const students = [newStudentRecord(model.studentCounter + 1), newStudentRecord(model.studentCounter + 2)];
    const write = {
      name: "apply_student_import",
      args: {},
      async prepare(call) {
        const path = await files.write("ogrenciler", "csv",
          ["Okul No;Ad;Soyad;Sınıf", ...students.map((s) => `${s.number};${s.first};${s.last};${s.class}`)].join("\n") + "\n");
        return applyWithToken(write, await call("preview_student_import", { paths: [path], fileType: "excel", scopeClass: null, fullRoster: false }));
      },
      apply(m) {
        for (const student of students) {
          m.studentCounter += 1;
          m.students[m.nextStudent] = student;
          m.nextStudent += 1;
        }
      },
    };
    return write;
  },
  // Two new books from a spreadsheet with their own numbers, previewed and then applied.
  bookImport(model, rng, today, files) {
    const books = [1, 2].map((k) => ({ id: newBookId(model.bookCounter + k), title: `Kitap ${model.bookCounter + k}`, shelf: `C-${k}` }));
    const write = {
      name: "apply_book_import",
      args: {},
      async prepare(call) {
        const path = await files.bookSheet(books.flatMap((b) => [b.id, b.title, b.shelf]));
        return applyWithToken(write, await call("preview_book_import", { path }));
      },
      apply(m) {
        for (const book of books) {
          m.bookCounter += 1;
          m.books[book.id] = { title: book.title, shelf: book.shelf, status: "Rafta" };
        }
      },
    };
    return write;
  },
  // The season close with the archive's fingerprint read just before and a PDF of the right shape.
  // Only with a reader on the leaderboard: a book returned in this season.
  seasonClose(model) {
    if (!Object.values(model.loans).some((loan) => !loan.open && loan.season === model.season)) return null;
    const write = {
      name: "reset_gamification_season",
      args: {},
      async prepare(call) {
        const archive = await call("prepare_gamification_season_pdf", {});
        if (archive.cut) return "cut";
        if (!("ok" in archive)) throw new Error(`prepare_gamification_season_pdf: ${archive.err}`);
        const pdf = [...Buffer.from("%PDF-1.4\n% sezon arsivi\n%%EOF\n")];
        write.args = { confirmation: "ARŞİVLE", fingerprint: archive.ok.fingerprint, pdfBytes: pdf };
        return "ok";
      },
      apply(m) {
        m.season += 1;
      },
    };
    return write;
  },
  countStart(model) {
    if (model.count.open) return null;
    return {
      name: "inventory_request",
      args: { action: "start", data: { name: `Sayım ${model.count.closed + 1}` } },
      apply(m) {
        m.count.open = true;
        m.count.scans = [];
      },
    };
  },
  countScan(model, rng) {
    const unseen = Object.keys(model.books).filter((id) => !model.count.scans.includes(id));
    if (!model.count.open || !unseen.length) return null;
    const barcode = rng.pick(unseen);
    return countAction("scan", () => ({ barcode }), (m) => {
      m.count.scans.push(barcode);
    });
  },
  countUndo(model) {
    if (!model.count.open || !model.count.scans.length) return null;
    return countAction("undo", (state) => ({ scanId: state.lastScanId }), (m) => {
      m.count.scans.pop();
    });
  },
  countFinish(model) {
    if (!model.count.open) return null;
    const review = (state) => ({ confirmed: true, reviewFingerprint: state.reviewFingerprint });
    return countAction("finish", review, (m) => {
      m.count.closed += 1;
      m.count.closedSeen += m.count.scans.length;
      m.count.open = false;
      m.count.scans = [];
    }, { preview: true });
  },
  password(model) {
    const next = `kutuphane-parola-${model.passwordCounter + 1}`;
    return {
      name: "change_admin_password",
      args: { currentPassword: model.password, newPassword: next, confirmation: next },
      apply(m) {
        m.passwordCounter += 1;
        m.password = next;
      },
    };
  },
};

// What the model and the rows read back are compared on.
export function projectModel(model) {
  return {
    books: Object.fromEntries(Object.entries(model.books).map(([id, b]) => [id, [b.title, b.shelf, b.status]])),
    students: Object.fromEntries(Object.entries(model.students).map(([id, s]) => [id, [s.first, s.last, s.class, Number(s.debt.toFixed(3))]])),
    loans: Object.fromEntries(Object.entries(model.loans).map(([id, l]) => [id, [l.book, l.student, l.open, l.renewals]])),
    register: Object.fromEntries(Object.entries(model.register).filter(([, r]) => r.auto || r.manual).map(([id, r]) => [id, [r.auto, r.manual]])),
    settings: [model.loanDays, model.schoolName, model.cash, model.season, model.cloudSchool],
    count: [model.count.open ? 1 : 0, [...model.count.scans].sort(), model.count.closed, model.count.closedSeen],
    password: [model.password],
  };
}

function projectCount(inventory) {
  if (!inventory) return [0, [], 0, 0];
  const open = inventory.sessions.filter((s) => s.status === "OPEN").map((s) => s.id);
  const closed = inventory.sessions.filter((s) => s.status === "CLOSED").map((s) => s.id);
  const scans = inventory.scans.filter((s) => open.includes(s.session)).map((s) => s.barcode).sort();
  const seen = inventory.results.filter((r) => closed.includes(r.session) && r.seen === 1).length;
  return [open.length, scans, closed.length, seen];
}

export function projectRows(rows) {
  const register = {};
  for (const row of rows.register) {
    const entry = (register[row.student] ??= [0, 0]);
    entry[row.kind === "Otomatik Ceza" ? 0 : 1] += 1;
  }
  return {
    books: Object.fromEntries(rows.books.map((b) => [b.id, [b.title, b.shelf, b.status]])),
    students: Object.fromEntries(rows.students.map((s) => [String(s.id), [s.first, s.last, s.class, Number(Number(s.debt ?? 0).toFixed(3))]])),
    loans: Object.fromEntries(rows.loans.map((l) => [String(l.id), [l.book, l.student, l.returned === null, l.renewals]])),
    register,
    settings: [Number(rows.settings.odunc_gun_sayisi ?? 15), rows.settings.okul_adi ?? "", Number(rows.settings.kasa_bakiye ?? 0),
      Number(rows.settings.oyunlastirma_sezonu ?? 1), rows.settings.cloud_okul_adi ?? null],
    count: projectCount(rows.inventory),
    password: rows.passwordsAccepted,
  };
}

// The rows read back without a password check (no password changed since the last one): the
// password is the one that signed in.
export function withSignedInPassword(found, model) {
  return found.password.length ? found : { ...found, password: [model.password] };
}

// Rules every committed state keeps, whatever was written: each names what it found broken.
export function invariantFaults(rows) {
  const faults = [];
  if (rows.integrity.length !== 1 || rows.integrity[0] !== "ok") faults.push(`integrity_check: ${JSON.stringify(rows.integrity)}`);
  if (rows.foreignKeys.length) faults.push(`foreign_key_check: ${JSON.stringify(rows.foreignKeys)}`);
  const loanDays = Number(rows.settings.odunc_gun_sayisi ?? 15);
  const open = {};
  for (const loan of rows.loans) {
    if (loan.returned !== null) continue;
    open[loan.book] = (open[loan.book] ?? 0) + 1;
    const due = addDays(loan.issued, loanDays * (1 + loan.renewals));
    if (loan.due !== due) faults.push(`loan ${loan.id} due ${loan.due}, the loan period gives ${due}`);
  }
  for (const book of rows.books) {
    const count = open[book.id] ?? 0;
    if ((book.status === "OduncVerildi") !== (count === 1) || count > 1)
      faults.push(`book ${book.id} is ${book.status} with ${count} open loans`);
  }
  // Books read count the returns of the current season; a season close starts them again at 0.
  const season = Number(rows.settings.oyunlastirma_sezonu ?? 1);
  const read = {};
  for (const loan of rows.loans) {
    if (loan.returned === null || loan.season !== season) continue;
    (read[loan.student] ??= new Set()).add(loan.book);
  }
  const debt = {};
  let payments = 0;
  for (const row of rows.register) {
    const d = debt[row.student] ?? 0;
    if (row.kind === "Otomatik Ceza") debt[row.student] = d + row.amount;
    else if (row.kind === "Cezalar Affedildi") debt[row.student] = 0;
    else if (row.xp > 0 && row.amount === 0) debt[row.student] = 0;
    else debt[row.student] = d - row.amount;
    if (row.kind.includes("Ödeme Alındı")) payments += row.amount;
  }
  for (const student of rows.students) {
    const books = read[student.id]?.size ?? 0;
    if (student.booksRead !== books) faults.push(`student ${student.id} counts ${student.booksRead} books read, the loans show ${books}`);
    const expected = debt[student.id] ?? 0;
    if (Math.abs(Number(student.debt ?? 0) - expected) > 1e-6) faults.push(`student ${student.id} owes ${student.debt}, the register gives ${expected}`);
  }
  if (Math.abs(Number(rows.settings.kasa_bakiye ?? 0) - payments) > 1e-6)
    faults.push(`cash box ${rows.settings.kasa_bakiye}, the register's payments ${payments}`);
  return faults;
}

// The key envelope must open the file with the password the database accepts, with no second way in.
export function envelopeFaults(rows, { legacyAllowed }) {
  const envelope = rows.envelope;
  if (rows.open !== "ok") return [`the library does not open: ${rows.open}`];
  if (envelope === null) return legacyAllowed ? [] : ["the key envelope is missing"];
  if (envelope.error) return [`key envelope: ${envelope.error}`];
  // An upgrade cut off before the file took its new key leaves a "prepared" envelope beside a file
  // that still opens with the compatibility key (the old state); the next upgrade discards it.
  if (legacyAllowed && envelope.state === "prepared" && !envelope.deviceKeyOpens) return [];
  const faults = [];
  if (envelope.state !== "active") faults.push(`key envelope left ${envelope.state}`);
  if (!envelope.deviceKeyOpens) faults.push("the device key does not open the database");
  const accepted = rows.passwordsAccepted[0];
  if (!rows.passwordsAccepted.length) return faults;
  for (const [password, opens] of Object.entries(envelope.passwordOpens ?? {})) {
    if (password === accepted && !opens) faults.push("the administrator password does not open the key envelope");
    if (password !== accepted && opens) faults.push(`an old or unsaved password still opens the key envelope (${envelope.recipients} recipients)`);
  }
  return faults;
}
