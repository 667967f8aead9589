// Live forms in chromium, through the demo (which turns them on): two administrators, each in
// a browser context of their own, have the security form open; what one changes shows in the
// other's trees without a click, and what the other was doing (the highlight, the text in a
// find box) stays as it was.
import assert from "node:assert/strict";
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
  toForm,
  treeRow,
  visibleButton,
} from "./harness.mjs";

const PASSWORD = "Root-Key-Pa55word";
const NEW_USER = "live-newcomer";

describe("live security forms in chromium", () => {
  let dir;
  let demo;
  let browser;
  let one; // makes the changes
  let other; // watches them arrive

  const button = visibleButton;
  const row = treeRow;
  const clickItem = clickRow;
  const expand = expandRow;
  // Waits, without any click on the page, until the tree shows `name` (under `parent`).
  async function arrives(page, tree, name, parent) {
    await page.waitForFunction(
      ([id, want, under]) => {
        const t = document.getElementById(id);
        const rows = [...t.querySelectorAll("[role=treeitem]")];
        return rows.some((r) => {
          if (r.querySelector(".zam-cap")?.textContent !== want) return false;
          if (!under) return !r.closest("ul[role=group]");
          const li = r.closest("ul[role=group]")?.closest("li");
          return li?.querySelector(":scope > .zam-item .zam-cap")?.textContent === under;
        });
      },
      [tree, name, parent],
    );
  }
  const highlighted = (page, tree) =>
    page
      .locator(`#${tree} [role=treeitem][aria-selected=true] .zam-cap`)
      .evaluateAll((cs) => cs.map((c) => c.textContent));

  // A short window, so that the page has somewhere to be scrolled to.
  const administrator = async (height = 720) =>
    adminSecurityPage(await browser.newContext({ viewport: { width: 1280, height } }), demo.url, PASSWORD);

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-live-"));
    const file = adminPasswordFile(dir, PASSWORD);
    demo = await startDemo(["--admin-password-file", file]);
    browser = await launchBrowser();
    one = await administrator();
    other = await administrator(400);
  });

  after(async () => {
    await browser?.close();
    if (demo) assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("a grant and a new user made by one administrator appear in the other's trees", async () => {
    // The other administrator is in the middle of something: admin highlighted and opened,
    // text in the permissions' find box.
    await clickItem(other, "TVUSERS", "admin");
    await expand(other, "TVUSERS", "admin");
    const find = other.locator("#FDPERMISSIONSFIND input");
    await find.pressSequentially("a");
    await other.locator("#FDPERMISSIONSFOUND", { hasText: "of" }).waitFor();
    await settled(other);
    const permission = await other.evaluate(() => {
      const rows = [...document.querySelectorAll("#TVPERMISSIONS [role=treeitem] .zam-cap")];
      const granted = new Set(
        [...document.querySelectorAll("#TVUSERS [role=treeitem] .zam-cap")].map((c) => c.textContent),
      );
      return rows.map((c) => c.textContent).find((p) => p.toLowerCase().includes("a") && !granted.has(p));
    });
    assert.ok(permission, await other.locator("#TVPERMISSIONS").innerHTML());
    const scrolled = () => other.evaluate(() => window.scrollY);
    await other.evaluate(() => window.scrollTo(0, 120));
    const scroll = await scrolled();
    assert.ok(scroll > 0, "the page can be scrolled");

    await clickItem(one, "TVUSERS", "admin");
    await clickItem(one, "TVPERMISSIONS", permission);
    await button(one, "Add Permisson").click();
    await settled(one);
    await arrives(other, "TVUSERS", permission, "admin");

    assert.equal(await scrolled(), scroll);
    await toForm(one, () => button(one, "Add User").click());
    await one.locator("#EDUSERNAME input").fill(NEW_USER);
    await one.locator("#EDPASSWORD input").fill("live-Pa55-Qz7w");
    await one.locator("#EDVERIFY input").fill("live-Pa55-Qz7w");
    await toForm(one, () => button(one, "OK").click());
    await arrives(other, "TVUSERS", NEW_USER);
    await other.getByRole("tab", { name: "Membership" }).click();
    await arrives(other, "TVUSERMEMBERS", NEW_USER);

    assert.deepEqual(await highlighted(other, "TVUSERS"), ["admin"]);
    assert.equal(await find.inputValue(), "a");
    assert.equal(await row(other, "TVUSERS", "admin").getAttribute("aria-expanded"), "true");
    // One stream for the page, and the pushed rows are what a click would have brought: the
    // next click of the page finds nothing stale.
    assert.equal(await other.evaluate(() => window.zam.stream.readyState), 1);
  });

  test("what changed while an editor was open shows when the form comes back", async () => {
    await other.getByRole("tab", { name: "Users" }).click();
    await toForm(other, () => button(other, "Add User").click());
    await clickItem(one, "TVUSERS", "auditor");
    await clickItem(one, "TVPERMISSIONS", "Administer security");
    await button(one, "Add Permisson").click();
    await settled(one);
    // The editor's fields are the other administrator's: nothing in them moved.
    await other.locator("#EDUSERNAME input").fill("half-typed");
    await toForm(other, () => button(other, "Cancel").click());
    await expand(other, "TVUSERS", "auditor");
    await arrives(other, "TVUSERS", "Administer security", "auditor");
  });

  test("a highlighted user another administrator removes is no highlight", async () => {
    await other.getByRole("tab", { name: "Users" }).click();
    await clickItem(other, "TVUSERS", NEW_USER);
    assert.deepEqual(await highlighted(other, "TVUSERS"), [NEW_USER]);
    await clickItem(one, "TVUSERS", NEW_USER);
    one.once("dialog", (d) => d.accept());
    await button(one, "Remove User").click();
    await settled(one);
    await other.waitForFunction(
      (name) =>
        ![...document.querySelectorAll("#TVUSERS .zam-cap")].some((c) => c.textContent === name),
      NEW_USER,
    );
    assert.deepEqual(await highlighted(other, "TVUSERS"), []);
    assert.equal(await button(other, "Edit User").isDisabled(), true);
  });
});
