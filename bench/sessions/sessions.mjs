// What a real user gets from the demo on the big data set, measured through HTTP as a browser
// talks to it (docs/web.md): a cookie jar per session, GET / for the page with its form id and
// CSRF token, events posted to /zam/event, a reload after an HX-Refresh answer. The server's
// memory comes from /proc/PID/status (VmRSS). bench/sessions/run.sh starts the demo and calls
// this script once per phase, then once with --report.
//
//   node bench/sessions/sessions.mjs --phase signin --url http://127.0.0.1:PORT --pid PID
//        --password-file FILE --out FILE [--sessions 1000] [--concurrency 8] [--cycles 10]
//        [--user-prefix u] [--max-rss-mib M] [--max-seconds 1200]
//   node bench/sessions/sessions.mjs --phase failed --url ... --pid PID --password-file FILE
//        --out FILE [--failed 1000] [--concurrency 8] [--max-rss-mib M] [--max-seconds 1200]
//   node bench/sessions/sessions.mjs --report FILE...
//
// signin: idle RSS; N sessions signed in as <prefix>1..<prefix>N and kept; RSS again; then
// admin opens Security Settings and closes it --cycles times (RSS after each step, time of
// each open: the click plus the page load the browser does after it).
// failed: idle RSS; as many fresh anonymous sessions that only load the sign-in page; RSS;
// then as many fresh sessions each failing one sign-in (half a wrong password for an existing
// user, half an unknown name, every name once); RSS; then one name tried a few times in a row,
// to show the per-name throttle.
//
// Every loop is bounded in count and by --max-seconds; a phase also stops early once the
// server's RSS passes --max-rss-mib (default: 12 GiB, or less when the machine has less
// available), and says so. Loopback only: --url must be on 127.0.0.1.
import { readFileSync, writeFileSync } from "node:fs";

const argv = process.argv.slice(2);
const args = {};
const files = [];
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === "--report") args.report = true;
  else if (argv[i].startsWith("--")) args[argv[i].slice(2)] = argv[++i];
  else files.push(argv[i]);
}

const KiB = 1024;
const MiB = 1024 * 1024;
const round = (v, digits = 1) => Number(v.toFixed(digits));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  if (!xs.length) return null;
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

if (args.report) {
  report(files);
  process.exit(0);
}

const base = (args.url || "").replace(/\/$/, "");
if (!/^http:\/\/127\.0\.0\.1:\d+$/.test(base)) {
  console.error("sessions.mjs: --url must be http://127.0.0.1:PORT");
  process.exit(2);
}
const pid = Number(args.pid);
if (!Number.isInteger(pid) || pid <= 0) {
  console.error("sessions.mjs: --pid PID of the demo is required");
  process.exit(2);
}
const password = readFileSync(args["password-file"], "utf8").split("\n")[0];
const concurrency = Math.max(1, Number(args.concurrency || 8));
const deadline = performance.now() + Number(args["max-seconds"] || 1200) * 1000;
const requestTimeoutMs = 120_000;

// Bytes of the server's resident set (VmRSS) and its anonymous part (RssAnon).
function rss() {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)?.[1] || 0) * KiB;
  return { rss: field("VmRSS"), anon: field("RssAnon"), hwm: field("VmHWM") };
}
// RSS once the server is quiet: allocations of the last answers have settled.
async function settledRss() {
  await sleep(500);
  return rss();
}
function memAvailable() {
  const m = /^MemAvailable:\s+(\d+) kB/m.exec(readFileSync("/proc/meminfo", "utf8"));
  return m ? Number(m[1]) * KiB : Infinity;
}
// The cap leaves the machine 2 GiB to breathe, and never passes 12 GiB unless asked.
const capBytes = args["max-rss-mib"]
  ? Number(args["max-rss-mib"]) * MiB
  : Math.min(12 * 1024 * MiB, rss().rss + memAvailable() - 2 * 1024 * MiB);

