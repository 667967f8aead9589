// What the push path costs the server when many forms are open: N sessions of admin (default
// 200) each have Security Settings open and their push stream connected, over HTTP as the page
// script does (bench/http/demo-session.mjs); once a second the sqlite3 shell grants auditor a
// permission or takes it back, beside the demo, so that the store's watch notices it and every
// session's form gets a push turn and fetches its answer. Prints the demo's CPU time (user and
// system, from /proc) per change over the run, and over the same run with no form open (the
// watch and the table read alone), as one JSON line each, with how long after the commit the
// pages had their answers (median, 90%, worst over every page and change).
//
//   ZAM_DEMO=build/release/apps/demo node bench/push/fanout.mjs [FORMS] [CHANGES]
//   env DB=FILE: a database made by bench/data/make-big.sh (its FILE.password beside it),
//   copied, instead of the demo's own; the grants then go to GRANTEE (default u1, else
//   auditor).
//   env PERF=FILE: records the demo into FILE with `perf record --call-graph dwarf` during the
//   run with the forms open and prints the top entries by self time, then with callees, to
//   stdout (PERF_FREQ samples a second, default 199); NO_BASELINE=1 leaves out the run without
//   forms; IDLE=1 makes no change (the "per change" figures are then per idle second: what the
//   open forms and the store's watch cost while nothing happens).
import { spawn, spawnSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { adminPasswordFile, startDemo } from "../../tests/e2e/harness.mjs";
import { DemoSession } from "../http/session.mjs";

const FORMS = Number(process.argv[2] || 200);
const CHANGES = Number(process.argv[3] || 30);
const BIG = process.env.DB || "";
const PASSWORD = BIG ? readFileSync(`${BIG}.password`, "utf8").trim() : "Bench-Fanout-Pa55word";
const GRANTEE = process.env.GRANTEE || (BIG ? "u1" : "auditor");
const TICKS = 100; // /proc's clock ticks a second on Linux

class Session extends DemoSession {
  // Opens the push stream; every "push" it says is fetched as the page does, one at a time.
  listen(onFetched) {
    let fetching = false;
    let again = false;
    const fetchPushed = async () => {
      if (fetching) {
        again = true;
        return;
      }
      fetching = true;
      do {
        again = false;
        const r = await this.event("", "push");
        onFetched(r.text.length);
      } while (again);
      fetching = false;
    };
    const url = new URL(`/zam/push?_csrf=${encodeURIComponent(this.csrf)}`, this.base);
    return new Promise((resolve, reject) => {
      const req = http.get(url, { headers: { cookie: this.cookie(), accept: "text/event-stream" }, agent: false }, (res) => {
        if (res.statusCode !== 200) return reject(new Error(`push stream: HTTP ${res.statusCode}`));
        this.stream = req;
        let buffer = "";
        res.setEncoding("utf8");
        res.on("data", (chunk) => {
          buffer += chunk;
          let end;
          while ((end = buffer.indexOf("\n\n")) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            if (/^event: push$/m.test(block)) fetchPushed().catch(reject);
          }
        });
        resolve();
      });
      req.on("error", (e) => {
        if (!this.closing) reject(e);
      });
    });
  }
  close() {
    this.closing = true;
    this.stream?.destroy();
  }
}

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / TICKS; // utime, stime
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function run(forms, perf) {
  const dir = mkdtempSync(path.join(tmpdir(), "zam-push-fanout-"));
  const file = adminPasswordFile(dir, PASSWORD);
  if (BIG) copyFileSync(BIG, path.join(dir, "demo.db"));
  const demo = await startDemo(
    ["--admin-password-file", file, "--new-sessions-per-address", "0", "--connections-per-address", "0"],
    { dir },
  );
  const db = path.join(dir, "demo.db");
  const sqlite = (sql) => {
    const r = spawnSync("sqlite3", ["-bail", "-cmd", ".timeout 5000", db, sql], { encoding: "utf8" });
    if (r.status !== 0) throw new Error(r.stderr);
    return r.stdout.trim();
  };
  const permission = sqlite(
    `SELECT "PermissionName" FROM zam_permissions WHERE "PermissionName" NOT IN
       (SELECT "Permission" FROM zam_user_permissions WHERE "UserName" = '${GRANTEE}') LIMIT 1`,
  );
  const quoted = permission.replaceAll("'", "''");
  const sessions = [];
  let fetched = 0;
  let bytes = 0;
  let written = 0; // when the last change was committed
  const delays = []; // from the commit to each page's answer
  for (let i = 0; i < forms; i++) {
    const s = new Session(demo.url.replace(/\/$/, ""));
    await s.load();
    await s.event("BTSIGNIN", "click", "", { EDUSER: "admin", EDPASSWORD: PASSWORD });
    if (!s.page.includes('id="BTSIGNOUT"')) throw new Error("sign-in refused");
    await s.event("BTSECURITY", "click");
    if (!s.page.includes('id="TVUSERS"')) throw new Error("Security Settings did not open");
    await s.listen((n) => {
      fetched++;
      bytes += n;
      if (written) delays.push(performance.now() - written);
    });
    sessions.push(s);
  }
  await sleep(2000); // the catch-up pushes of the streams' opening are done
  fetched = 0;
  bytes = 0;
  const pid = demo.child.pid;
  let recorder;
  if (perf) {
    recorder = spawn("perf", ["record", "--call-graph", "dwarf,16384", "-F", process.env.PERF_FREQ || "199", "-o", perf, "-p", String(pid)], {
      stdio: "ignore",
    });
    await sleep(500);
  }
  const cpu0 = cpuSeconds(pid);
  const t0 = performance.now();
  for (let i = 0; i < CHANGES; i++) {
    if (!process.env.IDLE)
      sqlite(
        i % 2 === 0
          ? `INSERT INTO zam_user_permissions ("UserName", "Permission") VALUES ('${GRANTEE}', '${quoted}')`
          : `DELETE FROM zam_user_permissions WHERE "UserName" = '${GRANTEE}' AND "Permission" = '${quoted}'`,
      );
    written = performance.now();
    await sleep(1000);
  }
  const cpu = cpuSeconds(pid) - cpu0;
  const seconds = (performance.now() - t0) / 1000;
  if (recorder) {
    const exited = new Promise((resolve) => recorder.once("exit", resolve));
    recorder.kill("SIGINT");
    await exited;
  }
  const result = {
    forms,
    changes: CHANGES,
    seconds: Number(seconds.toFixed(1)),
    cpuMsPerChange: Number(((cpu * 1000) / CHANGES).toFixed(1)),
    cpuPercentOfOneCore: Number(((100 * cpu) / seconds).toFixed(1)),
    fetchesPerChange: Number((fetched / CHANGES).toFixed(1)),
    answerBytes: fetched ? Math.round(bytes / fetched) : 0,
  };
  delays.sort((a, b) => a - b);
  const at = (q) => Number((delays[Math.min(delays.length - 1, Math.floor(q * delays.length))] || 0).toFixed(1));
  Object.assign(result, { answerMsMedian: at(0.5), answerMs90: at(0.9), answerMsWorst: at(1) });
  for (const s of sessions) s.close();
  if (perf) {
    for (const mode of ["--no-children", "--children"]) {
      const r = spawnSync(
        "perf",
        ["report", "-i", perf, mode, "--stdio", "--no-call-graph", "--percent-limit", "0.7", "--sort", "symbol"],
        { encoding: "utf8", maxBuffer: 1 << 26 },
      );
      const lines = r.stdout.split("\n").filter((l) => l.trim() && !l.startsWith("#"));
      console.log(`--- perf report ${mode} (forms open)`);
      for (const l of lines.slice(0, 45)) console.log(l.trimEnd().replace(/\s+-\s+-$/, "").slice(0, 160));
    }
  }
  await demo.stop();
  rmSync(dir, { recursive: true, force: true });
  return result;
}

if (!process.env.NO_BASELINE) console.log(JSON.stringify(await run(0, false)));
console.log(JSON.stringify(await run(FORMS, process.env.PERF)));
