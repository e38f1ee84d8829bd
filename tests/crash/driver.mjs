// The crash driver: runs sorvek-harness on real encrypted libraries, sends a stream of writes and
// kills the harness with SIGKILL at chosen moments (the Nth change the file system reports in the
// data or backup folder: the journal appearing or going, pages written, the backup copy, the key
// envelope's files), then starts it again and checks what is left (see library.mjs).
//
//   node driver.mjs --kills N [--seed S]
//
// Environment: SORVEK_HARNESS, SORVEK_CRASH_INSPECT, SORVEK_PAGE_DIR; run inside
// scripts/with-keyring.sh (run.sh does). Prints the figures; exits non-zero on any fault.
import { spawn, execFile } from "node:child_process";
import { watch } from "node:fs";
import { mkdtemp, mkdir, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";

import {
  BUSY, addDays, clone, emptyModel, envelopeFaults, invariantFaults, projectModel, projectRows, random, withSignedInPassword, writes,
} from "./library.mjs";

const run = promisify(execFile);
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const KILLS = Number(option("--kills", "20"));
const LANES = Number(option("--lanes", "4"));
const SEED = Number(option("--seed", String(Date.now() % 1e9)));
const rng = random(SEED);  // the two-process run's
// Writes each of the two processes sends at once.
const TWO_PROCESS_WRITES = Math.min(40, Math.max(12, KILLS));
const HARNESS = process.env.SORVEK_HARNESS;
const INSPECT = process.env.SORVEK_CRASH_INSPECT;
const COMPAT_KEY = "crash-driver-compatibility-key";
process.env.SORVEK_COMPAT_KEY = COMPAT_KEY;  // the harness and the inspector both read it
const FIRST_PASSWORD = "kutuphane-parola-0";
const FIRST_DAY = "2026-02-02";
const KEYRING_HICCUP = "Sistem anahtar kasası okunamadı.";

const figures = { kills: 0, acknowledged: 0, cutOff: 0, appliedWhenCutOff: 0, intact: 0, backupsVerified: 0, busyRefusals: 0, twoProcessWrites: 0, keyringRetries: 0 };
const faults = [];
const fault = (text) => {
  faults.push(text);
  console.error(`FAULT (seed ${SEED}): ${text}`);
};

// ---- the harness -------------------------------------------------------------------------------

function folders(root) {
  const data = join(root, "data", "Sorvek_Vaduvodoz");
  return { root, data, database: join(data, "sorvek.db"), backups: join(data, "yedekler") };
}

async function startHarness(root, today) {
  const env = {
    ...process.env,
    HOME: join(root, "home"), XDG_DATA_HOME: join(root, "data"), XDG_STATE_HOME: join(root, "state"), XDG_CONFIG_HOME: join(root, "config"),
    SORVEK_COMPAT_KEY: COMPAT_KEY,
  };
  for (const folder of [env.HOME, env.XDG_DATA_HOME, env.XDG_STATE_HOME, env.XDG_CONFIG_HOME]) await mkdir(folder, { recursive: true });
  const args = ["--port", "0", "--today", today, "--opener", "true"];
  if (process.env.SORVEK_PAGE_DIR) args.push("--page", process.env.SORVEK_PAGE_DIR);
  const child = spawn(HARNESS, args, { env, stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`harness ended early (${code})`)));
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
  if (!match) throw new Error(`unexpected harness output: ${line}`);
  return {
    url: match[1], child, exited, today, killed: false,
    kill() {
      if (!this.killed) {
        this.killed = true;
        child.kill("SIGKILL");
      }
      return exited;
    },
    async stop() {
      child.kill("SIGTERM");
      await exited;
    },
  };
}

// Time spent per command and per step, printed with SORVEK_CRASH_TIMES=1.
const times = {};
const timed = async (name, work) => {
  const from = Date.now();
  try {
    return await work();
  } finally {
    const t = (times[name] ??= [0, 0]);
    t[0] += 1;
    t[1] += Date.now() - from;
  }
};