class Session {
  constructor() {
    this.cookies = new Map();
    this.form = "";
    this.csrf = "";
    this.page = "";
    this.message = "";  // the sign-in form's message as the browser shows it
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
  }
  async request(path, body) {
    const headers = { cookie: this.cookieHeader() };
    // What the page script's POST carries: the browser adds Origin, htmx its own header.
    if (body)
      Object.assign(headers, {
        "content-type": "application/x-www-form-urlencoded",
        "hx-request": "true",
        origin: base,
      });
    const res = await fetch(base + path, {
      method: body ? "POST" : "GET",
      headers,
      body: body ? new URLSearchParams(body).toString() : undefined,
      redirect: "manual",
      signal: AbortSignal.timeout(requestTimeoutMs),
    });
    const text = await res.text();
    this.keep(res);
    if (res.status !== 200) throw new HttpError(res.status, path);
    return { res, text };
  }
  async load() {
    const { text } = await this.request("/");
    this.page = text;
    this.form = /name="_form" value="([^"]*)"/.exec(text)?.[1] || "";
    this.csrf = /name="_csrf" value="([^"]*)"/.exec(text)?.[1] || "";
    this.message = /id="LBMESSAGE"[^>]*>([^<]*)</.exec(text)?.[1] || "";
    if (!this.form || !this.csrf) throw new Error("page without form id or CSRF token");
  }
  // Posts an event; on a reload answer loads the page, as the page script does. Returns the
  // answer's text (the out-of-band swaps) when there was no reload.
  async event(ctl, kind, values = {}) {
    const { res, text } = await this.request("/zam/event", {
      _form: this.form,
      _csrf: this.csrf,
      _ctl: ctl,
      _kind: kind,
      _arg: "",
      ...values,
    });
    const banner = /id="zam-error"[^>]*>([^<]+)</.exec(text);
    if (banner) throw new Error(`error banner: ${banner[1]}`);
    if (res.headers.get("hx-refresh")) {
      await this.load();
      return null;
    }
    return text;
  }
  // Types the name and password into the sign-in form and clicks Sign in. Resolves to
  // "signed-in", or to the message the form shows then (an answer leaves out a message that
  // did not change: the browser keeps showing it).
  async signIn(user, pass) {
    const answer = await this.event("BTSIGNIN", "click", { EDUSER: user, EDPASSWORD: pass });
    if (answer === null && this.page.includes('id="BTSIGNOUT"')) return "signed-in";
    const m = answer !== null && /id="LBMESSAGE"[^>]*>([^<]*)</.exec(answer);
    if (m) this.message = m[1];
    return this.message || "(no message)";
  }
}

class HttpError extends Error {
  constructor(status, path) {
    super(`HTTP ${status} on ${path}`);
    this.status = status;
  }
}

const errors = {};
function noteError(e) {
  let kind = e.message;
  if (e instanceof HttpError) kind = `HTTP ${e.status}`;
  else if (e.name === "TimeoutError") kind = "timeout";
  else if (e.cause?.code) kind = `network: ${e.cause.code}`;
  errors[kind] = (errors[kind] || 0) + 1;
}

// Runs job(i) for i in [0, count), `concurrency` at a time, in batches; before each batch
// checks the time limit and the RSS cap. Resolves to { done, stoppedBy }.
async function batches(count, job) {
  let done = 0;
  for (let i = 0; i < count; i += concurrency) {
    if (performance.now() > deadline) return { done, stoppedBy: "time limit" };
    if (rss().rss > capBytes) return { done, stoppedBy: `RSS cap (${Math.round(capBytes / MiB)} MiB)` };
    const n = Math.min(concurrency, count - i);
    await Promise.all(
      Array.from({ length: n }, async (_, j) => {
        try {
          await job(i + j);
        } catch (e) {
          noteError(e);
        }
      }),
    );
    done += n;
  }
  return { done, stoppedBy: null };
}

const mib = (bytes) => round(bytes / MiB, 1);

