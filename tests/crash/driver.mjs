// The crash driver: runs sorvek-harness on real encrypted libraries, sends a stream of writes and
// kills the harness with SIGKILL at chosen moments (the Nth change the file system reports in the
// data or backup folder: the journal appearing or going, pages written, the backup copy, the key
// envelope's files; for the exports, in the export folder and the temporary folder), then starts
// it again and checks what is left (see library.mjs): every answered write, no half operation,
// nothing in the way of the next write, and no plaintext copy of the library anywhere but an
// export that was verified under its chosen name. A restarted harness that stops answering is
// reported with the stream it was in (each call is bounded).
//
//   node driver.mjs --kills N [--seed S]
//
// Environment: SORVEK_HARNESS, SORVEK_CRASH_INSPECT, SORVEK_PAGE_DIR; run inside
// scripts/with-keyring.sh (run.sh does). Prints the figures; exits non-zero on any fault.
import { spawn, execFile } from "node:child_process";
import { watch } from "node:fs";
import { lstat, mkdtemp, mkdir, open, readdir, readlink, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { basename, dirname, join, relative } from "node:path";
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
const TARGET_EXISTS = "Hedef dosya zaten mevcut. Farklı bir ad seçin.";
// The longest a harness may take to start or to answer one call before it counts as stalled.
const CALL_BOUND_MS = Number(process.env.SORVEK_CRASH_CALL_BOUND ?? 60) * 1000;
const PLAIN_HEADER = Buffer.from("SQLite format 3\0", "latin1");
const WORK_FOLDER = /^sorvek_cloud_goc_/;

const figures = {
  kills: 0, acknowledged: 0, cutOff: 0, appliedWhenCutOff: 0, intact: 0, backupsVerified: 0, busyRefusals: 0, twoProcessWrites: 0, keyringRetries: 0,
  exportsVerified: 0, exportsCut: 0, namedBeforeAnswer: 0, partialsLeft: 0, workFoldersRemoved: 0, stalls: 0,
};
const streamKills = {};
const cutCommands = {};  // the commands a kill cut off, by name
const faults = [];
const fault = (text) => {
  faults.push(text);
  console.error(`FAULT (seed ${SEED}): ${text}`);
};

// ---- the harness -------------------------------------------------------------------------------

// Each library has folders of its own, its temporary folder (TMPDIR) and export folder among them.
function folders(root) {
  const data = join(root, "data", "Sorvek_Vaduvodoz");
  return {
    root, data, database: join(data, "sorvek.db"), backups: join(data, "yedekler"),
    tmp: join(root, "tmp"), exports: join(root, "exports"), files: join(root, "files"), decoy: join(root, "decoy"),
  };
}

async function startHarness(root, today, stream = "start") {
  const paths = folders(root);
  const env = {
    ...process.env,
    HOME: join(root, "home"), XDG_DATA_HOME: join(root, "data"), XDG_STATE_HOME: join(root, "state"), XDG_CONFIG_HOME: join(root, "config"),
    SORVEK_COMPAT_KEY: COMPAT_KEY, TMPDIR: paths.tmp,
  };
  for (const folder of [env.HOME, join(env.HOME, "Downloads"), env.XDG_DATA_HOME, env.XDG_STATE_HOME, env.XDG_CONFIG_HOME, paths.tmp, paths.exports, paths.files])
    await mkdir(folder, { recursive: true });
  const args = ["--port", "0", "--today", today, "--opener", "true"];
  if (process.env.SORVEK_PAGE_DIR) args.push("--page", process.env.SORVEK_PAGE_DIR);
  const child = spawn(HARNESS, args, { env, stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const line = await new Promise((resolve, reject) => {
    const bound = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Stalled(`the harness did not start within ${CALL_BOUND_MS / 1000} s (${stream})`));
    }, CALL_BOUND_MS);
    createInterface({ input: child.stdout }).once("line", (text) => {
      clearTimeout(bound);
      resolve(text);
    });
    child.once("exit", (code) => {
      clearTimeout(bound);
      reject(new Error(`harness ended early (${code})`));
    });
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
  if (!match) throw new Error(`unexpected harness output: ${line}`);
  return {
    url: match[1], child, exited, today, killed: false, stream,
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

// A harness that stopped answering, reported as a fault with the stream it was in.
class Stalled extends Error {}

// The watchdog: a call that gets no answer within the bound counts as a stalled harness. It is
// reported, the harness is killed, and the write is treated as cut off so the run goes on.
async function callOnce(harness, name, args) {
  try {
    const response = await fetch(`${harness.url}/call`, {
      method: "POST", body: JSON.stringify({ service: "cmd", name, args }), signal: AbortSignal.timeout(CALL_BOUND_MS),
    });
    return JSON.parse(await response.text());
  } catch (error) {
    if (harness.killed) return { cut: true };
    if (error?.name === "TimeoutError") {
      figures.stalls += 1;
      fault(`the harness stopped answering in the ${harness.stream} stream: ${name} had no answer within ${CALL_BOUND_MS / 1000} s`);
      await harness.kill();
      return { cut: true };
    }
    throw error;
  }
}

async function must(harness, name, args = {}) {
  const answer = await call(harness, name, args);
  if (!("ok" in answer)) throw new Error(`${name}: ${answer.err ?? "no answer"}`);
  return answer.ok;
}

// Kills the harness at the count-th change the file system reports that `matches` accepts.
// A work folder made in the temporary folder is watched too, from the moment it appears. With a
// gate, only the changes made while it is open count.
function armKill(harness, where, count, matches, { tmp, gate = () => true } = {}) {
  const watchers = [];
  let left = count;
  const follow = (folder) => {
    try {
      watchers.push(watch(folder, onEvent(folder)));
    } catch {
      // a folder not made yet (or gone again) has nothing to report
    }
  };
  const onEvent = (folder) => (type, name) => {
    const entry = String(name ?? "");
    if (folder === tmp && type === "rename" && WORK_FOLDER.test(entry)) follow(join(folder, entry));
    if (harness.killed || !gate() || !matches(folder, type, entry)) return;
    left -= 1;
    if (left === 0) harness.kill();
  };
  for (const folder of where) follow(folder);
  return () => watchers.forEach((w) => w.close());
}

const SELECTORS = {
  journal: (f, type, name) => name === "sorvek.db-journal",
  pages: (f, type, name) => name === "sorvek.db" && type === "change",
  backup: (f) => f.endsWith("yedekler"),
  envelope: (f, type, name) => name.startsWith("sorvek.db.sorvek-key.json"),
  creation: (f, type, name) => name.startsWith("sorvek.db"),
  anything: () => true,
  // The export folder, the temporary folder and the work folders made in it.
  exports: (f) => !f.includes("Sorvek_Vaduvodoz"),
  // The package's own file: its hidden partial written and renamed.
  packageFile: (f, type, name) => f.endsWith("exports") && /\.zip(\.partial)?$/.test(name),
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

// ---- plaintext left behind ---------------------------------------------------------------------

async function exists(path) {
  try {
    await lstat(path);
    return true;
  } catch {
    return false;
  }
}

async function hasPlainHeader(path) {
  const handle = await open(path, "r");
  try {
    const { bytesRead, buffer } = await handle.read(Buffer.alloc(16), 0, 16, 0);
    return bytesRead === 16 && buffer.equals(PLAIN_HEADER);
  } finally {
    await handle.close();
  }
}

// Files under the library's folders (links not followed) that hold the library in the clear or
// are exports: a plain SQLite header anywhere, and every file of the export and temporary folders.
async function plaintextFiles(paths) {
  const found = [];
  const walk = async (folder) => {
    let entries;
    try {
      entries = await readdir(folder, { withFileTypes: true });
    } catch {
      return;  // gone meanwhile
    }
    for (const entry of entries) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) await walk(path);
      else if (entry.isFile() && (path.startsWith(paths.exports) || path.startsWith(paths.tmp) || (await hasPlainHeader(path)))) found.push(path);
    }
  };
  await walk(paths.root);
  return found;
}

// "ok", or why the file under an export's chosen name is not a whole, verified export.
async function checkExport(path) {
  const { stdout } = await timed("check-export", () => run(INSPECT, ["check-export", path], { env: process.env }));
  return stdout.trim();
}

const hiddenPartial = (target) => join(dirname(target), `.${basename(target)}.partial`);
const EXPORT_COMMANDS = ["export_plaintext_database", "create_cloud_migration_package"];
// A link with a work folder's name and a folder of another name: a start must leave both, and what the link points to.
const DECOY_LINK = "sorvek_cloud_goc_okul_1_Link00";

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
    this.exported = new Set();  // exports under their chosen names: answered, or verified after a kill
    this.unverified = [];  // answered exports not yet read back
    this.serial = 0;
    this.files = {
      exportName: (stem, extension) => join(this.paths.exports, `${stem}-${++this.serial}.${extension}`),
      write: async (stem, extension, text) => {
        const path = join(this.paths.files, `${stem}-${++this.serial}.${extension}`);
        await writeFile(path, text);
        return path;
      },
      bookSheet: async (cells) => {
        const path = join(this.paths.files, `kitaplar-${++this.serial}.xlsx`);
        await run(INSPECT, ["make-book-sheet", path, ...cells]);
        return path;
      },
    };
  }

  async start(stream = "start") {
    this.harness = await timed("start", () => startHarness(this.paths.root, this.day, stream));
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
    // Reads the write needs first (a preview and its token, the state of a count); they change nothing.
    if (write.prepare) {
      try {
        if ((await write.prepare((name, args) => call(this.harness, name, args))) === "cut") return "cut";
      } catch (error) {
        fault(`${write.name} could not be prepared: ${error.message}`);
        return "refused";
      }
    }
    this.inFlight = write;
    let answer = await call(this.harness, write.name, write.args);
    // The Secret Service of the test session can miss a D-Bus answer on a heavily loaded machine;
    // that refusal comes before the library is opened, so the write is sent once more.
    if (answer.err === KEYRING_HICCUP) {
      figures.keyringRetries += 1;
      answer = await call(this.harness, write.name, write.args);
    }
    this.inFlight = null;
    this.answer = answer;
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
    if (EXPORT_COMMANDS.includes(write.name)) {
      this.exported.add(write.args.destination);
      this.unverified.push(write.args.destination);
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
      export: ["exportCopy", "exportCopy", "migrationPackage", "migrationPackage", "checkout", "returnBook"],
      import: ["studentImport", "bookImport", "checkout", "returnBook"],
      season: ["seasonClose", "seasonClose", "checkout", "returnBook", "returnBook"],
      counting: ["countStart", "countScan", "countScan", "countScan", "countUndo", "countFinish"],
    }[focus];
    for (;;) {
      const kind = this.rng.pick(choices);
      const write = writes[kind](m, this.rng, this.day, this.files);
      if (write) return Object.assign(write, { kind });
    }
  }

  // Before a restart: a work folder as a killed package leaves it (a plaintext copy, a folder in
  // it) and, once, the decoys a start must not touch. Answers how many work folders wait there.
  async plantLeftovers() {
    const planted = join(this.paths.tmp, `sorvek_cloud_goc_okul_${Date.now()}_Plnt01`);
    await mkdir(join(planted, "ic"), { recursive: true });
    await writeFile(join(planted, "sorvek_plaintext.db"), Buffer.concat([PLAIN_HEADER, Buffer.from("öğrenciler")]));
    await writeFile(join(planted, "ic", "kopya.db"), PLAIN_HEADER);
    if (!(await exists(this.paths.decoy))) {
      await mkdir(this.paths.decoy);
      await writeFile(join(this.paths.decoy, "hedef.txt"), "dokunulmaz");
      await symlink(this.paths.decoy, join(this.paths.tmp, DECOY_LINK));
      await mkdir(join(this.paths.tmp, "notlar"));
    }
    return (await readdir(this.paths.tmp)).filter((name) => WORK_FOLDER.test(name) && name !== DECOY_LINK).length;
  }

  // After the start: no work folder left, the decoys as they were.
  async temporaryFolderFaults(waiting) {
    const problems = [];
    const names = await readdir(this.paths.tmp);
    for (const name of names) if (WORK_FOLDER.test(name) && name !== DECOY_LINK) problems.push(`a work folder survived the restart: ${name}`);
    if (!problems.length) figures.workFoldersRemoved += waiting;
    if ((await readlink(join(this.paths.tmp, DECOY_LINK)).catch(() => null)) !== this.paths.decoy) problems.push("the start removed a link with a work folder's name");
    if (!(await exists(join(this.paths.decoy, "hedef.txt")))) problems.push("the start removed what a link in the temporary folder points to");
    if (!names.includes("notlar")) problems.push("the start removed a folder of another name");
    return problems;
  }

  // After a kill during an export: the chosen name holds a whole, verified export or nothing; the
  // next export to that name succeeds (or finds that export there) and takes the partial away.
  async settleCutExport(write) {
    const problems = [];
    const target = write.args.destination;
    figures.exportsCut += 1;
    if (await exists(target)) {
      const outcome = await checkExport(target);
      if (outcome === "ok") {
        figures.namedBeforeAnswer += 1;
        this.exported.add(target);
      } else problems.push(`a cut-off ${write.name} left a file under the chosen name that is not whole: ${basename(target)}: ${outcome}`);
    }
    if (await exists(hiddenPartial(target))) figures.partialsLeft += 1;
    if ((await this.send(write, { expectRefusal: true })) === "refused" && !(this.answer.err === TARGET_EXISTS && this.exported.has(target)))
      problems.push(`the next ${write.name} to the same name after a kill: ${this.answer.err}`);
    if (await exists(hiddenPartial(target))) problems.push(`the partial of ${basename(target)} is still there after the next export to its name`);
    return problems;
  }

  // No plaintext or export file anywhere in the library's folders but the exports under their names.
  async plaintextFaults() {
    const problems = [];
    for (const path of await plaintextFiles(this.paths)) {
      if (!this.exported.has(path)) problems.push(`a plaintext or export file was left behind: ${relative(this.paths.root, path)}`);
    }
    return problems;
  }

  // Books, students and settings, acknowledged before any kill.
  async furnish() {
    for (const write of [writes.settings(this.model)]) await this.send(write);
    for (let i = 0; i < 3; i += 1) await this.send(writes.newStudent(this.model));
    for (let i = 0; i < 6; i += 1) await this.send(writes.newBook(this.model));
  }

  // After a kill: the next start must open the library and find every acknowledged write, the
  // cut-off write whole or not at all, and nothing that stands in the way of the next write.
  async restartAndCheck(stream = "start") {
    await this.harness.kill();
    figures.kills += 1;
    streamKills[stream] = (streamKills[stream] ?? 0) + 1;
    this.lane.done += 1;
    this.day = addDays(this.day, this.rng.int(1, 3));
    const waiting = await this.plantLeftovers();
    await this.start(`${stream} stream, after the restart`);
    const state = await call(this.harness, "bootstrap_state");
    if (!("ok" in state)) return fault(`the restart does not open the library: ${state.err}`);

    const candidates = [clone(this.model)];
    if (this.pending) {
      figures.cutOff += 1;
      const what = this.pending.name === "inventory_request" ? `inventory_request ${this.pending.args.action}` : this.pending.name;
      cutCommands[what] = (cutCommands[what] ?? 0) + 1;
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
    problems.push(...(await this.temporaryFolderFaults(waiting)));
    const cut = this.pending;
    this.pending = null;
    if (cut && EXPORT_COMMANDS.includes(cut.name)) problems.push(...(await this.settleCutExport(cut)));
    problems.push(...(await this.plaintextFaults()));
    for (const p of problems) fault(p);
    if (!problems.length) figures.intact += 1;
    this.pending = null;
  }

  // One kill: a focus, a moment, writes until the harness is gone (or killed while idle). The
  // lanes take the streams in turn, so every stream is cut in a run of a few kills per lane.
  async killRound() {
    const focus = STREAMS[(Math.floor((this.lane.index * STREAMS.length) / LANES) + this.lane.rounds++) % STREAMS.length];
    const selector = {
      desk: this.rng.pick(["journal", "pages", "anything"]),
      catalogue: this.rng.pick(["journal", "pages"]),
      backup: this.rng.pick(["backup", "journal", "pages"]),
      envelope: this.rng.pick(["envelope", "journal", "anything"]),
      export: this.rng.pick(["exports", "exports", "packageFile", "anything"]),
      import: this.rng.pick(["journal", "pages", "backup", "anything"]),
      season: this.rng.pick(["journal", "pages", "anything"]),
      counting: this.rng.pick(["journal", "pages"]),
    }[focus];
    const where = [this.paths.data, this.paths.backups, ...(focus === "export" ? [this.paths.exports, this.paths.tmp] : [])];
    // An export writes some 200 changes into its folders, its package file only four; the start of
    // a count makes its tables, so the scans and the finish come only after a few dozen changes.
    const moment = focus === "counting" ? this.rng.int(1, 40)
      : { exports: () => this.rng.int(1, 200), packageFile: () => this.rng.int(1, 4) }[selector]?.() ?? this.rng.int(1, 12);
    this.harness.stream = `${focus} stream`;
    // In the newer streams the kill falls inside the stream's own commands, not the writes between.
    const leads = LEADS[focus];
    const gate = () => !leads || leads.includes(this.inFlight?.kind);
    const disarm = armKill(this.harness, where, moment, SELECTORS[selector], { tmp: this.paths.tmp, gate });
    for (let i = 0; i < 15 && !this.harness.killed; i += 1) {
      if ((await this.send(this.nextWrite(focus))) === "cut") break;
    }
    disarm();
    await this.restartAndCheck(focus);
  }

  // The exports answered since the last look, read back: each must still be whole.
  async verifyExports() {
    for (const path of this.unverified) {
      const outcome = await checkExport(path);
      if (outcome === "ok") figures.exportsVerified += 1;
      else fault(`an answered export is not whole: ${basename(path)}: ${outcome}`);
    }
    this.unverified = [];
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
    streamKills.creation = (streamKills.creation ?? 0) + 1;
    lane.done += 1;
    if (!answer.cut) figures.acknowledged += 1;
    await library.start("creation stream, after the restart");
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
  await library.restartAndCheck("security upgrade");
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
    await library.verifyExports();
    for (const p of await library.plaintextFaults()) fault(`at the end: ${p}`);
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
const STREAMS = ["desk", "catalogue", "backup", "envelope", "export", "import", "season", "counting"];
const LEADS = {
  export: ["exportCopy", "migrationPackage"],
  import: ["studentImport", "bookImport"],
  season: ["seasonClose"],
  counting: ["countStart", "countScan", "countUndo", "countFinish"],
};

async function main() {
  if (!HARNESS || !INSPECT) throw new Error("SORVEK_HARNESS and SORVEK_CRASH_INSPECT must be set");
  const started = Date.now();
  // Lanes run side by side on libraries of their own, each with its own seeded sequence.
  const lanes = Array.from({ length: Math.min(LANES, KILLS) }, (_, n) => ({
    index: n,
    rounds: 0,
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
  console.log(`kills per stream: ${Object.entries(streamKills).map(([k, n]) => `${k} ${n}`).join(", ")}; ` +
    `exports: ${figures.exportsVerified} answered and read back whole, ${figures.exportsCut} cut off by a kill ` +
    `(${figures.namedBeforeAnswer} already under their name and whole, ${figures.partialsLeft} left a hidden partial that the next export took away); ` +
    `${figures.workFoldersRemoved} migration work folders removed by a start` + (figures.stalls ? `; ${figures.stalls} stalled harnesses` : ""));
  console.log(`cut off: ${Object.entries(cutCommands).sort().map(([k, n]) => `${k} ${n}`).join(", ")}`);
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
