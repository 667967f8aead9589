// The demo application in chromium: its sign-in, what each user may open, the security
// administration form reached from the main form, and the password change with its effect
// on the user's other sessions. The command line is checked without a browser.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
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

const ADMIN_PASSWORD = "Demo-Key-Qz7w-1";
const SAMPLE_PASSWORD = "sample-Qz7w-Pa55";
const demoBinary = path.resolve(repoRoot, process.env.ZAM_DEMO || "build/release/apps/demo");

async function sessionCookie(page) {
  const cookies = await page.context().cookies();
  return cookies.find((c) => c.name === "zamsid")?.value;
}

// The failed attempt's delay before the next check of that name (the first one is 1 s).
const waitOutThrottle = (page) => page.waitForTimeout(1100);

describe("the demo's command line", () => {
  const dir = mkdtempSync(path.join(tmpdir(), "zam-cli-"));
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("help lists every flag; a bad command line is refused with its reason", () => {
    const help = spawnSync(demoBinary, ["--help"], { encoding: "utf8" });
    assert.equal(help.status, 0);
    const flags = ["--db PATH", "--port N", "--address ADDR", "--admin-password-file PATH"];
    flags.push("--drain-timeout SECONDS", "--log-format plain|json", "--no-request-log");
    flags.push("--metrics-address HOST:PORT", "--hsts-max-age SECONDS", "--help");
    for (const flag of flags)
      assert.match(help.stdout, new RegExp(`^  ${flag.replace(/[-|]/g, "\\$&")} `, "m"), flag);
    assert.match(help.stdout, /ZAM_ADMIN_PASSWORD/);

    const emptyFile = path.join(dir, "empty.txt");
    writeFileSync(emptyFile, "\n");
    const cases = [
      { args: ["--frobnicate"], status: 2, says: /unknown argument: --frobnicate/ },
      { args: ["--port", "70000"], status: 2, says: /not a port/ },
      { args: ["--port"], status: 2, says: /--port needs a value/ },
      { args: ["--address", "localhost"], status: 2, says: /not an IPv4 or IPv6 address/ },
      { args: ["--log-format", "xml"], status: 2, says: /--log-format is plain or json/ },
      { args: ["--metrics-address", "::1:9100"], status: 2, says: /IPv6 address goes in brackets/ },
      { args: ["--drain-timeout", "-1"], status: 2, says: /--drain-timeout takes seconds/ },
      {
        args: ["--db", path.join(dir, "a.db"), "--admin-password-file", path.join(dir, "none")],
        status: 1,
        says: /cannot read the password file/,
      },
      {
        args: ["--db", path.join(dir, "b.db"), "--admin-password-file", emptyFile],
        status: 1,
        says: /empty first line/,
      },
    ];
    for (const c of cases) {
      const r = spawnSync(demoBinary, c.args, { encoding: "utf8", timeout: 20000 });
      assert.equal(r.status, c.status, `${c.args.join(" ")}: ${r.stderr}`);
      assert.match(r.stderr, c.says, c.args.join(" "));
    }
  });
});