async function signinPhase() {
  const sessions = Number(args.sessions || 1000);
  const cycles = Math.min(Math.max(1, Number(args.cycles || 10)), 100);
  const prefix = args["user-prefix"] || "u";
  // One sign-in first, kept: the store builds the look-ups sign-in uses on the first one, once
  // for the process, which is no session's cost.
  const warm = new Session();
  await warm.load();
  if ((await warm.signIn(`${prefix}${sessions + 1}`, password)) !== "signed-in")
    throw new Error(`the warm-up user ${prefix}${sessions + 1} could not sign in`);
  const idle = await settledRss();

  // N users, each in a session of its own, kept signed in (the Session objects stay alive and
  // the server's idle timeout is 30 minutes).
  const kept = [];
  const outcomes = {};
  const signInMs = [];
  const started = performance.now();
  const run = await batches(sessions, async (i) => {
    const s = new Session();
    const t = performance.now();
    await s.load();
    const outcome = await s.signIn(`${prefix}${i + 1}`, password);
    signInMs.push(performance.now() - t);
    outcomes[outcome] = (outcomes[outcome] || 0) + 1;
    if (outcome === "signed-in") kept.push(s);
  });
  const signInSeconds = (performance.now() - started) / 1000;
  const afterSignIn = await settledRss();
  const signedIn = kept.length;

  // One administrator: the Security Settings launcher on the home form, then Close.
  const admin = new Session();
  await admin.load();
  const adminOutcome = await admin.signIn("admin", password);
  if (adminOutcome !== "signed-in") throw new Error(`admin could not sign in: ${adminOutcome}`);
  const beforeOpen = await settledRss();
  const openMs = [];
  const closeMs = [];
  const afterClose = [];
  let afterFirstOpen = null;
  let pageBytes = 0;
  for (let c = 0; c < cycles && performance.now() < deadline; c++) {
    let t = performance.now();
    await admin.event("BTSECURITY", "click");
    openMs.push(performance.now() - t);
    if (!admin.page.includes('id="TVUSERS"')) throw new Error("Security Settings did not open");
    pageBytes = admin.page.length;
    if (c === 0) afterFirstOpen = await settledRss();
    t = performance.now();
    await admin.event("BTCLOSE", "click");
    closeMs.push(performance.now() - t);
    if (!admin.page.includes('id="BTSECURITY"')) throw new Error("Close did not return to the home form");
    afterClose.push((await settledRss()).rss);
  }
  const last = afterClose[afterClose.length - 1];

  // Forms open side by side, each in an administrator session of its own, once the opens
  // above have built what every form over the store shares: what one more open form costs.
  // The sessions sign in first, so that their own memory is not counted.
  const formsAsked = Math.max(0, Number(args.forms ?? 10));
  const openForms = [];
  for (let f = 0; f < formsAsked && performance.now() < deadline; f++) {
    const s = new Session();
    await s.load();
    const outcome = await s.signIn("admin", password);
    if (outcome !== "signed-in") throw new Error(`admin could not sign in again: ${outcome}`);
    openForms.push(s);
  }
  const beforeForms = await settledRss();
  for (const s of openForms) {
    await s.event("BTSECURITY", "click");
    if (!s.page.includes('id="TVUSERS"')) throw new Error("Security Settings did not open");
  }
  const afterForms = await settledRss();
  return {
    phase: "signin",
    sessionsAsked: sessions,
    signedIn,
    signInOutcomes: outcomes,
    stoppedBy: run.stoppedBy,
    concurrency,
    rssIdleMiB: mib(idle.rss),
    rssAfterSignInMiB: mib(afterSignIn.rss),
    perSessionKiB: signedIn ? Math.round((afterSignIn.rss - idle.rss) / signedIn / KiB) : null,
    perSessionAnonKiB: signedIn ? Math.round((afterSignIn.anon - idle.anon) / signedIn / KiB) : null,
    signInSeconds: round(signInSeconds, 2),
    signInMedianMs: round(median(signInMs) ?? 0),
    securityForm: {
      cycles: openMs.length,
      rssBeforeOpenMiB: mib(beforeOpen.rss),
      rssAfterFirstOpenMiB: mib(afterFirstOpen.rss),
      perOpenMiB: mib(afterFirstOpen.rss - beforeOpen.rss),
      rssAfterEachCloseMiB: afterClose.map(mib),
      // Left behind by the first open once closed.
      retainedAfterFirstCloseMiB: mib(afterClose[0] - beforeOpen.rss),
      // From the first close to the last: what repeated opening keeps adding.
      growthOverCyclesPct: round(((last - afterClose[0]) / afterClose[0]) * 100, 2),
      growthOverCyclesMiB: mib(last - afterClose[0]),
      // The same per cycle: near perOpenMiB when a closed form's memory is never given back.
      growthPerCycleMiB: afterClose.length > 1 ? mib((last - afterClose[0]) / (afterClose.length - 1)) : 0,
      sideBySide: openForms.length,
      perSideBySideMiB: openForms.length
        ? round((afterForms.rss - beforeForms.rss) / openForms.length / MiB, 2)
        : null,
      openMedianMs: round(median(openMs)),
      openFirstMs: round(openMs[0]),
      closeMedianMs: round(median(closeMs)),
      pageBytes,
    },
    rssPeakMiB: mib(rss().hwm),
    errors,
  };
}

