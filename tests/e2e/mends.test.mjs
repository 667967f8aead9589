// The security form's highlights and guard in chromium, through the demo, as an
// administrator works with them:
//
// - a highlight follows its item when another page's command rebuilds the trees (a user
//   removed on the Membership page moves the rows under it up), so that the row shown
//   highlighted is the one the commands act on; a highlight whose item went with the
//   removal is dropped, and the commands that need one are off;
// - the demo keeps "Administer security" with somebody: taking the administrator's last
//   hold of it is refused with the form's error banner and changes nothing.
//
// Each test runs on a demo of its own (a fresh database), signed in as admin.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { adminPasswordFile, launchBrowser, settled, startDemo } from "./harness.mjs";

const PASSWORD = "Root-Key-Pa55word";
const GUARDED = "Administer security";
const REFUSAL = `This would leave nobody with the permission "${GUARDED}".`;

// Starts a demo on a fresh database, signs in as admin and opens "Security Settings";
// resolves to the helpers the tests use, and `close` for the end.
async function openSecurityForm() {
  const dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-mends-"));
  const file = adminPasswordFile(dir, PASSWORD);
  let demo;
  let browser;
  const close = async () => {
    await browser?.close();
    try {
      if (demo) assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  };
  try {
    demo = await startDemo(["--admin-password-file", file]);
    browser = await launchBrowser();
    const page = await (await browser.newContext()).newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));

    // A form change answers with a reload; wait for the new page.
    const toForm = async (action) => {
      await Promise.all([page.waitForEvent("load"), action()]);
      await page.waitForSelector("body[data-zam-ready]");
    };
    const button = (name) =>
      page.getByRole("button", { name, exact: true }).locator("visible=true");
    const click = async (name) => {
      await button(name).click();
      await settled(page);
    };
    // Clicks a button that asks first, accepting; resolves to the question.
    const clickAccepted = async (name) => {
      const question = new Promise((resolve) =>
        page.once("dialog", async (d) => {
          const text = d.message();
          await d.accept();
          resolve(text);
        }),
      );
      await button(name).click();
      const text = await question;
      await settled(page);
      return text;
    };
    const tab = async (title) => {
      await page.getByRole("tab", { name: title }).click();
      await settled(page);
    };
    const escaped = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    const captionIs = (name) => page.locator(".zam-cap", { hasText: new RegExp(`^${escaped(name)}$`) });
    // The top-level row captioned `name`, or with `parent` the row of that child of the
    // top-level item captioned `parent`.
    const row = (tree, name, parent) => {
      if (!parent)
        return page
          .locator(`#${tree} > ul > li > [role=treeitem]`)
          .filter({ has: captionIs(name) })
          .first();
      return page
        .locator(`#${tree} > ul > li`)
        .filter({ has: page.locator(":scope > [role=treeitem]").filter({ has: captionIs(parent) }) })
        .locator(":scope > ul > li > [role=treeitem]")
        .filter({ has: captionIs(name) })
        .first();
    };
    // Opens a branch (its children come from the server the first time).
    const expand = async (tree, name) => {
      const r = row(tree, name);
      if ((await r.getAttribute("aria-expanded")) === "false") {
        await r.locator(".zam-exp").click();
        await settled(page);
      }
      await page
        .locator(`#${tree} > ul > li`)
        .filter({ has: page.locator(":scope > [role=treeitem]").filter({ has: captionIs(name) }) })
        .locator(":scope > ul")
        .first()
        .waitFor();
    };
    const highlight = async (tree, name, parent) => {
      if (parent) await expand(tree, parent);
      await row(tree, name, parent).locator(".zam-cap").click();
      await settled(page);
    };
    // The captions of a tree's top-level items, or of the children of `parent`.
    const captions = async (tree, parent) => {
      if (parent) {
        if ((await row(tree, parent).count()) === 0) return [];
        if ((await row(tree, parent).getAttribute("aria-expanded")) === null) return [];
        await expand(tree, parent);
      }
      return page.locator(`#${tree}`).evaluate((el, parentName) => {
        let list = el.querySelector(":scope > ul");
        if (parentName) {
          const li = [...list.querySelectorAll(":scope > li")].find(
            (l) => l.querySelector(":scope > [role=treeitem] > .zam-cap")?.textContent === parentName,
          );
          list = li?.querySelector(":scope > ul");
        }
        if (!list) return [];
        return [...list.querySelectorAll(":scope > li > [role=treeitem] > .zam-cap")].map(
          (c) => c.textContent,
        );
      }, parent ?? null);
    };
    // The highlighted rows of a tree, each as "name" or "parent / name", with their look.
    const highlighted = (tree) =>
      page.locator(`#${tree}`).evaluate((el) =>
        [...el.querySelectorAll(".zam-sel")].map((r) => {
          const cap = r.querySelector(".zam-cap");
          const parent = r.closest("ul[role=group]")?.closest("li")?.querySelector(
            ":scope > [role=treeitem] > .zam-cap",
          );
          const mark = cap.querySelector("span");
          return {
            name: (parent ? parent.textContent + " / " : "") + cap.textContent,
            color: getComputedStyle(cap).color,
            background: mark ? getComputedStyle(mark).backgroundColor : "",
          };
        }),
      );
    // The captions of a tree's rows on the page that carry the highlighted look.
    const marked = (tree) =>
      page.locator(`#${tree}`).evaluate((el) =>
        [...el.querySelectorAll(".zam-cap")]
          .filter((c) => getComputedStyle(c).color === "rgb(255, 255, 255)" || c.querySelector("span"))
          .map((c) => c.textContent),
      );
    const banner = page.locator("#zam-error");

    await page.goto(demo.url);
    await page.waitForSelector("body[data-zam-ready]");
    await page.locator("#EDUSER input").fill("admin");
    await page.locator("#EDPASSWORD input").fill(PASSWORD);
    await toForm(() => page.getByRole("button", { name: "Sign in" }).click());
    await toForm(() => button("Security Settings").click());
    assert.equal(await page.title(), "Security Settings");
    return {
      page, errors, toForm, button, click, clickAccepted, tab, row, expand, highlight,
      captions, highlighted, marked, banner, close,
    };
  } catch (e) {
    await close();
    throw e;
  }
}

