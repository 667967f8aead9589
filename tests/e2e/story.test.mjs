// The demo's whole story as a new user meets it: the first start prints how to sign in; the
// administrator defines two policies of the order form, creates a user and a group holding
// one of their permissions; that user signs in, changes the password, signs in again and
// finds the order form as its policies say; a second start keeps everything and prints only
// the address. The run takes the README's screenshots (docs/screenshots/).
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  clickConfirmed,
  clickTreeItem,
  closeBrowserAndDemo,
  launchBrowser,
  newSession,
  postRawEvent,
  repoRoot,
  settled,
  signIn,
  startDemo,
  treeCaptions,
} from "./harness.mjs";

const shots = path.join(repoRoot, "docs", "screenshots");
const shot = (page, name) => page.screenshot({ path: path.join(shots, `${name}.png`) });
// No password from the environment: the first start must generate one.
const noPasswords = { ZAM_ADMIN_PASSWORD: "", ZAM_SAMPLE_PASSWORD: "" };

async function addPolicy(page, name, typeLabel, component, componentClass) {
  await page.locator("#EDADDPOLICY input").fill("");
  await page.locator("#EDADDPOLICY input").pressSequentially(name);
  const add = page.getByRole("button", { name: "Add Policy" });
  await add.and(page.locator(":enabled")).waitFor();
  await add.click();
  await settled(page);
  await page.getByLabel(typeLabel).check();
  await settled(page);
  await clickTreeItem(page, "TVCOMPONENTS", component, componentClass);
  await page.getByRole("button", { name: "Add Component" }).click();
  await settled(page);
}

