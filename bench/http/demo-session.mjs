// Drives the demo over HTTP as its page script does (docs/web.md), for the benchmarks that
// need a real session: sign in, open Security Settings, then highlight-click tree items.
//
//   node bench/http/demo-session.mjs --url http://127.0.0.1:PORT --password-file FILE
//        --save SESSION.json [--user admin] [--others N [--other-prefix u]]
//   node bench/http/demo-session.mjs --url ... --session SESSION.json --clicks N [--answer-file F]
//   node bench/http/demo-session.mjs --url ... --password-file FILE --sessions N --lines FILE
//
// The first form signs --user in, opens Security Settings (which registers the icons under
// /files/) and saves the session (cookie, form id, CSRF token, the Users tree's item ids);
// with --others it first signs in N more sessions (<other-prefix>1..N, the same password,
// as bench/data/make-big.sh makes them) that stay signed in. The second clicks N items of
// the Users tree of a saved session, one after another, each highlighting another user, and
// fails unless every answer is 200 with out-of-band swaps and no reload. The third signs --user
// in N times, one after another (sign-ins of one user at once would race for its access
// count), opens Security Settings in each and checks one highlight click in each; it writes one
// line a session for the wrk scripts: "COOKIE FORM CSRF ID,ID,..." (the Users tree's items,
// first one excepted: the first click of a session highlights another user than the one
// shown). Prints one JSON line.
import { readFileSync, writeFileSync } from "node:fs";
import { DemoSession } from "./session.mjs";

const argv = process.argv.slice(2);
const args = {};
for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, "")] = argv[i + 1];
const base = (args.url || "").replace(/\/$/, "");
if (!/^http:\/\/127\.0\.0\.1:\d+$/.test(base)) {
  console.error("demo-session.mjs: --url must be http://127.0.0.1:PORT");
  process.exit(2);
}

class Session extends DemoSession {
  constructor(saved) {
    super(base, saved);
  }
}

async function openSecurity(password) {
  const s = new Session();
  await s.signIn(args.user || "admin", password);
  await s.event("BTSECURITY", "click");
  const items = [...s.page.matchAll(/<li(?: [^>]*?)? id="TVUSERS-(\d+)"/g)].map((m) => m[1]);
  if (items.length < 2) throw new Error("Security Settings shows fewer than two users");
  return { s, items };
}

if (args.sessions) {
  const password = readFileSync(args["password-file"], "utf8").split("\n")[0];
  const n = Number(args.sessions);
  const lines = [];
  let pageBytes = 0;
  let clickBytes = 0;
  const started = performance.now();
  for (let i = 0; i < n; i++) {
    const { s, items } = await openSecurity(password);
    pageBytes = s.page.length;
    const r = await s.event("TVUSERS", "item", items[1], { TVUSERS: "" });
    if (r.res.headers.get("hx-refresh") || !r.text.includes("hx-swap-oob"))
      throw new Error(`session ${i}: a click was not answered with its changes`);
    clickBytes = r.text.length;
    const cookie = Object.entries(s.cookies).map(([k, v]) => `${k}=${v}`).join(";");
    if (/\s/.test(cookie)) throw new Error("a cookie with white space cannot go on one line");
    lines.push(`${cookie} ${s.form} ${s.csrf} ${items.slice(1).join(",")}`);
  }
  writeFileSync(args.lines, lines.join("\n") + "\n");
  const ms = performance.now() - started;
  console.log(JSON.stringify({ sessions: n, items: lines[0].split(",").length, pageBytes, clickBytes, ms: Math.round(ms) }));
} else if (args.session) {
  const s = new Session(JSON.parse(readFileSync(args.session, "utf8")));
  const clicks = Number(args.clicks || 10);
  const started = performance.now();
  let bytes = 0;
  for (let i = 0; i < clicks; i++) {
    const id = s.items[(i * 7 + 1) % s.items.length];
    const r = await s.request("/zam/event", {
      _form: s.form, _csrf: s.csrf, _ctl: "TVUSERS", _kind: "item", _arg: id, TVUSERS: "",
    });
    if (r.res.headers.get("hx-refresh") || !r.text.includes("hx-swap-oob"))
      throw new Error(`click ${i} on item ${id} was not answered with its changes`);
    bytes += r.text.length;
    if (args["answer-file"]) writeFileSync(args["answer-file"], r.text);
  }
  const ms = performance.now() - started;
  console.log(JSON.stringify({ clicks, ms: Number(ms.toFixed(1)), answerBytes: Math.round(bytes / clicks) }));
} else {
  const password = readFileSync(args["password-file"], "utf8").split("\n")[0];
  const others = Number(args.others || 0);
  for (let i = 1; i <= others; i++) await new Session().signIn(`${args["other-prefix"] || "u"}${i}`, password);
  const { s, items } = await openSecurity(password);
  const { page, ...saved } = s;
  writeFileSync(args.save, JSON.stringify({ ...saved, items }));
  console.log(JSON.stringify({ signedIn: others + 1, items: items.length, pageBytes: page.length }));
}