describe("the demo in chromium", () => {
  let demo;
  let browser;

  before(async () => {
    demo = await startDemo([], {
      env: { ZAM_ADMIN_PASSWORD: ADMIN_PASSWORD, ZAM_SAMPLE_PASSWORD: SAMPLE_PASSWORD },
    });
    browser = await launchBrowser();
  });

  after(async () => {
    await closeBrowserAndDemo(browser, demo);
  });

  test("sign-in refuses, throttles, renews the session id; sign-out ends the session", async () => {
    const page = await newSession(browser, demo.url);
    const before = await sessionCookie(page);
    assert.ok(before);
    const other = await newSession(browser, demo.url); // ready before any delay starts

    assert.equal(
      await signIn(page, "auditor", "not-it", { expectRefusal: true }),
      "Invalid user name or password.",
    );
    // The first delay is one second, too short to count on for the steps below on a busy
    // machine; a second failure once it is over makes the next one five.
    await page.waitForTimeout(1100);
    assert.equal(
      await signIn(page, "auditor", "not-it-either", { expectRefusal: true }),
      "Invalid user name or password.",
    );
    // At once again: refused before any check, whatever the password.
    assert.match(
      await signIn(page, "auditor", SAMPLE_PASSWORD, { expectRefusal: true }),
      /^Too many failed attempts\. Try again in \d+ seconds?\.$/,
    );
    // Another browser session is throttled for that name too.
    assert.match(
      await signIn(other, "auditor", SAMPLE_PASSWORD, { expectRefusal: true }),
      /^Too many failed attempts/,
    );
    await other.context().close();

    await page.waitForTimeout(5100);
    await signIn(page, "auditor", SAMPLE_PASSWORD);
    assert.equal(await page.locator("#LBWHO").textContent(), "Signed in as auditor (Avery Auditor)");
    const signedIn = await sessionCookie(page);
    assert.ok(signedIn && signedIn !== before, "the session id changes on sign-in");

    await page.getByRole("button", { name: "Sign out" }).click();
    await page.getByRole("button", { name: "Sign in" }).waitFor();
    assert.notEqual(await sessionCookie(page), signedIn);
    await page.context().close();
  });

  test("only permission holders see and can use the administration doors", async () => {
    // Signed in with the keyboard alone: Tab between the entries, Enter signs in.
    const auditor = await newSession(browser, demo.url);
    await auditor.getByLabel("User name").focus();
    await auditor.keyboard.type("auditor");
    await auditor.keyboard.press("Tab");
    await auditor.keyboard.type(SAMPLE_PASSWORD);
    await auditor.keyboard.press("Enter");
    await auditor.getByRole("button", { name: "Sign out" }).waitFor();
    for (const [name, shown] of [
      ["Security Settings", false],
      ["Form Policies", false],
      ["Change Password", true],
      ["Business Form: Orders", true],
    ])
      assert.equal(await auditor.getByRole("button", { name, exact: true }).count(), shown ? 1 : 0, name);
    assert.match(await auditor.locator("#LBPERMISSIONS").textContent(), /View reports/);
    // A narrow window: everything wraps, nothing needs sideways scrolling.
    await auditor.setViewportSize({ width: 360, height: 640 });
    assert.equal(
      await auditor.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
      true,
    );
    await auditor.getByRole("button", { name: "Sign out" }).click();
    await auditor.getByRole("button", { name: "Sign in" }).waitFor();
    assert.equal(
      await auditor.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
      true,
    );
    await signIn(auditor, "auditor", SAMPLE_PASSWORD);

    // Events for the hidden buttons, posted past the page, open nothing.
    for (const control of ["BTSECURITY", "BTPOLICIES"]) {
      await postRawEvent(auditor, control);
      await auditor.reload();
      await auditor.waitForSelector("body[data-zam-ready]");
      assert.equal(await auditor.title(), "Norvel IW Security demo", control);
      assert.equal(await auditor.locator("#TVUSERS, #TVPOLICIES").count(), 0, control);
    }
    await auditor.context().close();

    const admin = await newSession(browser, demo.url);
    await signIn(admin, "admin", ADMIN_PASSWORD);
    for (const name of ["Security Settings", "Form Policies", "Change Password"])
      assert.equal(await admin.getByRole("button", { name, exact: true }).count(), 1, name);
    await admin.context().close();
  });

  test("security administration: users, grants, groups, members, removal, editing", async () => {
    const page = await newSession(browser, demo.url);
    await signIn(page, "admin", ADMIN_PASSWORD);
    await page.getByRole("button", { name: "Security Settings" }).click();
    await page.locator("#TVUSERS").waitFor();
    assert.equal(await page.title(), "Security Settings");
    assert.deepEqual(await treeCaptions(page, "TVUSERS"), ["admin", "clerk", "auditor"]);

    // A new user through the editor: the two password entries must agree.
    await page.getByRole("button", { name: "Add User" }).click();
    await page.locator("#EDUSERNAME input").waitFor();
    await page.locator("#EDUSERNAME input").fill("dora <&> \"q\"");
    await page.locator("#EDFULLNAME input").fill("Dora Démo");
    await page.getByLabel("Password", { exact: true }).fill("first-Jm6-xR3v");
    await page.getByLabel("Verify Password").fill("second-Kv9-wQ2");
    await page.getByRole("button", { name: "OK" }).click();
    await settled(page);
    await page.getByText("The passwords do not match.").waitFor();
    await page.getByLabel("Password", { exact: true }).fill("first-Jm6-xR3v");
    await page.getByLabel("Verify Password").fill("first-Jm6-xR3v");
    await page.getByRole("button", { name: "OK" }).click();
    await page.locator("#TVUSERS").waitFor();
    const dora = "dora <&> \"q\"";
    assert.deepEqual(await treeCaptions(page, "TVUSERS"), ["admin", "clerk", "auditor", dora]);

    // Grant, then revoke, a permission.
    await clickTreeItem(page, "TVUSERS", dora);
    await clickTreeItem(page, "TVPERMISSIONS", "Approve orders");
    await page.getByRole("button", { name: "Add Permisson" }).click();
    await settled(page);
    assert.deepEqual(await treeCaptions(page, "TVUSERS", dora), ["Approve orders"]);
    await clickTreeItem(page, "TVUSERS", "Approve orders", dora);
    await clickConfirmed(page, page.getByRole("button", { name: "Remove Permission" }), true);
    assert.deepEqual(await treeCaptions(page, "TVUSERS", dora), []);

    // A group through its editor, and the new user as its member.
    await page.getByRole("tab", { name: "Groups" }).click();
    await page.getByRole("button", { name: "Add Group ..." }).click();
    await page.locator("#EDGROUPNAME input").waitFor();
    await page.locator("#EDGROUPNAME input").fill("Shipping");
    await page.locator("#EDGROUPDESCRIPTION input").fill("Sends the orders");
    await page.getByRole("button", { name: "OK" }).click();
    await page.locator("#TVGROUPS").waitFor();
    await page.getByRole("tab", { name: "Groups" }).click();
    assert.ok((await treeCaptions(page, "TVGROUPS")).includes("Shipping"));
    await page.getByRole("tab", { name: "Membership" }).click();
    await clickTreeItem(page, "TVGROUPMEMBERS", "Shipping");
    await clickTreeItem(page, "TVUSERMEMBERS", dora);
    await page.locator("#BTADDPERMMEMBERS").click();
    await settled(page);
    assert.deepEqual(await treeCaptions(page, "TVGROUPMEMBERS", "Shipping"), [dora]);

    // Removing a user: nothing happens when the confirm box is dismissed.
    await page.getByRole("tab", { name: "Users" }).click();
    await clickTreeItem(page, "TVUSERS", dora);
    const question = await clickConfirmed(page, page.getByRole("button", { name: "Remove User" }), false);
    assert.ok(question.length > 0);
    await page.reload();
    await page.waitForSelector("body[data-zam-ready]");
    assert.ok((await treeCaptions(page, "TVUSERS")).includes(dora), "kept after a dismissed box");
    await clickTreeItem(page, "TVUSERS", dora);
    await clickConfirmed(page, page.getByRole("button", { name: "Remove User" }), true);
    assert.deepEqual(await treeCaptions(page, "TVUSERS"), ["admin", "clerk", "auditor"]);

    // Editing with a grant highlighted edits the grant's user.
    await clickTreeItem(page, "TVUSERS", "Administer security", "admin");
    await page.getByRole("button", { name: "Edit User" }).click();
    await page.locator("#EDUSERNAME input").waitFor();
    assert.equal(await page.locator("#EDUSERNAME input").inputValue(), "admin");
    assert.equal(await page.locator("#EDFULLNAME input").inputValue(), "Administrator");
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.locator("#TVUSERS").waitFor();

    // Close returns to the main form.
    await page.getByRole("button", { name: "Close" }).first().click();
    await page.getByRole("button", { name: "Sign out" }).waitFor();
    assert.equal(await page.locator("#LBWHO").textContent(), "Signed in as admin (Administrator)");
    await page.context().close();
  });

  test("a password change: checked, then in force, and the user's other sessions end", async () => {
    const elsewhere = await newSession(browser, demo.url);
    await signIn(elsewhere, "clerk", SAMPLE_PASSWORD);
    const page = await newSession(browser, demo.url);
    await signIn(page, "clerk", SAMPLE_PASSWORD);

    await page.getByRole("button", { name: "Change Password" }).click();
    await page.getByLabel("Current Password").waitFor();
    await page.getByLabel("Current Password").fill("wrong");
    await page.getByLabel("New Password").fill("third-Wm5-pL7k");
    await page.getByLabel("Confirm Password").fill("third-Wm5-pL7k");
    await page.getByRole("button", { name: "OK" }).click();
    await page.getByText("The current password is not correct.").waitFor();

    await waitOutThrottle(page);
    await page.getByLabel("Current Password").fill(SAMPLE_PASSWORD);
    await page.getByLabel("New Password").fill("third-Wm5-pL7k");
    await page.getByLabel("Confirm Password").fill("third-Wm5-pL7k");
    await page.getByRole("button", { name: "OK" }).click();
    await page.getByRole("button", { name: "Sign out" }).waitFor();

    // The session that changed it goes on; the other one meets the sign-in form.
    await page.reload();
    await page.getByRole("button", { name: "Sign out" }).waitFor();
    await elsewhere.getByRole("button", { name: "Change Password" }).click();
    await elsewhere.getByRole("button", { name: "Sign in" }).waitFor();

    await page.getByRole("button", { name: "Sign out" }).click();
    await page.getByRole("button", { name: "Sign in" }).waitFor();
    assert.equal(
      await signIn(page, "clerk", SAMPLE_PASSWORD, { expectRefusal: true }),
      "Invalid user name or password.",
    );
    await waitOutThrottle(page);
    await signIn(page, "clerk", "third-Wm5-pL7k");
    assert.equal(await page.locator("#LBWHO").textContent(), "Signed in as clerk (Casey Clerk)");
    await elsewhere.context().close();
    await page.context().close();
  });

  test("an administrator's password reset or disabling ends the user's sessions", async () => {
    const auditor = await newSession(browser, demo.url);
    await signIn(auditor, "auditor", SAMPLE_PASSWORD);
    const admin = await newSession(browser, demo.url);
    await signIn(admin, "admin", ADMIN_PASSWORD);
    await admin.getByRole("button", { name: "Security Settings" }).click();
    await admin.locator("#TVUSERS").waitFor();

    // An edit that leaves the password entries empty keeps the password (and the session).
    const edit = async (fill) => {
      await clickTreeItem(admin, "TVUSERS", "auditor");
      await admin.getByRole("button", { name: "Edit User" }).click();
      await admin.locator("#EDUSERNAME input").waitFor();
      await fill();
      await admin.getByRole("button", { name: "OK" }).click();
      await admin.locator("#TVUSERS").waitFor();
    };
    await edit(() => admin.locator("#EDFULLNAME input").fill("Avery A. Auditor"));
    await auditor.reload();
    await auditor.locator("#LBWHO", { hasText: "Avery A. Auditor" }).waitFor();

    await edit(async () => {
      await admin.getByLabel("Password", { exact: true }).fill("reset-Pq4-zT8n");
      await admin.getByLabel("Verify Password").fill("reset-Pq4-zT8n");
    });
    await auditor.getByRole("button", { name: "Change Password" }).click();
    await auditor.getByRole("button", { name: "Sign in" }).waitFor();
    await signIn(auditor, "auditor", "reset-Pq4-zT8n");

    // Disabled: the session ends too, and signing in is refused.
    // The sign-in stamped the auditor's record: the administrator works on a fresh form.
    await admin.getByRole("button", { name: "Close" }).first().click();
    await admin.getByRole("button", { name: "Security Settings" }).click();
    await admin.locator("#TVUSERS").waitFor();
    await edit(() => admin.getByLabel("Enabled").uncheck());
    await auditor.reload();
    await auditor.getByRole("button", { name: "Sign in" }).waitFor();
    const refusal = await signIn(auditor, "auditor", "reset-Pq4-zT8n", { expectRefusal: true });
    assert.ok(refusal.length > 0);
    await auditor.context().close();
    await admin.context().close();
  });
});

