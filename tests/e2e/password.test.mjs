// The password change in chromium, through the demo: a signed-in user opens the password
// form, a wrong current password is refused with its message, the right one changes the
// password, the user's other session ends, and after signing out only the new password
// signs in. No answer of the server ever carries a typed password.
//
// Needs the demo's sign-in: a sign-in page (#EDUSER, #EDPASSWORD, "Sign in"), the
// administrator "admin" whose password comes from --admin-password-file, and a home page
// with "Change Password" and "Sign out" buttons. Skips itself while the demo has no sign-in.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { adminPasswordFile, launchBrowser, settled, startDemo, waitForText } from "./harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const USER = "admin";
const FIRST = "first-Pa55word";
const SECOND = "second-Pa55 w\u00f6rd";
const WRONG = "not-the-Pa55word";

const CURRENT_WRONG = "The current password is not correct.";
const THROTTLED = /Try again in (\d+) seconds?/;

// Why the demo cannot run this test yet, or "" when it can.
function missingSignIn() {
  const bin = path.resolve(root, process.env.ZAM_DEMO || "build/release/apps/demo");
  const help = spawnSync(bin, ["--help"], { encoding: "utf8" });
  if (help.error) throw new Error(`cannot run the demo ${bin}: ${help.error.message}`);
  return /--admin-password-file/.test(help.stdout + help.stderr)
    ? ""
    : "the demo has no sign-in yet (no --admin-password-file)";
}

describe("password change in chromium", () => {
  let skip = "";
  let dir;
  let demo;
  let browser;
  // Every answer of the server, to check that none carries a password.
  const answers = [];

  before(async () => {
    skip = missingSignIn();
    if (skip) return;
    dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-password-"));
    const file = adminPasswordFile(dir, FIRST);
    demo = await startDemo(["--admin-password-file", file]);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    if (demo) assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  // A new session (fresh browser context) on the sign-in page.
  async function newSession() {
    const context = await browser.newContext();
    const page = await context.newPage();
    page.on("pageerror", (e) => assert.fail(`page error: ${e.message}`));
    page.on("response", (r) => {
      if (new URL(r.url()).pathname.startsWith("/files/")) return;
      answers.push(r.text().catch(() => ""));
    });
    await page.goto(demo.url);
    await page.waitForSelector("body[data-zam-ready]");
    return page;
  }

  async function signIn(page, password) {
    await page.locator("#EDUSER input").fill(USER);
    await page.locator("#EDPASSWORD input").fill(password);
    await page.getByRole("button", { name: "Sign in" }).click();
    await settled(page);
  }

  const changeButton = (page) => page.getByRole("button", { name: "Change Password" });

  // Types the three entries and presses OK. The server holds back a check that follows a
  // failed one by the seconds it names; such a refusal is waited out and the entries typed
  // again.
  async function submit(page, current, next, confirmation) {
    for (let attempt = 0; attempt < 4; attempt++) {
      await page.getByLabel("Current password:").fill(current);
      await page.getByLabel("New password:").fill(next);
      await page.getByLabel("Confirm password").fill(confirmation);
      await page.getByRole("button", { name: "OK" }).click();
      await settled(page);
      const banner = page.locator("#zam-error");
      const wait = (await banner.isVisible()) && THROTTLED.exec(await banner.textContent());
      if (!wait) return;
      await new Promise((resolve) => setTimeout(resolve, Number(wait[1]) * 1000 + 100));
    }
    assert.fail("the password check stayed throttled");
  }

  test("a wrong current password is refused; the right one changes it", async (t) => {
    if (skip) return t.skip(skip);
    let page = await newSession();
    if ((await page.locator("#EDPASSWORD").count()) === 0)
      return t.skip("the demo shows no sign-in page");
    await signIn(page, FIRST);
    await changeButton(page).waitFor();

    // Another session of the same user, which the change must end.
    const other = await newSession();
    await signIn(other, FIRST);
    await changeButton(other).waitFor();

    await Promise.all([page.waitForEvent("load"), changeButton(page).click()]);
    await page.getByLabel("Current password:").waitFor();
    assert.equal(await page.title(), "Change Password");
    assert.equal(await page.locator("#LBFORMPOLICY").textContent(), "Change Password");
    assert.equal(await page.locator("#IWIMAGEFILE1").getAttribute("src"), "/files/permission.gif");
    for (const label of ["Current password:", "New password:", "Confirm password"]) {
      assert.equal(await page.getByLabel(label).getAttribute("type"), "password", label);
      assert.equal(await page.getByLabel(label).inputValue(), "", label);
    }

    await submit(page, WRONG, SECOND, SECOND);
    await waitForText(page, "#LBMESSAGE", CURRENT_WRONG);
    // Still the password form, with its entries emptied.
    for (const label of ["Current password:", "New password:", "Confirm password"])
      assert.equal(await page.getByLabel(label).inputValue(), "", label);

    await Promise.all([page.waitForEvent("load"), submit(page, FIRST, SECOND, SECOND)]);
    await changeButton(page).waitFor();
    assert.equal(await page.locator("#EDCURRENTPASSWORD").count(), 0);

    // The other session's next request shows the sign-in page.
    await changeButton(other).click();
    await other.locator("#EDPASSWORD input").waitFor();
    assert.equal(await changeButton(other).count(), 0);

    // Signed out, the new password signs in.
    const signOut = page.getByRole("button", { name: "Sign out" });
    await Promise.all([page.waitForEvent("load"), signOut.click()]);
    await page.locator("#EDPASSWORD input").waitFor();
    await signIn(page, SECOND);
    await changeButton(page).waitFor();

    // The old password no longer does.
    page = await newSession();
    await signIn(page, FIRST);
    assert.equal(await changeButton(page).count(), 0);
    assert.equal(await page.locator("#EDPASSWORD input").isVisible(), true);

    for (const body of await Promise.all(answers))
      for (const secret of [FIRST, SECOND, WRONG])
        assert.equal(body.includes(secret), false, `an answer carried ${secret}`);
  });
});
