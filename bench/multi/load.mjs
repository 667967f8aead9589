// A load run against the demo: N concurrent administrator sessions, each on the Security
// Settings form, clicking tree items and granting and revoking a permission of a user of its
// own, for a fixed time. Plain HTTP as the page script would post (docs/web.md): a cookie jar
// per session, the form id and CSRF token from the page, POST /zam/event.
//
//   node bench/multi/load.mjs --url http://127.0.0.1:PORT --password-file FILE
//        [--sessions 200] [--seconds 60] [--clients 8] [--user-prefix load]
//        [--admin-prefix badmin]
//   node bench/multi/load.mjs --url ... --password-file FILE --failed 1000 [--concurrency 16]
//
// Session i signs in as <admin-prefix>i (password: the file's first line) and grants to
// <user-prefix>i; bench/multi/run.sh creates those users. (Sessions of one user signing in at
// once would race for that user's access count; see the closing note of the run.) Loopback only:
// the URL must be on 127.0.0.1. Prints one JSON line: sessions, seconds, requests, errors
// (HTTP errors, network errors, error banners, a grant that did not show), requests per
// second, latency percentiles in ms, requests per instance (nginx's X-Zam-Instance), and the
// client's CPU use in cores (near the thread count: the client, not the server, set the pace),
// and how many sessions signed in at the start were shown the sign-in form at the end.
// With --failed N: N fresh sessions instead, each failing one sign-in (half a wrong password
// for an existing user u<i>, half an unknown name), CONCURRENCY at a time; prints how many
// were refused as they should be and the errors.
import { readFileSync } from "node:fs";
import { isMainThread, parentPort, Worker, workerData } from "node:worker_threads";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => {
    if (a.startsWith("--")) pairs.push([a.slice(2), all[i + 1]]);
    return pairs;
  }, []),
);
const base = (args.url || "").replace(/\/$/, "");
if (!/^http:\/\/127\.0\.0\.1:\d+$/.test(base)) {
  console.error("load.mjs: --url must be http://127.0.0.1:PORT");
  process.exit(2);
}
const password = readFileSync(args["password-file"], "utf8").split("\n")[0];
const sessions = Number(args.sessions || 200);
const seconds = Number(args.seconds || 60);
const prefix = args["user-prefix"] || "load";
const adminPrefix = args["admin-prefix"] || "badmin";
const PERMISSION = "View reports";

const latencies = [];
const perInstance = {};
let errors = 0;
const errorKinds = {};
function fail(kind) {
  errors++;
  errorKinds[kind] = (errorKinds[kind] || 0) + 1;
}

class Session {
  constructor() {
    this.cookies = new Map();
    this.form = "";
    this.csrf = "";
    this.page = "";
  }
  cookieHeader() {
    return [...this.cookies].map(([k, v]) => `${k}=${v}`).join("; ");
  }
  keep(res) {
    for (const c of res.headers.getSetCookie()) {
      const [pair] = c.split(";");
      const eq = pair.indexOf("=");
      this.cookies.set(pair.slice(0, eq).trim(), pair.slice(eq + 1).trim());
    }
    const i = res.headers.get("x-zam-instance");
    if (i) perInstance[i] = (perInstance[i] || 0) + 1;
  }
  async request(path, body, timed) {
    const started = performance.now();
    let res;
    let text;
    try {
      res = await fetch(base + path, {
        method: body ? "POST" : "GET",
        headers: {
          cookie: this.cookieHeader(),
          ...(body
            ? { "content-type": "application/x-www-form-urlencoded", "hx-request": "true" }
            : {}),
        },
        body: body ? new URLSearchParams(body).toString() : undefined,
        redirect: "manual",
      });
      text = await res.text();
    } catch (e) {
      fail(`network: ${e.cause?.code || e.message}`);
      return null;
    }
    if (timed) latencies.push(performance.now() - started);
    this.keep(res);
    if (res.status !== 200) {
      fail(`HTTP ${res.status}`);
      return null;
    }
    return { res, text };
  }
  async load() {
    const r = await this.request("/", null, true);
    if (!r) return false;
    this.page = r.text;
    this.form = /name="_form" value="([^"]*)"/.exec(r.text)?.[1] || "";
    this.csrf = /name="_csrf" value="([^"]*)"/.exec(r.text)?.[1] || "";
    return true;
  }
  // Posts an event; a reload answer (another form) loads the page again.
  async event(ctl, kind, arg = "", values = {}) {
    const r = await this.request(
      "/zam/event",
      { _form: this.form, _csrf: this.csrf, _ctl: ctl, _kind: kind, _arg: arg, ...values },
      true,
    );
    if (!r) return false;
    // The error banner comes back filled in when a handler raised.
    const banner = /id="zam-error"[^>]*>([^<]+)</.exec(r.text);
    if (banner) {
      fail(`banner: ${banner[1]}`);
      return false;
    }
    if (r.res.headers.get("hx-refresh")) return this.load();
    return true;
  }
  // The id of the tree item captioned `caption` in the last page; with `parent`, the first
  // child of that item (its children show once the item was posted as expanded).
  itemId(tree, caption, parent) {
    const esc = (c) =>
      c
        .replace(/&/g, "&amp;")
        .replace(/</g, "&lt;")
        .replace(/>/g, "&gt;")
        .replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    const item = (cap, capture) =>
      `<li(?: [^>]*?)? id="${tree}-${capture ? "(\\d+)" : "\\d+"}"[^>]*><div[^>]*>(?:<[^>]*>)*?` +
      `<span class="zam-cap"[^>]*>(?:<span[^>]*>)?${esc(cap)}</span>`;
    const re = parent
      ? `${item(parent, false)}(?:</span>)*</div><ul[^>]*>${item(caption, true)}`
      : item(caption, true);
    return new RegExp(re).exec(this.page)?.[1] || "";
  }
}

