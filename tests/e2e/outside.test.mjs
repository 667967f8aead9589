// Writes that no request of the demo made, in chromium: an administrator has the security
// form open on one demo; the sqlite3 shell, and a second demo on the same database file,
// grant admin a permission. Each grant shows in the open form without a click (the store
// notices what others commit to its file by itself), the highlight where it was.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  adminPasswordFile,
  adminSecurityPage,
  clickRow,
  expandRow,
  launchBrowser,
  settled,
  startDemo,
  treeRow,
  visibleButton,
} from "./harness.mjs";

const PASSWORD = "Outside-Pa55word-K4";

describe("writes from outside the demo reach an open form, in chromium", () => {
  let dir;
  let passwordFile;
  let demo;
  let second;
  let browser;
  let page;

  const button = visibleButton;
  const row = treeRow;
  const clickItem = clickRow;
  const underAdmin = (p) =>
    p.evaluate(() =>
      [...document.querySelectorAll("#TVUSERS [role=treeitem]")]
        .filter((r) => {
          const li = r.closest("ul[role=group]")?.closest("li");
          return li?.querySelector(":scope > .zam-item .zam-cap")?.textContent === "admin";
        })
        .map((r) => r.querySelector(".zam-cap").textContent),
    );
  const securityForm = async (url) => adminSecurityPage(await browser.newContext(), url, PASSWORD);

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-outside-"));
    passwordFile = adminPasswordFile(dir, PASSWORD);
    demo = await startDemo(["--admin-password-file", passwordFile], { dir });
    browser = await launchBrowser();
    page = await securityForm(demo.url);
    await clickItem(page, "TVUSERS", "admin");
    await expandRow(page, "TVUSERS", "admin");
  });

  after(async () => {
    await browser?.close();
    for (const d of [second, demo])
      if (d) assert.equal(await d.stop(), 0, `a demo did not stop cleanly:\n${d.output()}`);
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  const writers = [
    {
      who: "the sqlite3 shell",
      async grant(permission) {
        const sql = `INSERT INTO zam_user_permissions ("UserName", "Permission")
                     VALUES ('admin', '${permission.replaceAll("'", "''")}')`;
        const run = spawnSync("sqlite3", ["-bail", "-cmd", ".timeout 5000", path.join(dir, "demo.db"), sql], {
          encoding: "utf8",
        });
        assert.equal(run.status, 0, run.stderr);
      },
    },
    {
      who: "a second demo on the same file",
      async grant(permission) {
        second ??= await startDemo(["--admin-password-file", passwordFile], { dir });
        const p = await securityForm(second.url);
        await clickItem(p, "TVUSERS", "admin");
        await clickItem(p, "TVPERMISSIONS", permission);
        await button(p, "Add Permisson").click();
        await settled(p);
        await p.context().close();
      },
    },
  ];

  for (const w of writers) {
    test(`a grant written by ${w.who} shows without a click`, async () => {
      const granted = await underAdmin(page);
      const permission = (
        await page.locator("#TVPERMISSIONS [role=treeitem] .zam-cap").allTextContents()
      ).find((p) => !granted.includes(p));
      assert.ok(permission, "a permission admin does not have");
      await w.grant(permission);
      await page.waitForFunction(
        ([have, want]) => {
          const now = [...document.querySelectorAll("#TVUSERS [role=treeitem]")].filter((r) => {
            const li = r.closest("ul[role=group]")?.closest("li");
            return li?.querySelector(":scope > .zam-item .zam-cap")?.textContent === "admin";
          });
          return now.length > have && now.some((r) => r.querySelector(".zam-cap").textContent === want);
        },
        [granted.length, permission],
      );
      assert.deepEqual(
        await page.locator("#TVUSERS [role=treeitem][aria-selected=true] .zam-cap").allTextContents(),
        ["admin"],
      );
    });
  }
});
