// deploy/start-local --https: nginx serves HTTPS with HTTP/2 on a self-signed certificate
// in front of an instance that trusts it as its proxy, so the instance marks every cookie
// Secure and HttpOnly and sends Strict-Transport-Security; nginx's own route cookie is Secure
// too, and the instances' health checks are not served to the world. No browser: node's
// HTTP/2 client, trusting the certificate start-local made.
//
// Skips (with the reason) when PostgreSQL's server binaries, nginx or openssl are missing.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import http2 from "node:http2";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { repoRoot } from "./harness.mjs";

const demoBin = path.resolve(repoRoot, process.env.ZAM_DEMO || "build/release/apps/demo");

function whyNot() {
  const pg = existsSync("/usr/lib/postgresql")
    ? readdirSync("/usr/lib/postgresql").some((v) =>
        existsSync(`/usr/lib/postgresql/${v}/bin/initdb`),
      )
    : false;
  if (!pg && !process.env.PG_BINDIR) return "PostgreSQL's server binaries are not installed";
  const nginx = spawnSync(process.env.NGINX || "nginx", ["-v"], { stdio: "ignore" });
  if (nginx.error && !existsSync("/usr/sbin/nginx")) return "nginx is not installed";
  if (spawnSync("openssl", ["version"], { stdio: "ignore" }).error)
    return "openssl is not installed";
  if (!existsSync(demoBin)) return `no demo binary at ${demoBin} (set ZAM_DEMO)`;
  return false;
}

// One HTTP/2 request; resolves to { status, headers } once the answer is complete.
function get(session, pathName) {
  return new Promise((resolve, reject) => {
    const req = session.request({ ":path": pathName });
    let headers;
    req.on("response", (h) => (headers = h));
    req.on("data", () => {});
    req.on("end", () => resolve({ status: headers[":status"], headers }));
    req.on("error", reject);
    req.end();
  });
}

const skip = whyNot();

describe("start-local --https", { skip }, () => {
  let child;
  let env;
  let session;

  before(async () => {
    child = spawn(path.join(repoRoot, "deploy/start-local"), ["--https", "--instances", "1"], {
      stdio: ["ignore", "pipe", "pipe"],
      env: {
        ...process.env,
        ZAM_DEMO: demoBin,
        ZAM_ADMIN_PASSWORD: "https-Root-Pa55",
        ZAM_DRAIN_TIMEOUT: "0",
        ZAM_PG_NO_FSYNC: "1",
      },
    });
    let output = "";
    env = await new Promise((resolve, reject) => {
      child.stdout.on("data", (chunk) => {
        output += chunk;
        if (/^ZAM_READY=1$/m.test(output))
          resolve(
            Object.fromEntries(output.match(/^ZAM_\w+=.*$/gm).map((l) => l.split(/=(.*)/s, 2))),
          );
      });
      child.stderr.on("data", (chunk) => (output += chunk));
      child.on("exit", (code) => reject(new Error(`deploy/start-local exited (${code}): ${output}`)));
    });
    process.on("exit", () => child.exitCode === null && child.kill("SIGTERM"));
    session = http2.connect(env.ZAM_URL, { ca: readFileSync(env.ZAM_CERT) });
  });

  after(async () => {
    session?.close();
    if (child && child.exitCode === null) {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    }
  });

  test("HTTP/2 over TLS, every cookie Secure and HttpOnly, HSTS", async () => {
    assert.match(env.ZAM_URL, /^https:\/\/127\.0\.0\.1:\d+\/$/);
    const page = await get(session, "/");
    assert.equal(page.status, 200);
    assert.equal(session.alpnProtocol, "h2");
    assert.equal(page.headers["strict-transport-security"], "max-age=31536000");
    const cookies = page.headers["set-cookie"];
    assert.deepEqual(cookies.map((c) => c.split("=")[0]).sort(), ["zamroute", "zamsid"]);
    for (const c of cookies) {
      assert.match(c, /; Secure(;|$)/, c);
      assert.match(c, /; HttpOnly(;|$)/, c);
    }
  });

  test("the instances' health checks are for the load balancer only", async () => {
    for (const p of ["/healthz", "/readyz"]) assert.equal((await get(session, p)).status, 404, p);
    // ...and answered by the instance itself (plain http on its own port).
    const direct = await fetch(`${env.ZAM_INSTANCE_1}readyz`);
    assert.equal(direct.status, 200);
    assert.equal(await direct.text(), "ready\n");
    assert.equal(direct.headers.get("set-cookie"), null);
  });
});