async function signIn(s, i) {
  if (!(await s.load())) return false;
  if (!(await s.event("BTSIGNIN", "click", "", { EDUSER: `${adminPrefix}${i + 1}`, EDPASSWORD: password })))
    return false;
  if (!s.page.includes('id="BTSECURITY"')) {
    fail("sign-in refused");
    return false;
  }
  return s.event("BTSECURITY", "click");
}

// The item's id; one not in the page (a tree sends its first rows, the rest as the box
// scrolls) is fetched as the browser does when its user scrolls down to it.
async function findItem(s, tree, caption) {
  const id = s.itemId(tree, caption);
  if (id) return id;
  const more = new RegExp(`id="${tree}-more"[^>]*data-zam-more="(\\d+)"`).exec(s.page);
  if (!more || more[1] === "0") return "";
  const sent = (s.page.match(new RegExp(`<li(?: [^>]*?)? id="${tree}-\\d+"`, "g")) || []).length;
  const r = await s.request(
    "/zam/event",
    { _form: s.form, _csrf: s.csrf, _ctl: tree, _kind: "more", _arg: String(sent + Number(more[1])) },
    true,
  );
  if (!r) return "";
  s.page += r.text;  // the rows come as fragments to add to the list
  return s.itemId(tree, caption);
}

// One round: highlight the user and the permission, grant, reload the page and find the
// grant under the user, highlight it, revoke.
async function round(s, user) {
  const u = await findItem(s, "TVUSERS", user);
  const p = await findItem(s, "TVPERMISSIONS", PERMISSION);
  if (!u || !p) return fail("item not on the page");
  // The user's branch is open, as after a click on its arrow, so the grant shows under it.
  const open = { TVUSERS: u };
  if (!(await s.event("TVUSERS", "item", u, open))) return;
  if (!(await s.event("TVPERMISSIONS", "item", p, open))) return;
  if (!(await s.event("BTADDPERMISSON", "click", "", open))) return;
  if (!(await s.load())) return;
  // The reloaded page starts at the top again: a user further down comes in as it scrolls.
  await findItem(s, "TVUSERS", user);
  const g = s.itemId("TVUSERS", PERMISSION, user);
  if (!g) return fail("grant not shown after Add Permission");
  if (!(await s.event("TVUSERS", "item", g))) return;
  if (!(await s.event("BTREMOVEPERMISSION", "click"))) return;
  await s.load();
}

// The sessions are spread over worker threads (--clients, default 8), so that the client is
// not what sets the pace; each thread signs its sessions in, then all run together.
async function runSessions(first, count, start) {
  const all = Array.from({ length: count }, () => new Session());
  // Sign-ins hash a password each (tens of ms of CPU): a few at a time, outside the figures.
  const signedIn = [];
  for (let i = 0; i < all.length; i += 8)
    signedIn.push(
      ...(await Promise.all(all.slice(i, i + 8).map((s, j) => signIn(s, first + i + j)))),
    );
  latencies.length = 0;
  for (const k of Object.keys(perInstance)) delete perInstance[k];
  const setupErrors = errors;
  await start();
  const deadline = performance.now() + seconds * 1000;
  await Promise.all(
    all.map(async (s, i) => {
      if (!signedIn[i]) return;
      while (performance.now() < deadline) {
        const before = errors;
        await round(s, `${prefix}${first + i + 1}`);
        if (errors !== before) {
          // Start the next round from a fresh page, after a pause, so an error never spins.
          await new Promise((r) => setTimeout(r, 100));
          await s.load();
        }
      }
    }),
  );
  // Whoever was signed in at the start and is shown the sign-in form now was signed out.
  let signedOut = 0;
  for (let i = 0; i < all.length; i++)
    if (signedIn[i] && (await all[i].load()) && all[i].page.includes('id="BTSIGNIN"')) signedOut++;
  return {
    signedIn: signedIn.filter(Boolean).length,
    signedOut,
    setupErrors,
    errors: errors - setupErrors,
    errorKinds,
    perInstance,
    latencies: Float64Array.from(latencies),
  };
}