describe("the embedding example in chromium", () => {
  const bin = path.resolve(repoRoot, process.env.ZAM_EXAMPLE || "build/release/apps/example");

  // The administrator's password from ZAM_ADMIN_PASSWORD, or made at the first start and
  // printed with how to sign in.
  const cases = [
    { given: true, what: "the password given in ZAM_ADMIN_PASSWORD" },
    { given: false, what: "the password it printed on its first start" },
  ];
  for (const { given, what } of cases) {
    test(`starts, signs the administrator in with ${what}, opens the security form`, async (t) => {
      if (!existsSync(bin)) {
        t.skip(`the example is not built (${bin})`);
        return;
      }
      const dir = mkdtempSync(path.join(tmpdir(), "zam-example-"));
      const env = { ...process.env, ZAM_ADMIN_PASSWORD: given ? ADMIN_PASSWORD : "" };
      const child = spawn(bin, ["--port", "0", "--db", path.join(dir, "example.db")], {
        stdio: ["ignore", "pipe", "pipe"],
        env,
      });
      let output = "";
      const browser = await launchBrowser();
      try {
        const url = await new Promise((resolve, reject) => {
          child.stdout.on("data", (chunk) => {
            output += chunk;
            const m = output.match(/http:\/\/127\.0\.0\.1:\d+\//);
            if (m) resolve(m[0]);
          });
          child.stderr.on("data", (chunk) => (output += chunk));
          child.on("exit", (code) => reject(new Error(`the example exited (${code}): ${output}`)));
        });
        const told = output.match(
          given
            ? /sign in as "admin" with the password in ZAM_ADMIN_PASSWORD\n/
            : /sign in as "admin" with the password (\S+)\n/,
        );
        assert.ok(told, output);
        const password = given ? ADMIN_PASSWORD : told[1];
        const page = await newSession(browser, url);
        assert.equal(await page.getByRole("button", { name: "Security Settings" }).count(), 0);
        await page.getByLabel("User name", { exact: true }).fill("admin");
        await page.getByLabel("Password", { exact: true }).fill(password);
        await page.getByRole("button", { name: "Sign in" }).click();
        await page.getByRole("button", { name: "Security Settings" }).click();
        await page.locator("#TVUSERS").waitFor();
        assert.deepEqual(await treeCaptions(page, "TVUSERS"), ["admin"]);
        await page.getByRole("button", { name: "Close" }).first().click();
        await page.locator("#LBSTATUS", { hasText: "Signed in as admin" }).waitFor();
      } finally {
        await browser.close();
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        await exited;
        rmSync(dir, { recursive: true, force: true });
      }
      assert.equal(child.exitCode, 0, output);
    });
  }
});