// {ok} or {err}, or {cut: true} when the harness died before it answered.
async function call(harness, name, args = {}) {
  return timed(name, () => callOnce(harness, name, args));
}

async function callOnce(harness, name, args) {
  try {
    const response = await fetch(`${harness.url}/call`, { method: "POST", body: JSON.stringify({ service: "cmd", name, args }) });
    return JSON.parse(await response.text());
  } catch (error) {
    if (harness.killed) return { cut: true };
    throw error;
  }
}

async function must(harness, name, args = {}) {
  const answer = await call(harness, name, args);
  if (!("ok" in answer)) throw new Error(`${name}: ${answer.err ?? "no answer"}`);
  return answer.ok;
}

// Kills the harness at the count-th change the file system reports that `matches` accepts.
function armKill(harness, where, count, matches) {
  const watchers = [];
  let left = count;
  const onEvent = (folder) => (type, name) => {
    if (harness.killed || !matches(folder, type, String(name ?? ""))) return;
    left -= 1;
    if (left === 0) harness.kill();
  };
  for (const folder of where) {
    try {
      watchers.push(watch(folder, onEvent(folder)));
    } catch {
      // a folder not made yet has nothing to report
    }
  }
  return () => watchers.forEach((w) => w.close());
}

const SELECTORS = {
  journal: (f, type, name) => name === "sorvek.db-journal",
  pages: (f, type, name) => name === "sorvek.db" && type === "change",
  backup: (f) => f.endsWith("yedekler"),
  envelope: (f, type, name) => name.startsWith("sorvek.db.sorvek-key.json"),
  creation: (f, type, name) => name.startsWith("sorvek.db"),
  anything: () => true,
};

// ---- reading back ------------------------------------------------------------------------------