// Fresh sessions failing a sign-in each; every name is another, so the throttle (one
// failure per name and second) refuses none of them for being too quick.
async function failedSignIns(count, concurrency) {
  let refused = 0;
  let next = 0;
  const started = performance.now();
  await Promise.all(
    Array.from({ length: concurrency }, async () => {
      while (next < count) {
        const i = next++;
        const s = new Session();
        if (!(await s.load())) continue;
        const name = i % 2 ? `nobody${i}` : `u${i + 1}`;
        const r = await s.request("/zam/event", {
          _form: s.form, _csrf: s.csrf, _ctl: "BTSIGNIN", _kind: "click", _arg: "",
          EDUSER: name, EDPASSWORD: `${password}-wrong`,
        });
        // Refused: the page shown afterwards is still the sign-in form.
        if (r && (await s.load()) && s.page.includes('id="BTSIGNIN"')) refused++;
      }
    }),
  );
  return {
    failed: count,
    refused,
    errors,
    errorKinds,
    seconds: Number(((performance.now() - started) / 1000).toFixed(1)),
  };
}

if (args.failed) {
  console.log(JSON.stringify(await failedSignIns(Number(args.failed), Number(args.concurrency || 16))));
} else if (!isMainThread) {
  const { first, count } = workerData;
  const go = new Promise((resolve) => parentPort.once("message", resolve));
  const result = await runSessions(first, count, async () => {
    parentPort.postMessage({ ready: true });
    await go;
  });
  parentPort.postMessage({ result }, [result.latencies.buffer]);
} else {
  const clients = Math.max(1, Math.min(Number(args.clients || 8), sessions));
  const workers = [];
  for (let c = 0; c < clients; c++) {
    const first = Math.floor((sessions * c) / clients);
    const count = Math.floor((sessions * (c + 1)) / clients) - first;
    workers.push(new Worker(new URL(import.meta.url), { argv: process.argv.slice(2), workerData: { first, count } }));
  }
  const message = (w, key) =>
    new Promise((resolve, reject) => {
      const on = (m) => {
        if (m[key] === undefined) return;
        w.off("message", on);
        resolve(m[key]);
      };
      w.on("message", on);
      w.once("error", reject);
    });
  await Promise.all(workers.map((w) => message(w, "ready")));
  const startedAt = performance.now();
  const cpuAtStart = process.cpuUsage();  // the whole process: every client thread
  const results = await Promise.all(
    workers.map((w) => {
      const r = message(w, "result");
      w.postMessage("go");
      return r;
    }),
  );
  const elapsed = (performance.now() - startedAt) / 1000;
  const cpu = process.cpuUsage(cpuAtStart);
  const all = [];
  const kinds = {};
  const instances = {};
  const sum = (key) => results.reduce((n, r) => n + r[key], 0);
  for (const r of results) {
    for (const v of r.latencies) all.push(v);
    for (const [k, n] of Object.entries(r.errorKinds)) kinds[k] = (kinds[k] || 0) + n;
    for (const [k, n] of Object.entries(r.perInstance)) instances[k] = (instances[k] || 0) + n;
  }
  all.sort((a, b) => a - b);
  const pct = (q) => (all.length ? all[Math.min(all.length - 1, Math.floor(q * all.length))] : 0);
  console.log(
    JSON.stringify({
      sessions,
      signedIn: sum("signedIn"),
      signedOut: sum("signedOut"),
      seconds: Number(elapsed.toFixed(1)),
      requests: all.length,
      errors: sum("errors"),
      setupErrors: sum("setupErrors"),
      errorKinds: kinds,
      requestsPerSecond: Number((all.length / elapsed).toFixed(0)),
      ms: {
        p50: pct(0.5).toFixed(1),
        p90: pct(0.9).toFixed(1),
        p99: pct(0.99).toFixed(1),
        max: pct(1).toFixed(1),
      },
      perInstance: instances,
      clients,
      // Cores the client kept busy: near `clients`, the client set the pace.
      clientCores: Number(((cpu.user + cpu.system) / 1e6 / elapsed).toFixed(2)),
    }),
  );
}
