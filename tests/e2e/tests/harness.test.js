// The harness's own contract, which every browser test and later checks rely on.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { after, before, test } from "node:test";

import { startHarness } from "../lib/harness.js";

let harness;

before(async () => {
  harness = await startHarness({ today: "2026-09-14" });
});

after(async () => {
  await harness?.stop();
});

async function call(body) {
  const response = await fetch(`${harness.url}call`, { method: "POST", body });
  assert.equal(response.headers.get("content-type"), "application/json");
  return response.text();
}

test("POST /call answers with the window's envelopes", async () => {
  const cases = [
    [JSON.stringify({ service: "cmd", name: "no_such_command", args: {} }), '{"err":"command no_such_command not found"}'],
    [JSON.stringify({ service: "dialog.open", name: "", args: {} }), '{"err":"service dialog.open not allowed"}'],
    [JSON.stringify({ service: "plugin:process|exit" }), '{"err":"service plugin:process|exit not allowed"}'],
  ];
  for (const [body, expected] of cases) assert.equal(await call(body), expected, body);
  const status = JSON.parse(await call(JSON.stringify({ service: "cmd", name: "get_admin_session_status", args: {} })));
  assert.equal(status.ok.active, false);
  for (const body of ["{", "[]", JSON.stringify({ name: "bootstrap_state" })]) {
    const answer = JSON.parse(await call(body));
    assert.equal(typeof answer.err, "string", body);
  }
});

test("the page is served at / under its content-security policy", async () => {
  const response = await fetch(harness.url);
  assert.equal(response.status, 200);
  assert.equal(
    response.headers.get("content-security-policy"),
    "connect-src 'self'; default-src 'self'; img-src 'self' data:; style-src 'self'",
  );
  assert.match(await response.text(), /<html lang="tr">/);
});

test("flags are checked and documented", () => {
  const binary = process.env.SORVEK_HARNESS;
  const help = spawnSync(binary, ["--help"], { encoding: "utf8" });
  assert.equal(help.status, 0);
  for (const flag of ["--port", "--today", "--page", "--opener", "--clock-control"]) assert.ok(help.stdout.includes(flag), flag);
  for (const args of [["--today", "2026-02-30"], ["--today", "14.09.2026"], ["--port", "70000"], ["--bogus", "1"]]) {
    const refused = spawnSync(binary, args, { encoding: "utf8" });
    assert.equal(refused.status, 2, args.join(" "));
  }
});

test("--clock-control moves the session's clock; without it there is no /clock", async () => {
  const response = await fetch(`${harness.url}clock`, { method: "POST", body: '{"advanceSeconds": 10}' });
  assert.equal(response.status, 404);

  const controlled = await startHarness({ clockControl: true });
  try {
    const created = await controlled.call("initialize_new_database", { password: "saat-deneme-1", confirmation: "saat-deneme-1" });
    assert.equal(created.ok.role, "ADMIN", JSON.stringify(created));
    assert.ok((await controlled.call("get_admin_session_status")).ok.secondsLeft > 1790);
    assert.deepEqual(await controlled.advanceClock(1790), { ok: 1790 });
    assert.ok((await controlled.call("get_admin_session_status")).ok.secondsLeft <= 10);
    for (const body of [{}, { advanceSeconds: -1 }, { advanceSeconds: 1.5 }, { advanceSeconds: "5" }, { advanceSeconds: 86401 }]) {
      const refused = await fetch(`${controlled.url}clock`, { method: "POST", body: JSON.stringify(body) });
      assert.equal(refused.status, 400, JSON.stringify(body));
    }
    await controlled.advanceClock(11);
    assert.equal((await controlled.call("get_admin_session_status")).ok.active, false);
  } finally {
    await controlled.stop();
  }
});

test("deeply nested bodies are refused and the harness keeps answering", async () => {
  const deep = (levels, arrays) =>
    (arrays ? "[" : '{"a":').repeat(levels) + "1" + (arrays ? "]" : "}").repeat(levels);
  for (const levels of [10_000, 1_000_000]) {
    for (const arrays of [false, true]) {
      const d = deep(levels, arrays);
      const argument = JSON.parse(await call(`{"service":"cmd","name":"checkout_book","args":{"studentId":${d},"bookId":"B2"}}`));
      assert.equal(argument.err, "invalid args `studentId` for command `checkout_book`: JSON nesting deeper than 64 levels");
      const message = JSON.parse(await call(`{"service":"cmd","x":${d},"name":"checkout_book","args":{}}`));
      assert.match(message.err, /^JSON nesting deeper than 64 levels at byte \d+$/);
    }
  }
  const status = JSON.parse(await call(JSON.stringify({ service: "cmd", name: "get_admin_session_status", args: {} })));
  assert.equal(status.ok.active, false);

  const controlled = await startHarness({ clockControl: true });
  try {
    const refused = await fetch(`${controlled.url}clock`, { method: "POST", body: `{"advanceSeconds":1,"x":${deep(1_000_000, true)}}` });
    assert.equal(refused.status, 400);
    assert.deepEqual(await controlled.advanceClock(5), { ok: 5 });
  } finally {
    await controlled.stop();
  }
});
