// The first grant of freshly signed-in sessions against later ones, over HTTP as the page
// script posts (docs/web.md). Session i signs admin in, opens Security Settings, highlights
// the i-th user the Users tree shows (its answer lists what the user holds), then GRANTS times
// highlights a permission the user lacks and clicks Add Permission; then it closes the form.
// The sessions run one after another (sign-ins of one user at once would race for its access
// count), so the demo serves one request at a time.
//
//   node bench/sessions/first-grant.mjs --url http://127.0.0.1:PORT --password-file FILE
//        [--sessions 64] [--grants 5] --out FILE [--perf-control CTL-FIFO,ACK-FIFO]
//
// With --perf-control, a `perf record -D -1 --control fifo:CTL,ACK` of the demo is enabled for
// each grant only (from before its request to after its answer); with --callgrind PID, the
// instrumentation of a demo run under `valgrind --tool=callgrind --instr-atstart=no` likewise.
// Writes one JSON line a session: {"cookie": ..., "user": ..., "grants": [ms, ...]} (client
// round trips); the server's times come from the request log (bench/sessions/first-grant.sh
// matches its lines to the sessions). Prints a summary line.
import { execFileSync } from "node:child_process";
import { closeSync, openSync, readFileSync, readSync, writeFileSync, writeSync } from "node:fs";
import { DemoSession } from "../http/session.mjs";

const argv = process.argv.slice(2);
const args = {};
for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, "")] = argv[i + 1];
const base = (args.url || "").replace(/\/$/, "");
if (!/^http:\/\/127\.0\.0\.1:\d+$/.test(base)) {
  console.error("first-grant.mjs: --url must be http://127.0.0.1:PORT");
  process.exit(2);
}
const password = readFileSync(args["password-file"], "utf8").split("\n")[0];
const sessions = Number(args.sessions || 64);
const grants = Number(args.grants || 5);

// perf's control fifos, kept open: "enable"/"disable", each answered "ack".
let perf = null;
if (args["perf-control"]) {
  const [ctl, ack] = args["perf-control"].split(",");
  perf = { ctl: openSync(ctl, "w"), ack: openSync(ack, "r") };
}
function perfSay(command) {
  if (args.callgrind)
    execFileSync("callgrind_control", ["-i", command === "enable" ? "on" : "off", args.callgrind], {
      stdio: "ignore",
    });
  if (!perf) return;
  writeSync(perf.ctl, `${command}\n`);
  const buf = Buffer.alloc(16);
  readSync(perf.ack, buf, 0, buf.length, null);
}

// The demo's session as the other benchmarks drive it, with each request's time as the
// client sees it, under the label of what it was for.
class Session extends DemoSession {
  constructor() {
    super(base);
    this.log = []; // what each request after the sign-in's reload was, in order
  }
  async request(path, body) {
    const started = performance.now();
    const r = await super.request(path, body);
    this.log.push({ label: this.label, ms: performance.now() - started });
    return r;
  }
  async load(label = "load") {
    this.label = label;
    await super.load();
  }
  async event(ctl, kind, arg, values, label) {
    this.label = label || ctl;
    return super.event(ctl, kind, arg, values);
  }
}

// Items of a tree in a page or answer: [id, caption].
function items(text, tree) {
  const re = new RegExp(
    `<li(?: [^>]*?)? id="${tree}-(\\d+)"[^>]*><div[^>]*>(?:<[^>]*>)*?<span class="zam-cap"[^>]*>(?:<span[^>]*>)?([^<]+)<`,
    "g",
  );
  return [...text.matchAll(re)].map((m) => [m[1], m[2]]);
}

const out = [];
for (let i = 0; i < sessions; i++) {
  const s = new Session();
  await s.load();
  await s.event("BTSIGNIN", "click", "", { EDUSER: args.user || "admin", EDPASSWORD: password });
  if (!s.page.includes('id="BTSECURITY"')) throw new Error("admin's sign-in was refused");
  s.log = [];  // from here on, every request carries the signed-in session's cookie
  await s.event("BTSECURITY", "click");
  const users = items(s.page, "TVUSERS").filter(([, name]) => /^u\d+$/.test(name));
  const perms = items(s.page, "TVPERMISSIONS").filter(([, name]) => /^perm\d+$/.test(name));
  if (users.length < 1 || perms.length < grants + 20) throw new Error("too few users or permissions shown");
  const [uid, user] = users[i % users.length];
  const open = { TVUSERS: uid };
  const r = await s.event("TVUSERS", "item", uid, open, "user");
  // The answer's panel lists what the user holds, directly or through a group.
  const held = new Set([...r.text.matchAll(/>(perm\d+) <span class="zam-route">/g)].map((m) => m[1]));
  const lacking = perms.filter(([, name]) => !held.has(name)).slice(0, grants);
  if (lacking.length < grants) throw new Error(`${user} holds nearly every permission shown`);
  for (const [pid, name] of lacking) {
    await s.event("TVPERMISSIONS", "item", pid, open, "permission");
    perfSay("enable");
    const g = await s.event("BTADDPERMISSON", "click", "", open, "grant");
    perfSay("disable");
    if (!g.text.includes(name)) throw new Error(`granting ${name} to ${user} did not show`);
  }
  await s.event("BTCLOSE", "click", "", {}, "close");
  out.push({
    cookie: s.cookies,
    user,
    log: s.log.map((e) => e.label),
    grants: s.log.filter((e) => e.label === "grant").map((e) => Number(e.ms.toFixed(3))),
  });
}
if (perf) {
  closeSync(perf.ctl);
  closeSync(perf.ack);
}
writeFileSync(args.out, out.map((o) => JSON.stringify(o)).join("\n") + "\n");
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
console.log(
  JSON.stringify({
    sessions,
    grants,
    clientMs: {
      first: Number(median(out.map((o) => o.grants[0])).toFixed(2)),
      later: Number(median(out.flatMap((o) => o.grants.slice(1))).toFixed(2)),
    },
  }),
);