async function failedPhase() {
  const count = Number(args.failed || 1000);
  const prefix = args["user-prefix"] || "u";
  const users = Number(args.users || 10000);
  // One failed sign-in first: the look-ups it builds are the process's, once.
  const warm = new Session();
  await warm.load();
  await warm.signIn(`${prefix}${users}`, "not-the-password");
  const idle = await settledRss();

  // Fresh anonymous sessions that only load the sign-in page: what a visitor costs.
  const pages = [];
  const anon = await batches(count, async () => {
    const s = new Session();
    await s.load();
    pages.push(s);
  });
  const afterAnonymous = await settledRss();

  // Fresh sessions, one failed sign-in each: even i a wrong password for an existing user
  // (counted down from the last user, away from the ones the other phase signs in), odd i a
  // name nobody has. Every name is tried once, so the per-name throttle does not refuse.
  // Answers and times per kind: the two should not tell a guesser which names exist.
  const outcomes = { wrongPassword: {}, unknownUser: {} };
  const failMs = { wrongPassword: [], unknownUser: [] };
  const failed = await batches(count, async (i) => {
    const s = new Session();
    await s.load();
    const kind = i % 2 === 0 ? "wrongPassword" : "unknownUser";
    const user = kind === "wrongPassword" ? `${prefix}${users - Math.floor(i / 2)}` : `nobody-${i}`;
    const t = performance.now();
    const outcome = await s.signIn(user, kind === "wrongPassword" ? `${password}-wrong` : password);
    failMs[kind].push(performance.now() - t);
    outcomes[kind][outcome] = (outcomes[kind][outcome] || 0) + 1;
    pages.push(s);
  });
  const afterFailed = await settledRss();

  // One name tried five times in a row from one session, as someone guessing would, then
  // once more after the first delay ran out.
  const guesser = new Session();
  await guesser.load();
  const repeated = [];
  const guessed = `${prefix}${users - count}`;
  for (let k = 0; k < 5; k++) repeated.push(await guesser.signIn(guessed, `guess-${k}`));
  await sleep(1200);
  repeated.push(await guesser.signIn(guessed, "guess-late"));

  return {
    phase: "failed",
    rssIdleMiB: mib(idle.rss),
    anonymous: {
      asked: count,
      done: anon.done,
      stoppedBy: anon.stoppedBy,
      rssDeltaMiB: mib(afterAnonymous.rss - idle.rss),
      perSessionKiB: anon.done ? Math.round((afterAnonymous.rss - idle.rss) / anon.done / KiB) : null,
    },
    failedSignIns: {
      asked: count,
      done: failed.done,
      stoppedBy: failed.stoppedBy,
      outcomes,
      medianMs: round(median([...failMs.wrongPassword, ...failMs.unknownUser]) ?? 0),
      wrongPasswordMedianMs: round(median(failMs.wrongPassword) ?? 0),
      unknownUserMedianMs: round(median(failMs.unknownUser) ?? 0),
      rssDeltaMiB: mib(afterFailed.rss - afterAnonymous.rss),
      perAttemptKiB: failed.done ? Math.round((afterFailed.rss - afterAnonymous.rss) / failed.done / KiB) : null,
    },
    sameNameFiveTimes: repeated,
    rssPeakMiB: mib(rss().hwm),
    errors,
  };
}

