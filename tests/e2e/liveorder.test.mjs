// The demo's order form follows its user's rights live, in chromium: the administrator ties
// the order form's "Save order" to "Approve orders" (which clerk holds through Sales), then,
// in Security Settings of a browser context of their own, revokes it from Sales and grants
// it back; clerk's open order form shows the button disabled, then enabled, without a click.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  clickConfirmed,
  clickTreeItem,
  closeBrowserAndDemo,
  launchBrowser,
  newSession,
  settled,
  signIn,
  startDemo,
} from "./harness.mjs";

const ADMIN_PASSWORD = "Root-Key-Pa55word";
const SAMPLE_PASSWORD = "Sample-Key-Pa55word";
const PERMISSION = "Approve orders";

describe("the live order form in chromium", () => {
  let demo;
  let browser;
  let admin;
  let clerk;

  const save = (page) => page.getByRole("button", { name: "Save order", exact: true });
  // Waits, without any click on the page, until the button is (not) disabled.
  const becomes = (page, disabled) =>
    page.waitForFunction(
      (want) => document.querySelector("#BTSAVE")?.disabled === want,
      disabled,
    );

  before(async () => {
    demo = await startDemo([], {
      env: { ZAM_ADMIN_PASSWORD: ADMIN_PASSWORD, ZAM_SAMPLE_PASSWORD: SAMPLE_PASSWORD },
    });
    browser = await launchBrowser();
    admin = await newSession(browser, demo.url);
    await signIn(admin, "admin", ADMIN_PASSWORD);
    // The policy: "Save order" is enabled for holders of "Approve orders" only.
    await admin.getByRole("button", { name: "Form Policies" }).click();
    await admin.locator("#TVCOMPONENTS").waitFor();
    await admin.locator("#EDADDPOLICY input").pressSequentially(PERMISSION);
    const add = admin.getByRole("button", { name: "Add Policy" });
    await add.and(admin.locator(":enabled")).waitFor();
    await add.click();
    await settled(admin);
    await admin.getByLabel("Set policy type as enable/disable").check();
    await settled(admin);
    await clickTreeItem(admin, "TVCOMPONENTS", "btSave", "TIWButton");
    await admin.getByRole("button", { name: "Add Component" }).click();
    await settled(admin);
    await admin.getByRole("button", { name: "OK" }).click();
    await admin.locator("#EDCUSTOMER input").waitFor();
    await admin.getByRole("button", { name: "Close" }).click();
    await admin.getByRole("button", { name: "Security Settings" }).click();
    await admin.locator("#TVUSERS").waitFor();
    await admin.getByRole("tab", { name: "Groups" }).click();
    await admin.locator("#TVGROUPS").waitFor();

    clerk = await newSession(browser, demo.url);
    await signIn(clerk, "clerk", SAMPLE_PASSWORD);
    await clerk.getByRole("button", { name: "Business Form: Orders" }).click();
    await clerk.locator("#EDCUSTOMER input").waitFor();
  });

  after(() => closeBrowserAndDemo(browser, demo));

  test("a group's grant revoked and given back shows on the open order form", async () => {
    assert.equal(await save(clerk).isEnabled(), true);
    // What clerk is typing stays: the answer carries the button, not the edits.
    await clerk.locator("#EDCUSTOMER input").fill("Ada");

    await clickTreeItem(admin, "TVGROUPS", PERMISSION, "Sales");
    await clickConfirmed(admin, admin.locator("#BTREMOVEPERMGROUP"), true);
    await becomes(clerk, true);
    assert.equal(await save(clerk).isDisabled(), true);
    assert.equal(await clerk.locator("#EDCUSTOMER input").inputValue(), "Ada");

    await clickTreeItem(admin, "TVGROUPS", "Sales");
    await clickTreeItem(admin, "TVPERMGROUPS", PERMISSION);
    await admin.locator("#BTADDPERMGROUP").click();
    await settled(admin);
    await becomes(clerk, false);

    // The rights are the server's at each event: the enabled button works.
    await save(clerk).click();
    await settled(clerk);
    assert.equal(await clerk.locator("#LBSTATUS").textContent(), "Saved the order of Ada.");
  });
});
