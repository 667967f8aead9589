// The form-policy designer in chromium, through the demo's business form: the administrator
// defines a policy on the order form, a user without that policy's permission finds its
// components disabled (and the server ignores them even when the page is tampered with),
// and a grant in the security form enables them.
//
// Needs the demo's sign-in (#EDUSER, #EDPASSWORD, "Sign in"; passwords from
// --admin-password-file and --sample-password-file) and its home page ("Form Policies",
// "Business Form: Orders", "Security Settings"). Skips itself while the demo has no sign-in.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { launchBrowser, settled, startDemo } from "./harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const ADMIN_PASSWORD = "Root-Key-Pa55word";
const SAMPLE_PASSWORD = "sample-Pa55word";
const POLICY = "Edit orders";

// Why the demo cannot run this test yet, or "" when it can.
function missingSignIn() {
  const bin = path.resolve(root, process.env.ZAM_DEMO || "build/release/apps/demo");
  const help = spawnSync(bin, ["--help"], { encoding: "utf8" });
  if (help.error) throw new Error(`cannot run the demo ${bin}: ${help.error.message}`);
  return /--sample-password-file/.test(help.stdout + help.stderr)
    ? ""
    : "the demo has no sign-in yet (no --sample-password-file)";
}

describe("form policies in chromium", () => {
  let skip = "";
  let dir;
  let demo;
  let browser;

  before(async () => {
    skip = missingSignIn();
    if (skip) return;
    dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-policy-"));
    const adminFile = path.join(dir, "admin-password");
    const sampleFile = path.join(dir, "sample-password");
    writeFileSync(adminFile, ADMIN_PASSWORD + "\n", { mode: 0o600 });
    writeFileSync(sampleFile, SAMPLE_PASSWORD + "\n", { mode: 0o600 });
    demo = await startDemo(["--admin-password-file", adminFile, "--sample-password-file", sampleFile]);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    if (demo) assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  // A fresh browser context is a fresh session, signed in and on the home page.
  async function signIn(user, password) {
    const context = await browser.newContext();
    const page = await context.newPage();
    page.on("pageerror", (e) => assert.fail(`page error: ${e.message}`));
    await page.goto(demo.url);
    await page.waitForSelector("body[data-zam-ready]");
    await page.locator("#EDUSER input").fill(user);
    await page.locator("#EDPASSWORD input").fill(password);
    await page.getByRole("button", { name: "Sign in" }).click();
    await page.getByRole("button", { name: "Business Form: Orders" }).waitFor();
    return page;
  }

  // The row of the tree item whose caption is exactly `name`; the tree by its accessible
  // name, or by a CSS selector starting with "#".
  function treeItem(page, tree, name) {
    const root = tree.startsWith("#") ? page.locator(tree) : page.getByRole("tree", { name: tree });
    return root.getByRole("treeitem").filter({ has: page.getByText(name, { exact: true }) });
  }

  // Clicks the tree item whose caption is `name`, expanding its parent first if needed.
  async function clickItem(page, tree, name, parentName) {
    if (parentName) {
      const parent = treeItem(page, tree, parentName);
      if ((await parent.getAttribute("aria-expanded")) === "false")
        await parent.locator(".zam-exp").click();
    }
    await treeItem(page, tree, name).click();
    await settled(page);
  }

  test("a saved policy disables its components until the user is granted it", async (t) => {
    if (skip) return t.skip(skip);

    // The administrator designs a policy for the order form.
    const admin = await signIn("admin", ADMIN_PASSWORD);
    await admin.getByRole("button", { name: "Form Policies" }).click();
    await admin.getByRole("tree", { name: "Components" }).waitFor();
    const addPolicy = admin.getByRole("button", { name: "Add Policy" });
    assert.equal(await addPolicy.isDisabled(), true);
    await admin.locator("#EDADDPOLICY input").pressSequentially(POLICY);
    await admin.locator("#BTADDPOLICY:enabled").waitFor();
    await addPolicy.click();
    const policy = treeItem(admin, "Policies", POLICY);
    await policy.locator('span[style="background-color:blue"]').waitFor();
    await admin.getByLabel("Set policy type as enable/disable").check();
    await settled(admin);
    // A row shows its own image, or the one its tree names for all rows that have it.
    const icon = await policy.evaluate(
      (row) =>
        row.querySelector(":scope > img")?.getAttribute("src") ??
        getComputedStyle(row, "::before").backgroundImage,
    );
    assert.ok(icon.includes("/files/disable.gif"), icon);

    for (const [name, cls] of [["edCustomer", "TIWEdit"], ["btSave", "TIWButton"]]) {
      await clickItem(admin, "Components", name, cls);
      await admin.getByRole("button", { name: "Add Component" }).click();
      await settled(admin);
    }
    const added = await admin
      .getByRole("tree", { name: "Policies" })
      .locator(".zam-leaf .zam-cap")
      .allTextContents();
    assert.deepEqual(added, ["edCustomer", "btSave"]);
    await admin.getByRole("button", { name: "OK" }).click();
    // The designer closes onto the order form, which now obeys the policy: the
    // administrator does not hold the new permission either.
    await admin.locator("#EDCUSTOMER input").waitFor();
    assert.equal(await admin.locator("#EDCUSTOMER input").isDisabled(), true);

    // The clerk finds the policy's components disabled and the others as they were.
    const clerk = await signIn("clerk", SAMPLE_PASSWORD);
    assert.equal(await clerk.getByRole("button", { name: "Form Policies" }).count(), 0);
    await clerk.getByRole("button", { name: "Business Form: Orders" }).click();
    await clerk.locator("#EDCUSTOMER input").waitFor();
    assert.equal(await clerk.locator("#EDCUSTOMER input").isDisabled(), true);
    assert.equal(await clerk.getByRole("button", { name: "Save order" }).isDisabled(), true);
    assert.equal(await clerk.locator("#EDAMOUNT input").isDisabled(), false);

    // A click forced through the disabled button does not reach the handler.
    await clerk.evaluate(() => {
      const b = document.querySelector("#BTSAVE");
      b.disabled = false;
      b.click();
    });
    await settled(clerk);
    assert.equal(await clerk.locator("#LBSTATUS").textContent(), "");

    // The administrator grants the permission to the clerk in the security form.
    await admin.getByRole("button", { name: "Close" }).click();
    await admin.getByRole("button", { name: "Security Settings" }).click();
    await clickItem(admin, "#TVUSERS", "clerk");
    await clickItem(admin, "#TVPERMISSIONS", POLICY);
    await admin.getByRole("button", { name: "Add Permisson" }).click();
    await settled(admin);
    // The grant item under the clerk, once the clerk is opened (the page holds the
    // children of expanded items only).
    const clerkRow = treeItem(admin, "#TVUSERS", "clerk");
    if ((await clerkRow.getAttribute("aria-expanded")) === "false")
      await clerkRow.locator(".zam-exp").click();
    await admin
      .locator("#TVUSERS .zam-cap")
      .filter({ hasText: new RegExp(`^${POLICY}$`) })
      .waitFor({ state: "attached" });

    // The clerk's next page shows the components enabled, and they work.
    await clerk.reload();
    await clerk.waitForSelector("body[data-zam-ready]");
    assert.equal(await clerk.locator("#EDCUSTOMER input").isDisabled(), false);
    await clerk.locator("#EDCUSTOMER input").fill("ACME");
    await clerk.getByRole("button", { name: "Save order" }).click();
    await clerk.locator("#LBSTATUS", { hasText: "Saved the order of ACME." }).waitFor();
  });
});