async function inspect(paths, passwords, backups = []) {
  const args = ["inspect", paths.database];
  for (const p of passwords) args.push("--password", p);
  for (const b of backups) args.push("--backup", b);
  const { stdout } = await timed("inspect", () => run(INSPECT, args, { env: process.env, maxBuffer: 64 << 20 }));
  return JSON.parse(stdout);
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

function describeDifference(found, expected) {
  const parts = [];
  for (const key of Object.keys(expected)) {
    if (same(found[key], expected[key])) continue;
    const keys = new Set([...Object.keys(found[key] ?? {}), ...Object.keys(expected[key] ?? {})]);
    for (const k of keys) if (!same(found[key]?.[k], expected[key]?.[k])) parts.push(`${key}.${k}: found ${JSON.stringify(found[key]?.[k])}, expected ${JSON.stringify(expected[key]?.[k])}`);
  }
  return parts.slice(0, 6).join("; ");
}

// The backup copies in the backup folder under their final names (hidden names are copies in the making).
async function backupNames(paths) {
  try {
    return (await readdir(paths.backups))
      .filter((name) => !name.startsWith(".") && (name.endsWith(".backup") || name.endsWith(".db")))
      .map((name) => join(paths.backups, name));
  } catch {
    return [];
  }
}

// The files beside the database after a restart that neither the database nor a verified backup is.
async function leftovers(paths, backups) {
  const found = [];
  for (const name of await readdir(paths.data)) {
    if (["sorvek.db", "sorvek.db.sorvek-key.json", "yedekler"].includes(name)) continue;
    found.push(name);
  }
  try {
    for (const name of await readdir(paths.backups)) {
      if (backups.has(join(paths.backups, name)) || backups.has(join(paths.backups, name.replace(/\.sorvek-key\.json$/, "")))) continue;
      found.push(`yedekler/${name}`);
    }
  } catch {
    // no backup folder yet
  }
  return found;
}

// ---- one library -------------------------------------------------------------------------------

class Library {
  constructor(root, { legacy, lane }) {
    this.lane = lane;
    this.rng = lane.rng;
    this.paths = folders(root);
    this.legacy = legacy;  // still on the compatibility key
    this.model = emptyModel(FIRST_PASSWORD);
    this.day = FIRST_DAY;
    this.harness = null;
    this.backups = new Set();
    this.unchecked = [];  // acknowledged backups not yet read back
    this.leftoverNames = new Set();
  }

  async start() {
    this.harness = await timed("start", () => startHarness(this.paths.root, this.day));
  }

  // Answers "cut" when the harness was killed meanwhile.
  async login() {
    const answer = await call(this.harness, "login_admin", { password: this.model.password });
    if (answer.cut) return "cut";
    if (!("ok" in answer)) throw new Error(`login_admin: ${answer.err}`);
    return "ok";
  }

  // Sends one write; answers "ok", "refused" or "cut". An acknowledged write enters the model.
  async send(write, { expectRefusal = false } = {}) {
    let answer = await call(this.harness, write.name, write.args);
    // The Secret Service of the test session can miss a D-Bus answer on a heavily loaded machine;
    // that refusal comes before the library is opened, so the write is sent once more.
    if (answer.err === KEYRING_HICCUP) {
      figures.keyringRetries += 1;
      answer = await call(this.harness, write.name, write.args);
    }
    if (answer.cut) {
      this.pending = write;
      return "cut";
    }
    if ("err" in answer) {
      if (!expectRefusal) fault(`${write.name} refused: ${answer.err}`);
      return "refused";
    }
    figures.acknowledged += 1;
    write.apply(this.model, answer.ok);
    if (write.name === "create_manual_backup" || write.name === "maintain_database") {
      const path = answer.ok.path ?? answer.ok.backupPath;
      this.backups.add(path);
      this.unchecked.push(path);
    }
    if (["change_admin_password", "upgrade_database_security"].includes(write.name)) this.keysTouched = true;
    if (write.name === "change_admin_password" && (await this.login()) === "cut") return "cut";
    if (write.name === "upgrade_database_security") this.legacy = false;
    return "ok";
  }

  nextWrite(focus) {
    const m = this.model;
    const choices = {
      desk: ["checkout", "checkout", "returnBook", "returnBook", "renew", "settings", "discipline", "newBook", "newStudent", "backup"],
      catalogue: ["newBook", "editBook", "newStudent", "editStudent", "checkout", "forgive", "discipline"],
      backup: ["backup", "backup", "maintain", "checkout", "returnBook"],
      envelope: ["password", "checkout", "returnBook"],
    }[focus];
    for (;;) {
      const kind = this.rng.pick(choices);
      const write = writes[kind](m, this.rng, this.day);
      if (write) return write;
    }
  }

  // Books, students and settings, acknowledged before any kill.
  async furnish() {
    for (const write of [writes.settings(this.model)]) await this.send(write);
    for (let i = 0; i < 3; i += 1) await this.send(writes.newStudent(this.model));
    for (let i = 0; i < 6; i += 1) await this.send(writes.newBook(this.model));
  }

  // After a kill: the next start must open the library and find every acknowledged write, the
  // cut-off write whole or not at all, and nothing that stands in the way of the next write.
  async restartAndCheck() {
    await this.harness.kill();
    figures.kills += 1;
    this.lane.done += 1;
    this.day = addDays(this.day, this.rng.int(1, 3));
    await this.start();
    const state = await call(this.harness, "bootstrap_state");
    if (!("ok" in state)) return fault(`the restart does not open the library: ${state.err}`);

    const candidates = [clone(this.model)];
    if (this.pending) {
      figures.cutOff += 1;
      const applied = clone(this.model);
      this.pending.apply(applied, null);
      candidates.push(applied);
    }
    // The administrator signs in first: a password change cut off between its steps is settled by
    // the first login with the password the database accepts.
    const passwords = [...new Set(candidates.map((c) => c.password))].reverse();
    let signedIn = false;
    for (const password of passwords) {
      if ("ok" in (await call(this.harness, "login_admin", { password }))) {
        signedIn = true;
        break;
      }
    }
    if (!signedIn) return fault(`no known password signs in after the restart`);
    // The passwords (an Argon2 hash and an unwrapping each) are checked only after a change of keys.
    const keysTouched = this.keysTouched || ["change_admin_password", "upgrade_database_security"].includes(this.pending?.name);
    const problems0 = [];
    // Backups nobody was told of (a safety backup, a copy whose command the kill cut off) that lie
    // under a backup's name must be whole too: a copy cut short must never look like a backup.
    const unannounced = (await backupNames(this.paths)).filter((path) => !this.backups.has(path));
    const rows = await inspect(this.paths, keysTouched ? passwords : [], [...this.unchecked, ...unannounced]);
    for (const path of unannounced) {
      if (rows.backups[path] === "ok") this.backups.add(path);
      else problems0.push(`a file under a backup's name is not a whole backup: ${path}: ${rows.backups[path]}`);
      delete rows.backups[path];
    }
    this.keysTouched = false;
    if (rows.open !== "ok") return fault(`the library does not open with its key: ${rows.open}`);
    const problems = [...problems0, ...invariantFaults(rows), ...envelopeFaults(rows, { legacyAllowed: this.legacy })];
    const match = candidates.findIndex((c) => same(withSignedInPassword(projectRows(rows), c), projectModel(c)));
    const found = withSignedInPassword(projectRows(rows), candidates[0]);
    if (match < 0) {
      const expected = projectModel(candidates[candidates.length - 1]);
      problems.push(`${this.pending ? `after a cut-off ${this.pending.name}, ` : ""}the rows match no whole outcome: ${describeDifference(found, expected)}`);
    } else {
      this.model = candidates[match];
      if (match === 1) {
        figures.appliedWhenCutOff += 1;
        if (this.pending.name === "upgrade_database_security") this.legacy = false;
      }
    }
    if (this.pending?.name === "upgrade_database_security" && rows.envelope?.state === "active") this.legacy = false;
    for (const [path, outcome] of Object.entries(rows.backups)) {
      if (outcome === "ok") figures.backupsVerified += 1;
      else problems.push(`acknowledged backup ${path}: ${outcome}`);
    }
    this.unchecked = [];
    for (const name of await leftovers(this.paths, this.backups)) this.leftoverNames.add(name);
    for (const p of problems) fault(p);
    if (!problems.length) figures.intact += 1;
    this.pending = null;
  }

  // One kill: a focus, a moment, writes until the harness is gone (or killed while idle).
  async killRound() {
    const focus = this.rng.pick(["desk", "desk", "catalogue", "backup", "envelope"]);
    const selector = {
      desk: this.rng.pick(["journal", "pages", "anything"]),
      catalogue: this.rng.pick(["journal", "pages"]),
      backup: this.rng.pick(["backup", "journal", "pages"]),
      envelope: this.rng.pick(["envelope", "journal", "anything"]),
    }[focus];
    const disarm = armKill(this.harness, [this.paths.data, this.paths.backups], this.rng.int(1, 12), SELECTORS[selector]);
    for (let i = 0; i < 15 && !this.harness.killed; i += 1) {
      if ((await this.send(this.nextWrite(focus))) === "cut") break;
    }
    disarm();
    await this.restartAndCheck();
  }

  async stop() {
    await this.harness?.stop();
  }
}

// A new library through the first-run commands; the first attempt may be killed on the way.
async function createLibrary({ killDuringCreation, lane }) {
  const root = await mkdtemp(join(tmpdir(), "sorvek-crash-"));
  const library = new Library(root, { legacy: false, lane });
  await library.start();
  await must(library.harness, "bootstrap_state");
  const args = { password: FIRST_PASSWORD, confirmation: FIRST_PASSWORD };
  if (killDuringCreation) {
    const disarm = armKill(library.harness, [library.paths.data], library.rng.int(1, 8), SELECTORS.creation);
    const answer = await call(library.harness, "initialize_new_database", args);
    disarm();
    await library.harness.kill();
    figures.kills += 1;
    lane.done += 1;
    if (!answer.cut) figures.acknowledged += 1;
    await library.start();
    const state = await must(library.harness, "bootstrap_state");
    const made = Boolean(state.databasePath ?? state.selectedDatabase ?? state.database);
    if (answer.ok && !made) fault("an acknowledged new library is not found after the restart");
    if (made) {
      figures.intact += 1;
      await library.login();
    } else {
      // Whatever the cut-off creation left must not stand in the way of the next one.
      const again = await call(library.harness, "initialize_new_database", args);
      if (!("ok" in again)) fault(`a new library after a cut-off creation: ${again.err}`);
      else figures.intact += 1;
    }
  } else {
    await must(library.harness, "initialize_new_database", args);
  }
  await library.furnish();
  return library;
}

// A library of the earlier kind, then its security upgrade killed on the way.
async function upgradeRound(lane) {
  const root = await mkdtemp(join(tmpdir(), "sorvek-crash-"));
  const library = new Library(root, { legacy: true, lane });
  await mkdir(library.paths.data, { recursive: true, mode: 0o700 });
  await mkdir(library.paths.backups, { recursive: true, mode: 0o700 });
  await run(INSPECT, ["make-legacy", library.paths.database, FIRST_PASSWORD], { env: { ...process.env, SORVEK_COMPAT_KEY: COMPAT_KEY } });
  await library.start();
  await must(library.harness, "bootstrap_state");
  await library.login();
  await library.furnish();
  const upgrade = {
    name: "upgrade_database_security",
    args: { currentPassword: FIRST_PASSWORD, recoveryPassword: FIRST_PASSWORD, confirmation: FIRST_PASSWORD },
    apply() {},
  };
  const disarm = armKill(library.harness, [library.paths.data, library.paths.backups], library.rng.int(1, 40), SELECTORS.anything);
  await library.send(upgrade);
  disarm();
  await library.restartAndCheck();
  // An upgrade cut off on the way must be possible again, and then hold.
  if (library.legacy) {
    await library.send(upgrade);
    const rows = await inspect(library.paths, [FIRST_PASSWORD]);
    for (const p of envelopeFaults(rows, { legacyAllowed: false })) fault(`after the repeated upgrade: ${p}`);
  }
  return library;
}

// Two harnesses on one library writing at once: a refusal may only be the busy sentence, and every
// write either process had answered is there.
async function twoProcesses() {
  const library = await createLibrary({ killDuringCreation: false, lane: { rng, done: 0 } });
  await library.send(writes.newStudent(library.model));
  const second = await startHarness(library.paths.root, library.day);
  await must(second, "bootstrap_state");
  await must(second, "login_admin", { password: library.model.password });
  // Each process keeps to its own students and books, so either order of two writes is valid.
  const studentIds = Object.keys(library.model.students);
  const bookIds = Object.keys(library.model.books);
  const shares = [0, 1].map((n) => ({
    students: studentIds.filter((_, i) => i % 2 === n),
    books: bookIds.filter((_, i) => i % 2 === n),
  }));
  // Loan numbers follow the order of the commits, which two processes do not tell: no renewals here,
  // and the loans are compared without their numbers.
  const kinds = ["checkout", "returnBook", "editStudent", "editBook", "discipline", "backup"];
  const worker = async (harness, share) => {
    for (let i = 0; i < TWO_PROCESS_WRITES; i += 1) {
      const m = library.model;
      const view = {
        ...m,
        students: Object.fromEntries(share.students.map((id) => [id, m.students[id]])),
        books: Object.fromEntries(share.books.map((id) => [id, m.books[id]])),
        loans: Object.fromEntries(Object.entries(m.loans).filter(([, l]) => share.books.includes(l.book))),
      };
      const write = writes[rng.pick(kinds)](view, rng, library.day);
      if (!write) continue;
      const answer = await call(harness, write.name, write.args);
      figures.twoProcessWrites += 1;
      if ("ok" in answer) {
        figures.acknowledged += 1;
        write.apply(library.model, answer.ok);
      } else if (BUSY.test(answer.err)) figures.busyRefusals += 1;
      else fault(`two processes: ${write.name} refused with "${answer.err}", not the busy sentence`);
    }
  };
  await Promise.all([worker(library.harness, shares[0]), worker(second, shares[1])]);
  await second.stop();
  const rows = await inspect(library.paths, [library.model.password]);
  const problems = [...invariantFaults(rows), ...envelopeFaults(rows, { legacyAllowed: false })];
  const unnumbered = (p) => ({ ...p, loans: Object.values(p.loans).map((l) => JSON.stringify(l)).sort() });
  const found = unnumbered(projectRows(rows));
  const expected = unnumbered(projectModel(library.model));
  if (!same(found, expected)) problems.push(`two processes: ${describeDifference(found, expected)}`);
  for (const p of problems) fault(p);
  await library.stop();
  await rm(library.paths.root, { recursive: true, force: true });
}

// ---- the run -----------------------------------------------------------------------------------

// One lane: its own libraries, one after another, until it has made its share of the kills.
async function runLane(lane) {
  let library = null;
  const retire = async () => {
    if (!library) return;
    for (const name of library.leftoverNames) leftoverNames.add(name.replace(/\d{8}_\d{6}_\d{3}/, "<stamp>"));
    await library.stop();
    await rm(library.paths.root, { recursive: true, force: true });
  };
  for (let round = 0; lane.done < lane.quota; round += 1) {
    if (round % 10 === 0) {
      await retire();
      library = await createLibrary({ killDuringCreation: lane.rng.chance(0.5), lane });
    } else if (round % 10 === 5) {
      await retire();
      library = await upgradeRound(lane);
    } else {
      await library.killRound();
    }
  }
  await retire();
}

const leftoverNames = new Set();

async function main() {
  if (!HARNESS || !INSPECT) throw new Error("SORVEK_HARNESS and SORVEK_CRASH_INSPECT must be set");
  const started = Date.now();
  // Lanes run side by side on libraries of their own, each with its own seeded sequence.
  const lanes = Array.from({ length: Math.min(LANES, KILLS) }, (_, n) => ({
    rng: random(SEED + 7919 * (n + 1)),
    quota: Math.floor(KILLS / LANES) + (n < KILLS % LANES ? 1 : 0),
    done: 0,
  }));
  await Promise.all(lanes.map(runLane));
  await twoProcesses();
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`crash driver (seed ${SEED}, ${seconds} s): ${figures.kills} kills, ${figures.acknowledged} writes acknowledged, ` +
    `${figures.cutOff} cut off by a kill (${figures.appliedWhenCutOff} of them found whole, the rest not at all), ` +
    `${figures.intact} of ${figures.kills} restarts found intact, ${figures.backupsVerified} acknowledged backups verified; ` +
    `two processes: ${figures.twoProcessWrites} writes, ${figures.busyRefusals} busy refusals` +
    (figures.keyringRetries ? `; ${figures.keyringRetries} writes sent again after the keyring missed an answer` : ""));
  if (process.env.SORVEK_CRASH_TIMES) for (const [name, [n, ms]] of Object.entries(times)) console.log(`${name}: ${n} × ${(ms / n).toFixed(0)} ms`);
  if (leftoverNames.size) console.log(`files left beside the library (none stood in the way): ${[...leftoverNames].join(", ")}`);
  if (faults.length) {
    console.log(`${faults.length} faults`);
    process.exit(1);
  }
}

main().catch((error) => {
  console.error(`crash driver (seed ${SEED}): ${error.stack ?? error}`);
  process.exit(1);
});
