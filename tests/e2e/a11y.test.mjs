// Every form of the demo's story, in every state it shows, checked by axe-core at a desktop
// and at a phone window: no critical and no serious violation (WCAG 2.2 A and AA and the
// engine's best practices), one main landmark, one level-one heading, a page title and
// nothing outside the landmarks on every page; at phone width nothing that takes a tap is
// smaller than 24 by 24 pixels.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  clickTreeItem,
  closeBrowserAndDemo,
  launchBrowser,
  repoRoot,
  settled,
  startDemo,
} from "./harness.mjs";

const ADMIN_PASSWORD = "Axe-Key-Qz7w-19";
// Evaluated by the browser's debugging protocol, past the page's Content-Security-Policy,
// which is left as it is.
const axeSource = readFileSync(
  path.join(repoRoot, "node_modules", "axe-core", "axe.min.js"),
  "utf8",
);
// Rules of the moderate kind that the forms keep to as well.
const required = ["landmark-one-main", "page-has-heading-one", "region", "document-title"];

// Runs axe over the page as it stands; resolves to the violations that count, described.
async function violations(page) {
  if (!(await page.evaluate(() => !!window.axe))) await page.evaluate(axeSource);
  const result = await page.evaluate(() =>
    window.axe.run(document, {
      runOnly: {
        type: "tag",
        values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa", "best-practice"],
      },
      resultTypes: ["violations"],
    }),
  );
  return result.violations
    .filter((v) => v.impact === "critical" || v.impact === "serious" || required.includes(v.id))
    .map(
      (v) =>
        `${v.impact} ${v.id}: ${v.help}\n` +
        v.nodes.map((n) => `    ${n.target.join(" ")}: ${n.failureSummary}`).join("\n"),
    );
}

// What takes a tap but is smaller than 24 by 24 pixels: buttons, entries, check boxes and
// radio buttons, tabs and tree rows, as laid out now.
async function smallTargets(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("button, input:not([type=hidden]), .zam-tab, .zam-tree .zam-item")]
      .map((e) => [e, e.getBoundingClientRect()])
      .filter(([e, r]) => e.getClientRects().length > 0 && (r.width < 24 || r.height < 24))
      .map(([e, r]) => `${e.id || e.textContent.trim() || e.tagName}: ${r.width}x${r.height}`),
  );
}

// A click that makes another form active: the page loads anew.
async function toForm(page, action) {
  await Promise.all([page.waitForEvent("load"), action()]);
  await page.waitForSelector("body[data-zam-ready]");
}

const viewports = [
  { name: "desktop", width: 1280, height: 800 },
  { name: "phone", width: 390, height: 844 },
];