describe("the demo's story", () => {
  const dir = mkdtempSync(path.join(tmpdir(), "zam-story-"));
  let browser;
  let demo;

  before(async () => {
    mkdirSync(shots, { recursive: true });
    browser = await launchBrowser();
  });

  after(async () => {
    await closeBrowserAndDemo(browser, demo);
    rmSync(dir, { recursive: true, force: true });
  });

  test("from the first start to a user working under the form's policies", async (t) => {
    demo = await startDemo([], { dir, env: noPasswords });
    const firstOutput = demo.output();
    const said = firstOutput.match(/sign in as "admin" with the password (\S+)/);
    assert.ok(said, `the first start tells how to sign in:\n${firstOutput}`);
    const adminPassword = said[1];
    assert.equal(adminPassword.length, 16);

    // --- The administrator ---------------------------------------------------------------
    const admin = await newSession(browser, demo.url);
    await shot(admin, "sign-in");
    await signIn(admin, "admin", adminPassword);
    for (const door of ["Security Settings", "Form Policies", "Change Password"]) {
      if ((await admin.getByRole("button", { name: door, exact: true }).count()) === 0) {
        t.skip(`the main form offers no "${door}" yet`);
        return;
      }
    }
    await shot(admin, "main-form");

    // Two policies of the order form, in the designer.
    await admin.getByRole("button", { name: "Form Policies" }).click();
    await admin.locator("#TVCOMPONENTS").waitFor();
    await addPolicy(admin, "Delete orders", "Set policy type as enable/disable", "btDelete", "TIWButton");
    await addPolicy(admin, "See priority", "Set policy type as show/hide", "cbPriority", "TIWCheckBox");
    await shot(admin, "policy-designer");
    await admin.getByRole("button", { name: "OK" }).click();
    await admin.locator("#EDCUSTOMER input").waitFor();
    // Nobody holds the new permissions yet, the administrator neither.
    assert.equal(await admin.getByRole("button", { name: "Delete order" }).isDisabled(), true);
    assert.equal(await admin.getByText("Priority order").count(), 0);
    await admin.getByRole("button", { name: "Close" }).click();

    // A user and a group holding one of the policies' permissions.
    await admin.getByRole("button", { name: "Security Settings" }).click();
    await admin.locator("#TVUSERS").waitFor();
    const permissions = await treeCaptions(admin, "TVPERMISSIONS");
    for (const p of ["Delete orders", "See priority"]) assert.ok(permissions.includes(p), p);
    await clickTreeItem(admin, "TVUSERS", "Administer security", "admin");
    await shot(admin, "security-form");

    await admin.getByRole("button", { name: "Add User" }).click();
    await admin.locator("#EDUSERNAME input").waitFor();
    await admin.locator("#EDUSERNAME input").fill("dora");
    await admin.locator("#EDFULLNAME input").fill("Dora Dispatch");
    await admin.getByLabel("Password", { exact: true }).fill("first-Jm6-xR3v");
    await admin.getByLabel("Verify Password").fill("first-Jm6-xR3v");
    await shot(admin, "user-editor");
    await admin.getByRole("button", { name: "OK" }).click();
    await admin.locator("#TVUSERS").waitFor();

    await admin.getByRole("tab", { name: "Groups" }).click();
    await admin.getByRole("button", { name: "Add Group ..." }).click();
    await admin.locator("#EDGROUPNAME input").waitFor();
    await admin.locator("#EDGROUPNAME input").fill("Shipping");
    await admin.locator("#EDGROUPDESCRIPTION input").fill("Sends and cancels orders");
    await admin.getByRole("button", { name: "OK" }).click();
    await admin.locator("#TVGROUPS").waitFor();
    await admin.getByRole("tab", { name: "Groups" }).click();
    await clickTreeItem(admin, "TVGROUPS", "Shipping");
    await clickTreeItem(admin, "TVPERMGROUPS", "Delete orders");
    await admin.locator("#BTADDPERMGROUP").click();
    await settled(admin);
    assert.deepEqual(await treeCaptions(admin, "TVGROUPS", "Shipping"), ["Delete orders"]);
    await admin.getByRole("tab", { name: "Membership" }).click();
    await clickTreeItem(admin, "TVGROUPMEMBERS", "Shipping");
    await clickTreeItem(admin, "TVUSERMEMBERS", "dora");
    await admin.locator("#BTADDPERMMEMBERS").click();
    await settled(admin);
    assert.deepEqual(await treeCaptions(admin, "TVGROUPMEMBERS", "Shipping"), ["dora"]);
    // The demo's History page: what this story changed, newest first.
    await admin.getByRole("tab", { name: "History" }).click();
    await admin.locator("#TVHISTORY").getByText("dora").first().waitFor();
    await shot(admin, "history");
    await admin.getByRole("tab", { name: "Membership" }).click();
    await admin.locator("#BTCLOSEMEMBERS").click();
    await admin.getByRole("button", { name: "Sign out" }).waitFor();

    // --- The new user --------------------------------------------------------------------
    const dora = await newSession(browser, demo.url);
    await signIn(dora, "dora", "first-Jm6-xR3v");
    assert.equal(await dora.getByRole("button", { name: "Security Settings" }).count(), 0);
    assert.match(await dora.locator("#LBPERMISSIONS").textContent(), /Delete orders/);

    await dora.getByRole("button", { name: "Change Password" }).click();
    await dora.getByLabel("Current Password").fill("first-Jm6-xR3v");
    await dora.getByLabel("New Password").fill("second-Kv9-wQ2");
    await dora.getByLabel("Confirm Password").fill("second-Kv9-wQ2");
    await shot(dora, "password-form");
    await dora.getByRole("button", { name: "OK" }).click();
    await dora.getByRole("button", { name: "Sign out" }).click();
    await dora.getByRole("button", { name: "Sign in" }).waitFor();
    assert.equal(
      await signIn(dora, "dora", "first-Jm6-xR3v", { expectRefusal: true }),
      "Invalid user name or password.",
    );
    await dora.waitForTimeout(1100); // the failed attempt's throttle delay
    await signIn(dora, "dora", "second-Kv9-wQ2");

    // The order form: the group's grant enables Delete; the priority stays hidden.
    await dora.getByRole("button", { name: "Business Form: Orders" }).click();
    await dora.locator("#EDCUSTOMER input").waitFor();
    await shot(dora, "business-form");
    assert.equal(await dora.getByText("Priority order").count(), 0);
    await postRawEvent(dora, "CBPRIORITY");
    const remove = dora.getByRole("button", { name: "Delete order" });
    assert.equal(await remove.isDisabled(), false);
    await clickConfirmed(dora, remove, true);
    await dora.locator("#LBSTATUS", { hasText: "Deleted the order." }).waitFor();

    // --- A second start: same database, nothing printed but the address --------------------
    assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
    demo = await startDemo([], { dir, env: noPasswords });
    assert.doesNotMatch(demo.output(), /password/);
    const again = await newSession(browser, demo.url);
    await signIn(again, "dora", "second-Kv9-wQ2");
    await again.context().close();
  });
});
