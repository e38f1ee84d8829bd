// The crash driver's picture of one library: what every acknowledged write left, the writes the
// driver may send next, and the checks of a library read back after a kill.
//
// The model holds only what the driver can know exactly: books (title, shelf, status), students
// (names, class, debt), loans (book, student, open, renewals), the discipline register counted per
// student (automatic fines and manual actions), the loan period, the school name, the cash box and
// the administrator password. Derived values are held by invariants over the rows read back.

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
    const id = `SOR${String(model.bookCounter + 1).padStart(4, "0")}`;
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
    const student = { first: `AD${n}`, last: `SOYAD${n}`, class: "7-A", debt: 0 };
    return {
      name: "save_student",
      args: { studentId: null, input: studentInput(student, `N${n}`) },
      apply(m) {
        m.studentCounter += 1;
        m.students[m.nextStudent] = { ...student, number: `N${n}` };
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
    settings: [model.loanDays, model.schoolName, model.cash],
    password: [model.password],
  };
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
    settings: [Number(rows.settings.odunc_gun_sayisi ?? 15), rows.settings.okul_adi ?? "", Number(rows.settings.kasa_bakiye ?? 0)],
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
  const read = {};
  for (const loan of rows.loans) {
    if (loan.returned === null || loan.season !== 1) continue;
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
