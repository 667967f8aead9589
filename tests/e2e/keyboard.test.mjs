// The administrator's story with the keyboard alone: sign in, open Security Settings, find
// and edit a user, grant a permission, add a member, close, change the password (refused
// once), and define a policy in the designer. After each step the focus is where the work
// goes on: a form that opens has it on its first field or tree, one that closes gives it back
// to the control that opened it, and Escape is Cancel.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  closeBrowserAndDemo,
  launchBrowser,
  settled,
  startDemo,
  treeCaptions,
} from "./harness.mjs";

const ADMIN_PASSWORD = "Keys-Only-Qz7w-3";
const NEW_PASSWORD = "Keys-Only-Qz7w-4";

describe("the administrator's story by keyboard", () => {
  let demo;
  let browser;

  before(async () => {
    demo = await startDemo([], { env: { ZAM_ADMIN_PASSWORD: ADMIN_PASSWORD } });
    browser = await launchBrowser();
  });

  after(async () => {
    await closeBrowserAndDemo(browser, demo);
  });

  test("every step leaves the focus where the next one starts", async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    page.on("pageerror", (e) => assert.fail(`page error: ${e.message}`));
    const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
    const expectFocus = async (id, step) => assert.equal(await focused(), id, step);
    // A key that makes another form active: the page loads anew.
    const pressToForm = async (key) => {
      await Promise.all([page.waitForEvent("load"), page.keyboard.press(key)]);
      await page.waitForSelector("body[data-zam-ready]");
    };
    const press = async (key) => {
      await page.keyboard.press(key);
      await settled(page);
    };
    // Tabs forward to the element with the id (a keyboard user's way there).
    const tabTo = async (id) => {
      for (let i = 0; i < 40; i++) {
        if ((await focused()) === id) return;
        await page.keyboard.press("Tab");
      }
      assert.fail(`Tab never reached ${id} (at ${await focused()})`);
    };
    // Chooses the item of the focused tree whose caption starts with `text`.
    const choose = async (text) => {
      await page.keyboard.type(text.toLowerCase());
      await press(" ");
    };

    await page.goto(demo.url);
    await page.waitForSelector("body[data-zam-ready]");
    await expectFocus("EDUSER_in", "the sign-in form opens on the user name");
    await page.keyboard.type("admin");
    await page.keyboard.press("Tab");
    await expectFocus("EDPASSWORD_in", "Tab goes on to the password");
    await page.keyboard.type(ADMIN_PASSWORD);
    await pressToForm("Enter");
    await expectFocus("BTSECURITY", "signed in: the first of the main form's commands");

    // Security Settings: the first field is the users' find box.
    await pressToForm("Enter");
    await expectFocus("FDUSERSFIND_in", "the security form opens on its first field");
    // Each tree is named by the caption above it, and so is its find box.
    const names = await page.evaluate(() =>
      [...document.querySelectorAll("[role=tree]")].map((t) => [
        t.id,
        document.getElementById(t.getAttribute("aria-labelledby"))?.textContent ??
          t.getAttribute("aria-label"),
      ]),
    );
    // The panels beyond the six trees are named too.
    for (const [id, name] of names) assert.ok(name, `${id} has a name`);
    assert.deepEqual(names.filter(([id]) => !/ACCESS|HOLDERS|HISTORY/.test(id)), [
      ["TVUSERS", "Users"],
      ["TVPERMISSIONS", "Permissions"],
      ["TVGROUPS", "Groups"],
      ["TVPERMGROUPS", "Permissions"],
      ["TVGROUPMEMBERS", "Groups"],
      ["TVUSERMEMBERS", "Users"],
    ]);
    assert.equal(await page.locator("#FDUSERSFIND_in").getAttribute("aria-label"), "Find Users");
    await page.keyboard.type("cle");
    await page.locator("#FDUSERSFOUND", { hasText: "1 of 3" }).waitFor();
    await page.keyboard.press("Tab");
    await expectFocus("TVUSERS", "Tab from the find box reaches its tree");
    await choose("clerk");
    assert.equal(
      await page.locator("#TVUSERS [aria-selected=true] .zam-cap").textContent(),
      "clerk",
    );

    // Edit the user: Escape is Cancel and gives the focus back to Edit User.
    await tabTo("BTEDITUSER");
    await pressToForm("Enter");
    await expectFocus("EDUSERNAME_in", "the user editor opens on the user name");
    assert.equal(await page.locator("#EDUSERNAME_in").inputValue(), "clerk");
    await pressToForm("Escape");
    await expectFocus("BTEDITUSER", "Escape closed the editor: back on Edit User");
    await pressToForm("Enter");
    await page.keyboard.press("Tab");
    await expectFocus("EDFULLNAME_in", "Tab goes on to the full name");
    await page.keyboard.press("ControlOrMeta+a");
    await page.keyboard.type("Casey K. Clerk");
    await tabTo("CBOK");
    await pressToForm("Enter");
    await expectFocus("BTEDITUSER", "OK closed the editor: back on Edit User");

    // Grant clerk a permission.
    await tabTo("TVPERMISSIONS");
    await choose("View reports");
    await tabTo("BTADDPERMISSON");
    await press("Enter");
    await expectFocus("BTADDPERMISSON", "the focus stays on the command");
    assert.deepEqual(await treeCaptions(page, "TVUSERS", "clerk"), ["View reports"]);

    // Membership: the tabs move with the arrow keys.
    await page.keyboard.down("Shift");
    for (let i = 0; i < 40 && (await focused()) !== "IWTABCONTROL1PAGE0_tab"; i++)
      await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
    await expectFocus("IWTABCONTROL1PAGE0_tab", "Shift+Tab back to the tabs");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await expectFocus("IWTABCONTROL1PAGE2_tab", "the Membership tab");
    await tabTo("TVGROUPMEMBERS");
    await choose("Reporting");
    await tabTo("TVUSERMEMBERS");
    await choose("clerk");
    await tabTo("BTADDPERMMEMBERS");
    await press("Enter");
    assert.ok((await treeCaptions(page, "TVGROUPMEMBERS", "Reporting")).includes("clerk"));

    // Close: back on the main form, on Security Settings.
    await tabTo("BTCLOSEMEMBERS");
    await pressToForm("Enter");
    await expectFocus("BTSECURITY", "the security form closed: back on Security Settings");

    // Change Password: refused once (told, and the entry marked), then done.
    await tabTo("BTPASSWORD");
    await pressToForm("Enter");
    await expectFocus("EDCURRENTPASSWORD_in", "the password form opens on the current password");
    assert.equal(await page.locator("#EDCURRENTPASSWORD_in").getAttribute("autocomplete"), "current-password");
    assert.equal(await page.locator("#EDNEWPASSWORD_in").getAttribute("autocomplete"), "new-password");
    await page.keyboard.type("not-my-password");
    await page.keyboard.press("Tab");
    await page.keyboard.type(NEW_PASSWORD);
    await page.keyboard.press("Tab");
    await page.keyboard.type(NEW_PASSWORD);
    await press("Enter");
    const message = (await page.locator("#LBMESSAGE").textContent()).trim();
    assert.ok(message.length > 0);
    assert.equal(await page.locator("#EDCURRENTPASSWORD_in").getAttribute("aria-invalid"), "true");
    assert.equal(await page.locator("#EDCURRENTPASSWORD_in").getAttribute("aria-describedby"), "LBMESSAGE");
    assert.equal(await page.locator("#EDCONFIRMPASSWORD_in").getAttribute("aria-invalid"), null);
    assert.equal(await page.locator("#LBMESSAGE").getAttribute("aria-live"), "polite");
    await expectFocus("EDCONFIRMPASSWORD_in", "the focus stays in the entry where Enter was pressed");
    await page.keyboard.down("Shift");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
    await expectFocus("EDCURRENTPASSWORD_in", "back to the current password");
    await page.waitForTimeout(1100); // the failed attempt's throttle delay
    await page.keyboard.type(ADMIN_PASSWORD);
    await page.keyboard.press("Tab");
    await page.keyboard.type(NEW_PASSWORD);
    await page.keyboard.press("Tab");
    await page.keyboard.type(NEW_PASSWORD);
    await pressToForm("Enter");
    await expectFocus("BTPASSWORD", "the password changed: back on Change Password");

    // The policy designer: a new policy of a type, with a component; Escape leaves it.
    await tabTo("BTPOLICIES");
    await pressToForm("Enter");
    await expectFocus("EDADDPOLICY_in", "the designer opens on the policy name");
    await page.keyboard.type("Keyboard policy");
    await page.locator("#BTADDPOLICY:enabled").waitFor();
    await tabTo("BTADDPOLICY");
    await press("Enter");
    assert.deepEqual(await treeCaptions(page, "TVPOLICIES"), ["Keyboard policy"]);
    await tabTo("TVPOLICIES");
    await press(" ");
    await page.locator("#RGPOLICYTYPE:enabled").waitFor();
    await page.keyboard.press("Tab");
    await press(" ");
    assert.equal(await page.locator("#RGPOLICYTYPE input[value='0']").isChecked(), true);
    await tabTo("TVCOMPONENTS");
    await page.keyboard.type("tiwbutton");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown");
    await press(" ");
    await tabTo("BTADDCOMP");
    await press("Enter");
    assert.equal((await treeCaptions(page, "TVPOLICIES", "Keyboard policy")).length, 1);
    await pressToForm("Escape");
    await expectFocus("EDCUSTOMER_in", "Escape left the designer for the order form, on its first field");
    await context.close();
  });
});