describe("accessibility of the demo's forms", () => {
  let demo;
  let browser;

  before(async () => {
    demo = await startDemo([], { env: { ZAM_ADMIN_PASSWORD: ADMIN_PASSWORD } });
    browser = await launchBrowser();
  });

  after(async () => {
    await closeBrowserAndDemo(browser, demo);
  });

  for (const viewport of viewports) {
    test(`every form and state at ${viewport.width}x${viewport.height}`, async () => {
      const context = await browser.newContext({
        viewport: { width: viewport.width, height: viewport.height },
      });
      const page = await context.newPage();
      page.on("pageerror", (e) => assert.fail(`page error: ${e.message}`));
      const found = [];
      const check = async (state) => {
        await settled(page);
        for (const v of await violations(page)) found.push(`[${state}] ${v}`);
        if (viewport.width < 600)
          for (const small of await smallTargets(page)) found.push(`[${state}] small target ${small}`);
      };
      const button = (name) => page.getByRole("button", { name, exact: true }).locator("visible=true");
      const click = async (name) => {
        await button(name).click();
        await settled(page);
      };

      await page.goto(demo.url);
      await page.waitForSelector("body[data-zam-ready]");
      await check("sign-in");
      await page.locator("#EDUSER input").fill("admin");
      await page.locator("#EDPASSWORD input").fill("not-the-password");
      await click("Sign in");
      await page.locator("#LBMESSAGE", { hasText: "Invalid" }).waitFor();
      // The refusal is a live region and describes the entry to type again.
      assert.equal(await page.locator("#LBMESSAGE").getAttribute("aria-live"), "polite");
      assert.equal(await page.locator("#EDPASSWORD_in").getAttribute("aria-describedby"), "LBMESSAGE");
      await check("sign-in refused");
      await page.waitForTimeout(1100); // the failed attempt's throttle delay
      await page.locator("#EDPASSWORD input").fill(ADMIN_PASSWORD);
      await toForm(page, () => button("Sign in").click());
      await check("home");

      // The administration form, each page with highlights, a find box in use.
      await toForm(page, () => button("Security Settings").click());
      await check("security form");
      await clickTreeItem(page, "TVUSERS", "Administer security", "admin");
      await clickTreeItem(page, "TVPERMISSIONS", "View reports");
      await check("security form, users highlighted");
      await page.locator("#FDUSERSFIND input").pressSequentially("cl");
      await page.locator("#FDUSERSFOUND", { hasText: "of" }).waitFor();
      await check("security form, users found");
      await page.locator("#FDUSERSFIND input").press("Escape");
      await settled(page);
      await page.getByRole("tab", { name: "Groups" }).click();
      await clickTreeItem(page, "TVGROUPS", "Administrators");
      await check("security form, groups");
      await page.getByRole("tab", { name: "Membership" }).click();
      await clickTreeItem(page, "TVGROUPMEMBERS", "Administrators");
      await clickTreeItem(page, "TVUSERMEMBERS", "clerk");
      await check("security form, membership");

      // The user editor: new, refused, and an existing user.
      await page.getByRole("tab", { name: "Users" }).click();
      await toForm(page, () => button("Add User").click());
      await check("user editor, new");
      await page.locator("#EDUSERNAME input").fill("axe");
      await page.getByLabel("Password", { exact: true }).fill("one-Pass-77x");
      await page.getByLabel("Verify Password").fill("other-Pass-77x");
      await click("OK");
      await page.locator("#LBPASSWORDMISMATCH").waitFor();
      await check("user editor, passwords differ");
      await toForm(page, () => button("Cancel").click());
      await toForm(page, () => button("Edit User").click());
      await check("user editor, existing user");
      await toForm(page, () => button("Cancel").click());
      // A disabled user is marked in the tree, in words and a grey that reads.
      await clickTreeItem(page, "TVUSERS", "auditor");
      await toForm(page, () => button("Edit User").click());
      await page.getByLabel("Enabled").uncheck();
      await toForm(page, () => button("OK").click());
      const marked = page.locator("#TVUSERS .zam-item", { hasText: "auditor (disabled)" }).first();
      await marked.waitFor();
      await check("security form, a disabled user");
      // Enabled again, for the next size's run.
      await marked.click();
      await settled(page);
      await toForm(page, () => button("Edit User").click());
      await page.getByLabel("Enabled").check();
      await toForm(page, () => button("OK").click());

      // The group editor.
      await page.getByRole("tab", { name: "Groups" }).click();
      await toForm(page, () => button("Edit Group ...").click());
      await check("group editor");
      await toForm(page, () => button("Cancel").click());
      await toForm(page, () => button("Close").click());

      // The password form, and its refusal.
      await toForm(page, () => button("Change Password").click());
      await check("password form");
      await page.getByLabel("Current Password").fill("wrong");
      await page.getByLabel("New Password").fill("new-Pass-Word-9");
      await page.getByLabel("Confirm Password").fill("new-Pass-Word-8");
      await click("OK");
      await page.locator("#LBMESSAGE").waitFor();
      await check("password form, refused");
      await toForm(page, () => button("Cancel").click());

      // The policy designer: a policy chosen, a duplicate name refused.
      await toForm(page, () => button("Form Policies").click());
      await check("policy designer");
      await clickTreeItem(page, "TVCOMPONENTS", "btSave", "TIWButton");
      await page.locator("#EDADDPOLICY input").pressSequentially("Axe policy");
      await button("Add Policy").and(page.locator(":enabled")).waitFor();
      await click("Add Policy");
      await check("policy designer, new policy");
      await click("Add Policy");
      await page.locator("#LBWARNING", { hasText: "already exists" }).waitFor();
      await check("policy designer, duplicate name");
      await toForm(page, () => button("Cancel").click());
      await check("order form");

      await context.close();
      assert.deepEqual(found, [], found.join("\n"));
    });
  }
});
