// The demo's History page in chromium over a trail longer than one window: 450 grants
// written into the demo's database between two starts, then the page counted exactly and
// moved through a window at a time, without a filter and with one.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { adminPasswordFile, closeBrowserAndDemo, launchBrowser, settled, startDemo } from "./harness.mjs";

const PASSWORD = "History-Pa55word-Q7";
const GRANTS = 450;

function sqlite(db, sql) {
  const run = spawnSync("sqlite3", ["-bail", db, sql], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.trim();
}

describe("the History page over a long trail in chromium", () => {
  let dir;
  let demo;
  let browser;
  let page;

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-history-"));
    const file = adminPasswordFile(dir, PASSWORD);
    // The first start makes the database and the demo's own story; the grants follow it,
    // perm00000 the oldest and perm00449 the newest.
    const first = await startDemo(["--admin-password-file", file], { dir });
    assert.equal(await first.stop(), 0, first.output());
    sqlite(
      path.join(dir, "demo.db"),
      `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ${GRANTS})
       INSERT INTO zam_audit ("At", "UserName", "TableName", "RecordKey", "Operation", "NewValues")
       SELECT datetime('now'), 'admin', 'zam_user_permissions',
              printf('["clerk","perm%05d"]', i), 'insert', '{}' FROM n;`,
    );
    demo = await startDemo(["--admin-password-file", file], { dir });
    browser = await launchBrowser();
    page = await (await browser.newContext({ viewport: { width: 1280, height: 720 } })).newPage();
    page.on("pageerror", (e) => assert.fail(`page error: ${e.message}`));
    await page.goto(demo.url);
    await page.waitForSelector("body[data-zam-ready]");
    await page.locator("#EDUSER input").fill("admin");
    await page.locator("#EDPASSWORD input").fill(PASSWORD);
    await Promise.all([
      page.waitForEvent("load"),
      page.getByRole("button", { name: "Sign in" }).click(),
    ]);
    await page.waitForSelector("body[data-zam-ready]");
    await Promise.all([
      page.waitForEvent("load"),
      page.getByRole("button", { name: "Security Settings", exact: true }).click(),
    ]);
    await page.waitForSelector("body[data-zam-ready]");
    await page.getByRole("tab", { name: "History" }).click();
  });

  after(async () => {
    await closeBrowserAndDemo(browser, demo);
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  const count = () => page.locator("#LBHISTORYCOUNT").textContent();
  const captions = () =>
    page.locator("#TVHISTORY .zam-cap").evaluateAll((cs) => cs.map((c) => c.textContent));
  async function click(name) {
    await page.getByRole("button", { name, exact: true }).click();
    await settled(page);
  }
  const enabled = (name) => page.getByRole("button", { name, exact: true }).isEnabled();
  // The window's first entry that is one of the grants: its number and its place.
  async function firstGrant() {
    const all = await captions();
    const at = all.findIndex((c) => /granted perm\d{5} to clerk$/.test(c));
    assert.ok(at >= 0, all.slice(0, 5).join("|"));
    return { at, perm: Number(all[at].match(/perm(\d{5})/)[1]) };
  }
  // "201–400 of 1,234 changes..." as numbers.
  async function window_() {
    const m = (await count()).match(/^([\d,]+)\u2013([\d,]+) of ([\d,]+) changes/);
    assert.ok(m, await count());
    const n = (s) => Number(s.replaceAll(",", ""));
    return { from: n(m[1]), to: n(m[2]), total: n(m[3]) };
  }

  test("the whole trail is counted and Older, Oldest, Newer and Newest move through it", async () => {
    const top = await window_();
    assert.deepEqual([top.from, top.to], [1, 200]);
    assert.ok(top.total > GRANTS, `${top.total}`);
    assert.match(await count(), /, newest first\.$/);
    assert.equal(await enabled("Newer"), false);
    const newest = await firstGrant();

    await click("Older");
    assert.deepEqual(await window_(), { from: 201, to: 400, total: top.total });
    // The window goes on where the first ended: no entry twice, none left out.
    const older = await firstGrant();
    assert.equal(older.at, 0);
    assert.equal(older.perm, newest.perm - (200 - newest.at));
    assert.equal(await enabled("Newer"), true);

    await click("Oldest");
    const last = await window_();
    assert.equal(last.to, top.total);
    assert.equal(last.from, Math.floor((top.total - 1) / 200) * 200 + 1);
    assert.equal(await enabled("Older"), false);
    assert.equal(await enabled("Oldest"), false);

    await click("Newest");
    assert.deepEqual(await window_(), top);
  });

  test("a filter is counted on its own and moved through as well", async () => {
    await page.getByRole("radio", { name: "Permission", exact: true }).check();
    await page.locator("#EDHISTORYNAME input").fill("perm00007");
    await click("Show");
    assert.equal(await count(), "1 change naming perm00007, newest first.");
    assert.equal(await page.getByRole("button", { name: "Older", exact: true }).count(), 0);

    await page.getByRole("radio", { name: "User", exact: true }).check();
    await page.locator("#EDHISTORYNAME input").fill("clerk");
    await click("Show");
    const clerk = await window_();
    assert.deepEqual([clerk.from, clerk.to], [1, 200]);
    assert.ok(clerk.total > GRANTS, `${clerk.total}`);
    assert.match(await count(), /changes naming clerk, newest first\.$/);
    await click("Older");
    assert.deepEqual(await window_(), { from: 201, to: 400, total: clerk.total });
    assert.ok((await captions()).every((c) => /clerk/.test(c)));
  });
});
