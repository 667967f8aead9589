// Two instances of the demo on one PostgreSQL database behind nginx, all on 127.0.0.1 and
// started by deploy/start-local: an administrator on instance 1 adds a user and grants a
// permission, and that user signs in through instance 2 holding it; a browser through nginx
// stays on one instance; two administrators on different instances edit one user: the first
// OK wins, the second is told "Record changed by another user", and nothing is lost; when the
// instance of a session through nginx stops, the browser is sent to sign in again on the
// other one and finds everything that was written. Failed sign-ins on one instance hold the
// user back on the other, and Unlock on the other lifts it for both; a user added on one
// instance shows in the open security form of an administrator on the other without a click,
// and a grant revoked (and given back) on one instance disables (and enables) the button it
// governs on that user's open order form on the other.
//
// Skips (with the reason) when PostgreSQL's server binaries or nginx are not installed, or
// when the demo does not take a postgresql:// database. ZAM_DEMO names the demo binary.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  clickConfirmed,
  clickTreeItem,
  launchBrowser,
  repoRoot,
  settled,
  signIn as attempt,
  startLocalCluster,
} from "./harness.mjs";

const PASSWORD = "cluster-Root-Pa55";
const USER = "cluster user";
const USER_PASSWORD = "cluster-User-Pa55";
const PERMISSION = "Administer security";
const demoBin = path.resolve(repoRoot, process.env.ZAM_DEMO || "build/release/apps/demo");

