// How long a change takes to show in another administrator's open form, in chromium on the
// demo: one administrator adds a user through the editor, the other's page shows the row
// without a click; from the first one's page being back (the user is written) to the row on
// the second's screen. Target: under a second. With --across, the two administrators are on
// two instances of the demo sharing one PostgreSQL database (deploy/start-local), so the
// change travels through the database's announcement to the other instance.
//
//   ZAM_DEMO=build/release/apps/demo node bench/push/latency.mjs [ROUNDS] [--across]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { performance } from "node:perf_hooks";
import {
  adminPasswordFile,
  launchBrowser,
  repoRoot,
  settled,
  startDemo,
  startLocalCluster,
} from "../../tests/e2e/harness.mjs";

const across = process.argv.includes("--across");
const rounds = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) || 20);
const PASSWORD = "Bench-Root-Pa55word";
const dir = mkdtempSync(path.join(tmpdir(), "zam-push-latency-"));
const file = adminPasswordFile(dir, PASSWORD);
let urls, stop;
if (across) {
  const demoBin = path.resolve(repoRoot, process.env.ZAM_DEMO || "build/release/apps/demo");
  const cluster = startLocalCluster(demoBin, { ZAM_ADMIN_PASSWORD: PASSWORD });
  const env = await cluster.ready;
  urls = [env.ZAM_INSTANCE_1, env.ZAM_INSTANCE_2];
  stop = cluster.stop;
} else {
  const demo = await startDemo(["--admin-password-file", file]);
  urls = [demo.url, demo.url];
  stop = demo.stop;
}
const browser = await launchBrowser();

async function administrator(url) {
  const page = await (await browser.newContext()).newPage();
  await page.goto(url);
  await page.waitForSelector("body[data-zam-ready]");
  await page.locator("#EDUSER input").fill("admin");
  await page.locator("#EDPASSWORD input").fill(PASSWORD);
  for (const name of ["Sign in", "Security Settings"]) {
    await Promise.all([page.waitForEvent("load"), page.getByRole("button", { name, exact: true }).click()]);
    await page.waitForSelector("body[data-zam-ready]");
  }
  return page;
}
const row = (page, tree, name) =>
  page.locator(`#${tree} [role=treeitem]`).filter({
    has: page.locator(".zam-cap", { hasText: new RegExp(`^${name}$`) }),
  });
const one = await administrator(urls[0]);
const other = await administrator(urls[1]);
await row(other, "TVUSERS", "auditor").first().locator(".zam-cap").click();
await settled(other);

const times = [];
for (let i = 0; i < rounds; ++i) {
  const name = `pushed${String(i).padStart(3, "0")}`;
  const open = async (label) => {
    await Promise.all([one.waitForEvent("load"), one.getByRole("button", { name: label, exact: true }).click()]);
    await one.waitForSelector("body[data-zam-ready]");
  };
  await open("Add User");
  await one.locator("#EDUSERNAME input").fill(name);
  await one.locator("#EDPASSWORD input").fill("latency-Pa55-Qz7w");
  await one.locator("#EDVERIFY input").fill("latency-Pa55-Qz7w");
  await open("OK");
  // The first one's page has its answer: the user is written. Now the other's screen.
  const t0 = performance.now();
  await other.waitForFunction(
    (n) => [...document.querySelectorAll("#TVUSERS .zam-cap")].some((c) => c.textContent === n),
    name,
    { polling: "raf" },
  );
  times.push(performance.now() - t0);
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(1);
console.log(
  `${across ? "across two instances, " : ""}rounds ${times.length}: median ${at(0.5)} ms, ` +
    `90% ${at(0.9)} ms, 99% ${at(0.99)} ms, worst ${at(1)} ms`,
);
await browser.close();
await stop();
rmSync(dir, { recursive: true, force: true });