const WHITE = "rgb(255, 255, 255)";
const BLUE = "rgb(0, 0, 255)";

test("a highlight follows its item when the Membership page removes a user above it", async () => {
  const f = await openSecurityForm();
  try {
    const { page } = f;
    for (const name of ["u1", "u2", "u3", "u4"]) {
      await f.toForm(() => f.button("Add User").click());
      assert.equal(await page.locator("#LBFORMPOLICY").textContent(), "Edit User");
      await page.locator("#EDUSERNAME input").fill(name);
      await page.locator("#EDPASSWORD input").fill(`${name}-Pa55word-Qz7`);
      await page.locator("#EDVERIFY input").fill(`${name}-Pa55word-Qz7`);
      await f.toForm(() => f.button("OK").click());
    }
    await f.tab("Users");
    const users = await f.captions("TVUSERS");
    for (const name of ["u1", "u2", "u3", "u4"]) assert.ok(users.includes(name), users.join("|"));

    // u3 is granted "View reports" (a permission nobody holds directly).
    const permission = "View reports";
    await f.highlight("TVUSERS", "u3");
    await f.highlight("TVPERMISSIONS", permission);
    await f.click("Add Permisson");
    assert.deepEqual(await f.captions("TVUSERS", "u3"), [permission]);

    // The grant highlighted under u3.
    await f.highlight("TVUSERS", permission, "u3");
    assert.deepEqual(await f.highlighted("TVUSERS"), [
      { name: `u3 / ${permission}`, color: WHITE, background: BLUE },
    ]);

    // u1 removed on the Membership page (the Users tree on the right, "Remove").
    await f.tab("Membership");
    await f.highlight("TVUSERMEMBERS", "u1");
    assert.equal(
      await f.clickAccepted("Remove"),
      // The demo names what the removal takes.
      "Remove user u1? They have no grants and no group memberships.",
    );
    assert.equal(await f.banner.isVisible(), false, await f.banner.textContent());
    assert.ok(!(await f.captions("TVUSERMEMBERS")).includes("u1"));

    // Back on the Users page the same grant is the one highlighted, and Edit User edits u3.
    await f.tab("Users");
    assert.ok(!(await f.captions("TVUSERS")).includes("u1"));
    assert.deepEqual(await f.highlighted("TVUSERS"), [
      { name: `u3 / ${permission}`, color: WHITE, background: BLUE },
    ]);
    assert.deepEqual(await f.marked("TVUSERS"), [permission]);
    assert.equal(await f.button("Edit User").isEnabled(), true);
    assert.equal(await f.button("Remove Permission").isEnabled(), true);
    await f.toForm(() => f.button("Edit User").click());
    assert.equal(await page.locator("#LBFORMPOLICY").textContent(), "Edit User");
    assert.equal(await page.locator("#EDUSERNAME input").inputValue(), "u3");
    await f.toForm(() => f.button("Cancel").click());
    await f.tab("Users");

    // A highlighted user removed on the Membership page: its highlight goes with it, and
    // nothing on the Users page acts on it any more.
    await f.highlight("TVUSERS", "u2");
    assert.deepEqual(await f.highlighted("TVUSERS"), [{ name: "u2", color: WHITE, background: BLUE }]);
    await f.tab("Membership");
    await f.highlight("TVUSERMEMBERS", "u2");
    await f.clickAccepted("Remove");
    assert.equal(await f.banner.isVisible(), false, await f.banner.textContent());
    await f.tab("Users");
    const left = await f.captions("TVUSERS");
    assert.ok(!left.includes("u2") && left.includes("u3") && left.includes("u4"), left.join("|"));
    assert.deepEqual(await f.highlighted("TVUSERS"), []);
    await f.expand("TVUSERS", "u3");
    assert.deepEqual(await f.marked("TVUSERS"), []);
    assert.equal(await f.button("Edit User").isEnabled(), false);
    assert.equal(await f.button("Remove User").isEnabled(), false);
    assert.equal(await f.button("Remove Permission").isEnabled(), false);
    assert.deepEqual(f.errors, []);
  } finally {
    await f.close();
  }
});

