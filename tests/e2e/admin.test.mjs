// The security form's aids for administrators in chromium, through the demo (which turns
// them all on): who holds what and why, a status line after every command that screen
// readers announce, confirmation boxes naming what a removal takes, and the History page.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { adminPasswordFile, launchBrowser, newSession, settled, signIn, startDemo } from "./harness.mjs";

const PASSWORD = "Root-Key-Pa55word";
const SAMPLE_PASSWORD = "sample-Qz7w-Pa55";

describe("administrator's aids in chromium", () => {
  let dir;
  let demo;
  let browser;
  let page;

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-admin-"));
    const file = adminPasswordFile(dir, PASSWORD);
    demo = await startDemo(["--admin-password-file", file], {
      env: { ZAM_SAMPLE_PASSWORD: SAMPLE_PASSWORD },
    });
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
  });

  after(async () => {
    await browser?.close();
    if (demo) assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  const button = (name) => page.getByRole("button", { name, exact: true }).locator("visible=true");
  async function click(name) {
    await button(name).click();
    await settled(page);
  }
  const row = (tree, name) =>
    page
      .locator(`#${tree} [role=treeitem]`)
      .filter({ has: page.locator(".zam-cap", { hasText: new RegExp(`^${name}$`) }) })
      .first();
  async function clickItem(tree, name) {
    await row(tree, name).locator(".zam-cap").click();
    await settled(page);
  }
  const captions = (tree) =>
    page.locator(`#${tree} .zam-cap`).evaluateAll((cs) => cs.map((c) => c.textContent));
  const text = (id) => page.locator(`#${id}`).textContent();
  async function tab(title) {
    await page.getByRole("tab", { name: title }).click();
    await settled(page);
  }
  // The confirm box's text; the box is dismissed, so nothing is removed.
  async function confirmText(name) {
    const asked = new Promise((resolve) =>
      page.once("dialog", async (d) => {
        const message = d.message();
        await d.dismiss();
        resolve(message);
      }),
    );
    await button(name).click();
    const message = await asked;
    await settled(page);
    return message;
  }

  test("the highlighted user's permissions and the highlighted permission's holders, with why", async () => {
    await clickItem("TVUSERS", "clerk");
    assert.equal(await text("LBUSERACCESS"), "clerk holds 1 permission:");
    assert.deepEqual(await captions("TVUSERACCESS"), ["Approve orders (through Sales)"]);
    await clickItem("TVPERMISSIONS", "Approve orders");
    assert.equal(await text("LBPERMISSIONHOLDERS"), "1 user holds Approve orders:");
    assert.deepEqual(await captions("TVPERMISSIONHOLDERS"), ["clerk (through Sales)"]);
  });

  test("a command says what it did in a live region; a refused one says why", async () => {
    const status = page.locator("#LBSTATUS");
    assert.equal(await status.getAttribute("role"), "status");
    assert.equal(await status.getAttribute("aria-live"), "polite");
    await click("Add Permisson");
    assert.equal(await status.textContent(), "Granted Approve orders to clerk.");
    // The new grant is marked and in view.
    const marked = page.locator("#TVUSERS .zam-changed");
    assert.equal(await marked.textContent(), "Approve orders");
    const inView = await marked.evaluate((el) => {
      const r = el.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight;
    });
    assert.ok(inView, "the new grant is scrolled into view");
    assert.deepEqual(await captions("TVPERMISSIONHOLDERS"), ["clerk (direct and through Sales)"]);
    await click("Add Permisson");
    assert.equal(await status.textContent(), "clerk already holds Approve orders.");
  });

  test("confirmation boxes name what the removal takes", async () => {
    await clickItem("TVUSERS", "clerk");
    assert.equal(
      await confirmText("Remove User"),
      "Remove user clerk, their 1 grant and 1 group membership?",
    );
    await tab("Membership");
    const sales = row("TVGROUPMEMBERS", "Sales");
    if ((await sales.getAttribute("aria-expanded")) === "false") {
      await sales.locator(".zam-exp").click();
      await settled(page);
    }
    await clickItem("TVGROUPMEMBERS", "clerk");
    assert.equal(
      await confirmText("Remove User"),
      "Remove clerk from group Sales? Only the membership goes: the user and their own grants stay.",
    );
    await tab("Users");
    assert.ok((await captions("TVUSERS")).includes("clerk"), "nothing was removed");
  });

  test("the History page lists the changes newest first, filters them and leads to their items", async () => {
    await tab("History");
    // The page fills when its tab is shown: its rows come with the answer to that.
    await page.waitForSelector("#TVHISTORY .zam-cap");
    const first = (await captions("TVHISTORY"))[0];
    assert.match(first, /admin granted Approve orders to clerk$/);
    assert.ok(!(await captions("TVHISTORY")).some((c) => /Pa55|argon/.test(c)), "no password");
    await page.getByRole("radio", { name: "Group", exact: true }).check();
    await page.locator("#EDHISTORYNAME input").fill("Sales");
    await click("Show");
    const entries = await captions("TVHISTORY");
    assert.ok(entries.every((c) => /Sales/.test(c)), entries.join("|"));
    assert.ok(entries.some((c) => /added clerk to group Sales$/.test(c)), entries.join("|"));
    assert.match(await text("LBHISTORYCOUNT"), /naming Sales, newest first\.$/);
    await clickItem("TVHISTORY", ".*added group Sales");
    assert.equal(
      await page.getByRole("tab", { name: "Groups" }).getAttribute("aria-selected"),
      "true",
    );
    assert.equal(await row("TVGROUPS", "Sales").locator(".zam-cap").textContent(), "Sales");
    assert.equal(
      await row("TVGROUPS", "Sales").locator(".zam-cap span").getAttribute("style"),
      "background-color:blue",
    );
  });

  test("a disabled user is greyed and says so; a locked sign-in is marked and Unlock lifts it", async () => {
    await tab("Users");
    await clickItem("TVUSERS", "clerk");
    await Promise.all([page.waitForEvent("load"), button("Edit User").click()]);
    await page.waitForSelector("body[data-zam-ready]");
    await page.getByRole("checkbox", { name: "Enabled" }).uncheck();
    await Promise.all([page.waitForEvent("load"), button("OK").click()]);
    await page.waitForSelector("body[data-zam-ready]");
    const clerk = row("TVUSERS", "clerk \\(disabled\\)");
    assert.equal(await clerk.locator(".zam-cap").textContent(), "clerk (disabled)");
    // Greyed (once the highlight has moved on): the row's text colour is grey.
    await clickItem("TVUSERS", "admin");
    assert.equal(
      await clerk.locator(".zam-cap").evaluate((el) => getComputedStyle(el).color),
      "rgb(89, 89, 89)",
    );

    // Someone fails to sign in as auditor until the sign-in is held back for a while; a
    // refusal while it is held does not count, so each attempt waits for its turn.
    const other = await newSession(browser, demo.url);
    let failures = 0;
    while (failures < 3) {
      const said = await signIn(other, "auditor", "not the password", { expectRefusal: true });
      if (/Try again/.test(said)) await other.waitForTimeout(500);
      else failures++;
    }
    await other.context().close();
    // The next answer carries the mark.
    await clickItem("TVUSERS", "auditor");
    assert.ok((await captions("TVUSERS")).includes("auditor (sign-in locked)"));
    const status = page.locator("#LBSTATUS");
    assert.equal(await button("Unlock").isEnabled(), true);
    await click("Unlock");
    assert.equal(await status.textContent(), "Unlocked sign-in for auditor.");
    assert.ok((await captions("TVUSERS")).includes("auditor"));
    assert.equal(await button("Unlock").isEnabled(), false);
  });

  test("the highlighted user's sessions are counted and Sign out everywhere ends them", async () => {
    const other = await newSession(browser, demo.url);
    await signIn(other, "auditor", SAMPLE_PASSWORD);
    await clickItem("TVUSERS", "admin");
    await clickItem("TVUSERS", "auditor");
    assert.equal(await text("LBSESSIONS"), "auditor is signed in on 1 session.");
    page.once("dialog", (d) => d.accept());
    await click("Sign out everywhere");
    assert.equal(await text("LBSTATUS"), "Signed auditor out of 1 session.");
    assert.equal(await text("LBSESSIONS"), "auditor is not signed in anywhere.");
    // The other browser is signed out at its next request.
    await other.reload();
    await other.getByRole("button", { name: "Sign in" }).waitFor();
    await other.context().close();
  });
});