function report(paths) {
  const parts = paths.map((p) => JSON.parse(readFileSync(p, "utf8")));
  const s = parts.find((p) => p.phase === "signin");
  const f = parts.find((p) => p.phase === "failed");
  const out = { bench: "sessions", ...(s ? { signin: s } : {}), ...(f ? { failed: f } : {}) };
  console.log(JSON.stringify(out));
  const lines = [];
  if (s) {
    const sf = s.securityForm;
    lines.push(
      `signed-in sessions: ${s.signedIn} of ${s.sessionsAsked}${s.stoppedBy ? ` (stopped: ${s.stoppedBy})` : ""}; ` +
        `RSS ${s.rssIdleMiB} MiB idle -> ${s.rssAfterSignInMiB} MiB: ${s.perSessionKiB} KiB per session ` +
        `(${(s.perSessionKiB / 1024).toFixed(1)} MiB)`,
      `time to sign in ${s.signedIn} sessions (${s.concurrency} at a time): ${s.signInSeconds} s, median ${s.signInMedianMs} ms each`,
      `Security Settings: ${sf.perOpenMiB} MiB per open form; open median ${sf.openMedianMs} ms (first ${sf.openFirstMs} ms, page ${(sf.pageBytes / MiB).toFixed(2)} MB); ` +
        `close median ${sf.closeMedianMs} ms`,
      `  after close: ${sf.retainedAfterFirstCloseMiB} MiB kept by the first open; growth over ${sf.cycles} cycles ${sf.growthOverCyclesPct}% of RSS ` +
        `(${sf.growthOverCyclesMiB} MiB, ${sf.growthPerCycleMiB} MiB per cycle)`,
    );
    if (sf.sideBySide)
      lines.push(
        `  ${sf.sideBySide} more forms open side by side, each in a session of its own: ${sf.perSideBySideMiB} MiB each ` +
          "(what every form shares already built)",
      );
    if (Object.keys(s.errors).length) lines.push(`  errors: ${JSON.stringify(s.errors)}`);
  }
  if (f) {
    const a = f.anonymous;
    const x = f.failedSignIns;
    lines.push(
      `anonymous sessions (sign-in page only): ${a.done}: +${a.rssDeltaMiB} MiB, ${a.perSessionKiB} KiB each${a.stoppedBy ? ` (stopped: ${a.stoppedBy})` : ""}`,
      `failed sign-ins from fresh sessions: ${x.done}: +${x.rssDeltaMiB} MiB, ${x.perAttemptKiB} KiB each, median ${x.medianMs} ms ` +
        `(wrong password ${x.wrongPasswordMedianMs} ms, unknown user ${x.unknownUserMedianMs} ms)` +
        `${x.stoppedBy ? ` (stopped: ${x.stoppedBy})` : ""}; answers ${JSON.stringify(x.outcomes)}`,
      `one name five times in a row, then once after 1.2 s: ${f.sameNameFiveTimes.join(" | ")}`,
    );
    if (Object.keys(f.errors).length) lines.push(`  errors: ${JSON.stringify(f.errors)}`);
  }
  console.log(lines.join("\n"));
}

const phases = { signin: signinPhase, failed: failedPhase };
if (!phases[args.phase]) {
  console.error("sessions.mjs: --phase signin|failed, or --report FILE...");
  process.exit(2);
}
const result = await phases[args.phase]();
writeFileSync(args.out, JSON.stringify(result) + "\n");