test("the administrator's last hold of the guarded permission is kept", async () => {
  const f = await openSecurityForm();
  try {
    const { page } = f;
    // Takes `action` (which the form must refuse) with no error shown before it.
    const refused = async (action) => {
      assert.equal(await f.banner.isVisible(), false, "an earlier error still shows");
      await action();
      await f.banner.waitFor({ state: "visible" });
      assert.equal(await f.banner.textContent(), REFUSAL);
    };
    const reload = async () => {
      await page.reload();
      await page.waitForSelector("body[data-zam-ready]");
      assert.equal(await page.title(), "Security Settings");
    };
    // admin holds it twice: granted directly and through the Administrators group.
    await f.tab("Users");
    assert.ok((await f.captions("TVUSERS", "admin")).includes(GUARDED));
    await f.tab("Membership");
    assert.ok((await f.captions("TVGROUPMEMBERS", "Administrators")).includes("admin"));
    await f.tab("Groups");
    assert.ok((await f.captions("TVGROUPS", "Administrators")).includes(GUARDED));

    // Leaving the group is allowed: the direct grant still gives it.
    await f.tab("Membership");
    await f.highlight("TVGROUPMEMBERS", "admin", "Administrators");
    await f.clickAccepted("Remove User");
    assert.equal(await f.banner.isVisible(), false, await f.banner.textContent());
    assert.ok(!(await f.captions("TVGROUPMEMBERS", "Administrators")).includes("admin"));

    // Revoking the direct grant now would take the last hold: refused, the grant stays.
    await f.tab("Users");
    await f.highlight("TVUSERS", GUARDED, "admin");
    await refused(() => f.clickAccepted("Remove Permission"));
    assert.ok((await f.captions("TVUSERS", "admin")).includes(GUARDED));
    // So is removing admin altogether, on the Membership page.
    await f.tab("Membership");
    await f.highlight("TVUSERMEMBERS", "admin");
    await refused(() => f.clickAccepted("Remove"));
    assert.ok((await f.captions("TVUSERMEMBERS")).includes("admin"));

    // The stored state says the same after a reload.
    await reload();
    await f.tab("Users");
    assert.ok((await f.captions("TVUSERS", "admin")).includes(GUARDED));
    await f.tab("Membership");
    assert.ok((await f.captions("TVUSERMEMBERS")).includes("admin"));

    // The other way round: admin back in Administrators, the direct grant may go; then
    // leaving the group, or the group losing the permission, is refused.
    await f.highlight("TVGROUPMEMBERS", "Administrators");
    await f.highlight("TVUSERMEMBERS", "admin");
    await f.click("Add User");
    assert.ok((await f.captions("TVGROUPMEMBERS", "Administrators")).includes("admin"));
    await f.tab("Users");
    await f.highlight("TVUSERS", GUARDED, "admin");
    await f.clickAccepted("Remove Permission");
    assert.equal(await f.banner.isVisible(), false, await f.banner.textContent());
    assert.ok(!(await f.captions("TVUSERS", "admin")).includes(GUARDED));
    await f.tab("Membership");
    await f.highlight("TVGROUPMEMBERS", "admin", "Administrators");
    await refused(() => f.clickAccepted("Remove User"));
    assert.ok((await f.captions("TVGROUPMEMBERS", "Administrators")).includes("admin"));
    await f.tab("Groups");
    await f.highlight("TVGROUPS", GUARDED, "Administrators");
    await refused(() => f.clickAccepted("Remove Permission"));
    assert.ok((await f.captions("TVGROUPS", "Administrators")).includes(GUARDED));

    await reload();
    await f.tab("Membership");
    assert.ok((await f.captions("TVGROUPMEMBERS", "Administrators")).includes("admin"));
    await f.tab("Groups");
    assert.ok((await f.captions("TVGROUPS", "Administrators")).includes(GUARDED));
    assert.deepEqual(f.errors, []);
  } finally {
    await f.close();
  }
});
