// The security administration form in chromium, through the demo: sign in as the
// administrator, add a user through the editor (both password entries), grant and revoke a
// permission, add a group and a member, remove a user after answering the confirm box (and
// nothing removed when it is dismissed), edit a user with a grant highlighted, and close the
// form back to the main form.
//
// Needs the demo's sign-in (#EDUSER, #EDPASSWORD, "Sign in", --admin-password-file) and its
// "Security Settings" button for the administrator.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { adminPasswordFile, launchBrowser, settled, startDemo } from "./harness.mjs";

const PASSWORD = "Root-Key-Pa55word";
const USER = "e2e <user> & co";
const GROUP = "e2e group";

describe("security administration in chromium", () => {
  let dir;
  let demo;
  let browser;
  let page;

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-security-"));
    const file = adminPasswordFile(dir, PASSWORD);
    demo = await startDemo(["--admin-password-file", file]);
    browser = await launchBrowser();
    page = await (await browser.newContext()).newPage();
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
  });

  after(async () => {
    await browser?.close();
    if (demo) assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  // A form change answers with a reload; wait for the new page.
  async function toForm(action) {
    await Promise.all([page.waitForEvent("load"), action()]);
    await page.waitForSelector("body[data-zam-ready]");
  }
  const button = (name) => page.getByRole("button", { name, exact: true }).locator("visible=true");
  async function click(name) {
    await button(name).click();
    await settled(page);
  }
  // The items of a tree as "name" and "  child" lines, every branch opened (the page holds
  // the children of expanded items only).
  async function shape(tree) {
    const closed = page.locator(`#${tree} [role=treeitem][aria-expanded=false]`);
    while ((await closed.count()) > 0) {
      await closed.first().locator(".zam-exp").click();
      await settled(page);
    }
    return page.locator(`#${tree}`).evaluate((el) =>
      [...el.querySelectorAll("[role=treeitem]")].map((row) => {
        const depth = row.closest("ul[role=group]") ? "  " : "";
        return depth + row.querySelector(".zam-cap").textContent;
      }),
    );
  }
  const rowsNamed = (tree, name) =>
    page.locator(`#${tree} [role=treeitem]`).filter({
      has: page.locator(".zam-cap", {
        hasText: new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`),
      }),
    });
  async function clickItem(tree, name, nth = 0) {
    await rowsNamed(tree, name).nth(nth).locator(".zam-cap").click();
    await settled(page);
  }
  // Opens a branch (its children come from the server the first time), so that its children
  // can be clicked.
  async function expand(tree, name) {
    const row = rowsNamed(tree, name).first();
    if ((await row.getAttribute("aria-expanded")) !== "true") await row.locator(".zam-exp").click();
  }
  async function tab(title) {
    await page.getByRole("tab", { name: title }).click();
  }

  test("the administrator opens the form from the main form", async () => {
    await toForm(() => button("Security Settings").click());
    assert.equal(await page.title(), "Security Settings");
    assert.equal(await page.locator("#LBFORMPOLICY").textContent(), "Edit Permissions");
    assert.ok((await shape("TVUSERS")).includes("admin"));
  });

  test("a user is added through the editor with both password entries", async () => {
    await toForm(() => button("Add User").click());
    assert.equal(await page.locator("#LBFORMPOLICY").textContent(), "Edit User");
    await page.locator("#EDUSERNAME input").fill(USER);
    await page.locator("#EDPASSWORD input").fill("one");
    await page.locator("#EDVERIFY input").fill("two");
    await click("OK");
    assert.equal(await page.locator("#LBPASSWORDMISMATCH").textContent(), "The passwords do not match.");
    await page.locator("#EDPASSWORD input").fill("same-Pa55-Qz7w");
    await page.locator("#EDVERIFY input").fill("same-Pa55-Qz7w");
    await toForm(() => button("OK").click());
    const users = await shape("TVUSERS");
    assert.ok(users.includes(USER), users.join("|"));
  });

  test("a permission is granted and revoked", async () => {
    const permission = (await shape("TVPERMISSIONS"))[0];
    await clickItem("TVUSERS", USER);
    await clickItem("TVPERMISSIONS", permission);
    await click("Add Permisson");
    let users = await shape("TVUSERS");
    assert.equal(users[users.indexOf(USER) + 1], "  " + permission);
    await expand("TVUSERS", USER);
    await clickItem("TVUSERS", permission, users.filter((u) => u === "  " + permission).length - 1);
    page.once("dialog", (d) => d.accept());
    await click("Remove Permission");
    users = await shape("TVUSERS");
    assert.notEqual(users[users.indexOf(USER) + 1], "  " + permission);
  });

  test("a group is added and the user made its member", async () => {
    await tab("Groups");
    await toForm(() => button("Add Group ...").click());
    await page.locator("#EDGROUPNAME input").fill(GROUP);
    await toForm(() => button("OK").click());
    await tab("Groups");
    assert.ok((await shape("TVGROUPS")).includes(GROUP));
    await tab("Membership");
    await clickItem("TVGROUPMEMBERS", GROUP);
    await clickItem("TVUSERMEMBERS", USER);
    await click("Add User");
    const members = await shape("TVGROUPMEMBERS");
    assert.ok(members.includes("  " + USER), members.join("|"));
  });

  test("Remove User asks first: dismissed removes nothing, confirmed removes the user", async () => {
    await tab("Users");
    await clickItem("TVUSERS", USER);
    page.once("dialog", (d) => {
      // The demo's confirmation names what the removal takes.
      assert.equal(d.message(), `Remove user ${USER}, their 1 group membership?`);
      d.dismiss();
    });
    await button("Remove User").click();
    await settled(page);
    assert.ok((await shape("TVUSERS")).includes(USER));
    page.once("dialog", (d) => d.accept());
    await click("Remove User");
    assert.ok(!(await shape("TVUSERS")).includes(USER));
  });

  test("Edit User with a grant highlighted edits the grant's user; Close returns home", async () => {
    const users = await shape("TVUSERS");
    const grant = users[users.indexOf("admin") + 1];
    assert.ok(grant?.startsWith("  "), "admin holds a grant");
    await expand("TVUSERS", "admin");
    await clickItem("TVUSERS", grant.trim());
    await toForm(() => button("Edit User").click());
    assert.equal(await page.locator("#EDUSERNAME input").inputValue(), "admin");
    await toForm(() => button("Cancel").click());
    await toForm(() => button("Close").click());
    await button("Security Settings").waitFor();
  });
});