function whyNot() {
  const pg = existsSync("/usr/lib/postgresql")
    ? readdirSync("/usr/lib/postgresql").some((v) =>
        existsSync(`/usr/lib/postgresql/${v}/bin/initdb`),
      )
    : false;
  if (!pg && !process.env.PG_BINDIR) return "PostgreSQL's server binaries are not installed";
  const nginx = spawnSync(process.env.NGINX || "nginx", ["-v"], { stdio: "ignore" });
  if (nginx.error && !existsSync("/usr/sbin/nginx")) return "nginx is not installed";
  if (!existsSync(demoBin)) return `no demo binary at ${demoBin} (set ZAM_DEMO)`;
  const help = spawnSync(demoBin, ["--help"], { encoding: "utf8" });
  if (!/postgresql:\/\//.test(help.stdout || "")) return "the demo does not take --db postgresql://";
  return false;
}

const skip = whyNot();

describe("two instances on PostgreSQL behind nginx", { skip }, () => {
  let cluster;
  let env;
  let browser;

  before(async () => {
    cluster = startLocalCluster(demoBin, { ZAM_ADMIN_PASSWORD: PASSWORD });
    env = await cluster.ready;
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await cluster?.stop();
  });

  async function openPage(url) {
    const context = await browser.newContext();
    const page = await context.newPage();
    page.on("pageerror", (e) => assert.fail(`page error: ${e.message}`));
    await page.goto(url);
    await page.waitForSelector("body[data-zam-ready]");
    return page;
  }
  async function toForm(page, action) {
    await Promise.all([page.waitForEvent("load"), action()]);
    await page.waitForSelector("body[data-zam-ready]");
  }
  const button = (page, name) =>
    page.getByRole("button", { name, exact: true }).locator("visible=true");
  async function signIn(url, user, password) {
    const page = await openPage(url);
    await page.locator("#EDUSER input").fill(user);
    await page.locator("#EDPASSWORD input").fill(password);
    await toForm(page, () => button(page, "Sign in").click());
    await button(page, "Sign out").waitFor();
    return page;
  }
  async function clickItem(page, tree, name) {
    await page
      .locator(`#${tree} [role=treeitem] > .zam-cap`, { hasText: new RegExp(`^${name}$`) })
      .first()
      .click();
    await settled(page);
  }
  async function openUserEditor(page, name) {
    await toForm(page, () => button(page, "Security Settings").click());
    await clickItem(page, "TVUSERS", name);
    await toForm(page, () => button(page, "Edit User").click());
    assert.equal(await page.locator("#EDUSERNAME input").inputValue(), name);
  }

  test("a user added and granted on instance 1 signs in on instance 2 holding the grant", async () => {
    const admin = await signIn(env.ZAM_INSTANCE_1, "admin", PASSWORD);
    await toForm(admin, () => button(admin, "Security Settings").click());
    await toForm(admin, () => button(admin, "Add User").click());
    await admin.locator("#EDUSERNAME input").fill(USER);
    await admin.locator("#EDFULLNAME input").fill("Cluster User");
    await admin.locator("#EDPASSWORD input").fill(USER_PASSWORD);
    await admin.locator("#EDVERIFY input").fill(USER_PASSWORD);
    await toForm(admin, () => button(admin, "OK").click());
    await clickItem(admin, "TVUSERS", USER);
    await clickItem(admin, "TVPERMISSIONS", PERMISSION);
    await button(admin, "Add Permisson").click();
    await settled(admin);

    const user = await signIn(env.ZAM_INSTANCE_2, USER, USER_PASSWORD);
    // The home form offers the security settings to holders of the permission only.
    await button(user, "Security Settings").waitFor();
    await toForm(user, () => button(user, "Security Settings").click());
    assert.equal(await user.title(), "Security Settings");
  });

  test("failures on instance 1 hold the user back on instance 2; Unlock there lifts it", async () => {
    // Three failures counted, each once the last one's delay is over: the next delay is ten
    // seconds, longer than the steps below take on a busy machine.
    const guesser = await openPage(env.ZAM_INSTANCE_1);
    let failures = 0;
    while (failures < 3) {
      const said = await attempt(guesser, USER, "not the password", { expectRefusal: true });
      if (/Try again/.test(said)) await guesser.waitForTimeout(500);
      else failures++;
    }
    const owner = await openPage(env.ZAM_INSTANCE_2);
    assert.match(
      await attempt(owner, USER, USER_PASSWORD, { expectRefusal: true }),
      /^Too many failed attempts\. Try again in \d+ seconds?\.$/,
    );
    const admin = await signIn(env.ZAM_INSTANCE_2, "admin", PASSWORD);
    await toForm(admin, () => button(admin, "Security Settings").click());
    await clickItem(admin, "TVUSERS", `${USER} \\(sign-in locked\\)`);
    await button(admin, "Unlock").click();
    await settled(admin);
    assert.equal(await admin.locator("#LBSTATUS").textContent(), `Unlocked sign-in for ${USER}.`);
    // On the instance that counted the failures, at once.
    assert.equal(await attempt(guesser, USER, USER_PASSWORD), null);
    await guesser.context().close();
    await owner.context().close();
  });

  test("a browser signed in through nginx stays on one instance", async () => {
    const page = await openPage(env.ZAM_URL);
    const instances = new Set();
    page.on("response", (r) => {
      // Pages and events only: assets may come from the browser's cache, with old headers.
      const i = r.headers()["x-zam-instance"];
      if (i && (r.request().resourceType() === "document" || r.url().endsWith("/zam/event")))
        instances.add(i);
    });
    await page.locator("#EDUSER input").fill(USER);
    await page.locator("#EDPASSWORD input").fill(USER_PASSWORD);
    await toForm(page, () => button(page, "Sign in").click());
    await toForm(page, () => button(page, "Security Settings").click());
    await clickItem(page, "TVUSERS", "admin");
    await clickItem(page, "TVUSERS", USER);
    assert.equal(instances.size, 1, [...instances].join(","));
  });

  test("two administrators on two instances edit one user: one wins, nothing is lost", async () => {
    const one = await signIn(env.ZAM_INSTANCE_1, "admin", PASSWORD);
    const two = await signIn(env.ZAM_INSTANCE_2, "admin", PASSWORD);
    await openUserEditor(one, USER);
    await openUserEditor(two, USER);
    await one.locator("#EDFULLNAME input").fill("Named on one");
    await two.locator("#EDFULLNAME input").fill("Named on two");

    await toForm(one, () => button(one, "OK").click());
    assert.equal(await one.title(), "Security Settings");
    await button(two, "OK").click();
    await settled(two);
    await two.getByText("Record changed by another user").waitFor();
    // The refused editor stays open with what was typed.
    assert.equal(await two.locator("#EDFULLNAME input").inputValue(), "Named on two");

    // The winner's change is stored; the other administrator, opening the user again, sees
    // it and may still apply their own.
    await toForm(two, () => button(two, "Cancel").click());
    await clickItem(two, "TVUSERS", USER);
    await toForm(two, () => button(two, "Edit User").click());
    assert.equal(await two.locator("#EDFULLNAME input").inputValue(), "Named on one");
    await two.locator("#EDFULLNAME input").fill("Named on two");
    await toForm(two, () => button(two, "OK").click());
    await toForm(one, () => button(one, "Close").click());
    await openUserEditor(one, USER);
    assert.equal(await one.locator("#EDFULLNAME input").inputValue(), "Named on two");
  });

  test("a user added on instance 1 shows in the open form of an administrator on instance 2", async () => {
    const watcher = await signIn(env.ZAM_INSTANCE_2, "admin", PASSWORD);
    await toForm(watcher, () => button(watcher, "Security Settings").click());
    await clickItem(watcher, "TVUSERS", "admin");
    const admin = await signIn(env.ZAM_INSTANCE_1, "admin", PASSWORD);
    await toForm(admin, () => button(admin, "Security Settings").click());
    await toForm(admin, () => button(admin, "Add User").click());
    await admin.locator("#EDUSERNAME input").fill("pushed across");
    await admin.locator("#EDPASSWORD input").fill(USER_PASSWORD);
    await admin.locator("#EDVERIFY input").fill(USER_PASSWORD);
    await toForm(admin, () => button(admin, "OK").click());
    // No click on the watcher's page: the row comes by itself, the highlight stays.
    await watcher
      .locator("#TVUSERS [role=treeitem] > .zam-cap", { hasText: /^pushed across$/ })
      .waitFor();
    const highlighted = await watcher
      .locator("#TVUSERS [role=treeitem][aria-selected=true] .zam-cap")
      .allTextContents();
    assert.deepEqual(highlighted, ["admin"]);
  });

  test("a grant revoked on instance 1 disables the button on an order form open on instance 2", async () => {
    const policy = "Cluster saves";
    const admin = await signIn(env.ZAM_INSTANCE_1, "admin", PASSWORD);
    await toForm(admin, () => button(admin, "Form Policies").click());
    await admin.locator("#EDADDPOLICY input").pressSequentially(policy);
    const add = button(admin, "Add Policy");
    await add.and(admin.locator(":enabled")).waitFor();
    await add.click();
    await settled(admin);
    await admin.getByLabel("Set policy type as enable/disable").check();
    await settled(admin);
    await clickTreeItem(admin, "TVCOMPONENTS", "btSave", "TIWButton");
    await button(admin, "Add Component").click();
    await settled(admin);
    await toForm(admin, () => button(admin, "OK").click());
    await toForm(admin, () => button(admin, "Close").click());
    await toForm(admin, () => button(admin, "Security Settings").click());
    await clickItem(admin, "TVUSERS", USER);
    await clickItem(admin, "TVPERMISSIONS", policy);
    await button(admin, "Add Permisson").click();
    await settled(admin);

    const user = await signIn(env.ZAM_INSTANCE_2, USER, USER_PASSWORD);
    await toForm(user, () => button(user, "Business Form: Orders").click());
    const save = button(user, "Save order");
    assert.equal(await save.isEnabled(), true);
    // No click on the user's page: the button follows the grant by itself.
    const becomes = (disabled) =>
      user.waitForFunction((want) => document.querySelector("#BTSAVE")?.disabled === want, disabled);
    await clickTreeItem(admin, "TVUSERS", policy, USER);
    await clickConfirmed(admin, admin.locator("#BTREMOVEPERMISSION"), true);
    await becomes(true);
    await clickItem(admin, "TVUSERS", USER);
    await clickItem(admin, "TVPERMISSIONS", policy);
    await button(admin, "Add Permisson").click();
    await settled(admin);
    await becomes(false);
  });

  test("when a session's instance stops, the browser signs in again on the other", async () => {
    const page = await openPage(env.ZAM_URL);
    let instance = "";
    // Pages and events only: assets may come from the browser's cache, with old headers.
    page.on("response", (r) => {
      if (r.request().resourceType() !== "document" && !r.url().endsWith("/zam/event")) return;
      instance = r.headers()["x-zam-instance"] || instance;
    });
    await page.locator("#EDUSER input").fill(USER);
    await page.locator("#EDPASSWORD input").fill(USER_PASSWORD);
    await toForm(page, () => button(page, "Sign in").click());
    await button(page, "Security Settings").waitFor();
    const stopped = instance;
    assert.match(stopped, /^i[12]$/);
    const pid = Number(env[`ZAM_INSTANCE_${stopped.slice(1)}_PID`]);
    process.kill(pid, "SIGTERM");
    // Wait until the process is gone, then load the page again.
    for (let i = 0; i < 200; i++) {
      try {
        process.kill(pid, 0);
      } catch {
        break;
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    await page.goto(env.ZAM_URL);
    await page.waitForSelector("body[data-zam-ready]");
    await button(page, "Sign in").waitFor();
    assert.notEqual(instance, stopped);
    await page.locator("#EDUSER input").fill(USER);
    await page.locator("#EDPASSWORD input").fill(USER_PASSWORD);
    await toForm(page, () => button(page, "Sign in").click());
    // Everything written before is there: the grant, and the name the second editor saved.
    await toForm(page, () => button(page, "Security Settings").click());
    await clickItem(page, "TVUSERS", USER);
    await toForm(page, () => button(page, "Edit User").click());
    assert.equal(await page.locator("#EDFULLNAME input").inputValue(), "Named on two");
  });
});
