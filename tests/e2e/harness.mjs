// Test harness of the browser tests: starts the demo on a free port of 127.0.0.1 and a
// headless chromium driven by playwright-core.
//
//   ZAM_DEMO  the demo binary (default build/release/apps/demo, from the repository root)
//   CHROMIUM  the browser (default: chromium found on PATH)
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { accessSync, constants, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

function executable(file) {
  try {
    accessSync(file, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const file = path.join(dir, name);
      if (executable(file)) return file;
    }
  }
  throw new Error("chromium not found on PATH (set CHROMIUM)");
}

// Starts the demo; resolves to { url, stop } once it prints the address it listens on.
// options.env: variables added to the demo's environment (e.g. ZAM_ADMIN_PASSWORD);
// options.dir: an existing folder for the database, kept at stop (to start the demo again
// on the same database); without it a temporary folder is made and removed at stop.
// Writes `password` as the demo's first administrator password into `dir` (readable by its
// owner only) and returns the file's path, for --admin-password-file.
export function adminPasswordFile(dir, password) {
  const file = path.join(dir, "admin-password");
  writeFileSync(file, password + "\n", { mode: 0o600 });
  return file;
}

export async function startDemo(extraArgs = [], options = {}) {
  const bin = path.resolve(root, process.env.ZAM_DEMO || "build/release/apps/demo");
  const dir = options.dir || mkdtempSync(path.join(tmpdir(), "zam-e2e-"));
  // No drain at stop: the browser has gone, and its signed-in session would hold the demo
  // for the whole drain timeout.
  const args = ["--port", "0", "--db", path.join(dir, "demo.db"), "--drain-timeout", "0"];
  const child = spawn(bin, [...args, ...extraArgs], {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, ...(options.env || {}) },
  });
  let output = "";
  const url = await new Promise((resolve, reject) => {
    const onData = (chunk) => {
      output += chunk;
      const m = output.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve(m[0]);
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("exit", (code) => reject(new Error(`demo exited (${code}): ${output}`)));
    child.on("error", reject);
  });
  // Stops the demo as an operator would (SIGTERM); resolves to its exit code, which is 0
  // when it shut down cleanly.
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    }
    if (!options.dir) rmSync(dir, { recursive: true, force: true });
    return child.exitCode;
  };
  return { url, stop, child, output: () => output };
}

// Tears down what a group of tests shared: closes the browser and stops the demo, failing
// unless the demo shut down cleanly. Either may be missing (its start failed or never came).
export async function closeBrowserAndDemo(browser, demo) {
  await browser?.close();
  if (demo) assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    args: [
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Waits until the element's text is `text` (the server's answer has been swapped in).
export async function waitForText(page, selector, text) {
  await page.waitForFunction(
    ([sel, want]) => document.querySelector(sel)?.textContent === want,
    [selector, text],
  );
}

// Waits until every event the page sent has been answered.
export async function settled(page) {
  await page.waitForFunction(() => (document.body.getAttribute("data-zam-pending") || "0") === "0");
}

// Runs `action` (a click that shows another form) and waits for the page it loads.
export async function toForm(page, action) {
  await Promise.all([page.waitForEvent("load"), action()]);
  await page.waitForSelector("body[data-zam-ready]");
}

// The visible button captioned `name`.
export const visibleButton = (page, name) =>
  page.getByRole("button", { name, exact: true }).locator("visible=true");

// The first row of a tree captioned exactly `name`.
export const treeRow = (page, tree, name) =>
  page
    .locator(`#${tree} [role=treeitem]`)
    .filter({ has: page.locator(".zam-cap", { hasText: new RegExp(`^${name}$`) }) })
    .first();

// Highlights the row and waits for the answer.
export async function clickRow(page, tree, name) {
  await treeRow(page, tree, name).locator(".zam-cap").click();
  await settled(page);
}

// Opens the row's branch unless it is open already.
export async function expandRow(page, tree, name) {
  const r = treeRow(page, tree, name);
  if ((await r.getAttribute("aria-expanded")) !== "true") {
    await r.locator(".zam-exp").click();
    await settled(page);
  }
}

// A page of `context` on the demo at `url` with admin signed in and Security Settings open;
// an error in the page fails the test.
export async function adminSecurityPage(context, url, password) {
  const page = await context.newPage();
  page.on("pageerror", (e) => {
    throw new Error(`page error: ${e.message}`);
  });
  await page.goto(url);
  await page.waitForSelector("body[data-zam-ready]");
  await openSecurityAsAdmin(page, password);
  return page;
}

// On the demo's sign-in page: signs admin in and opens Security Settings.
export async function openSecurityAsAdmin(page, password) {
  await page.locator("#EDUSER input").fill("admin");
  await page.locator("#EDPASSWORD input").fill(password);
  await toForm(page, () => visibleButton(page, "Sign in").click());
  await toForm(page, () => visibleButton(page, "Security Settings").click());
}

// The root of the repository (for files the tests write, such as screenshots).
export const repoRoot = root;

// A new browser session (a fresh context) on the demo's sign-in page.
export async function newSession(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => {
    throw new Error(`page error: ${e.message}`);
  });
  await page.goto(url);
  await page.waitForSelector("body[data-zam-ready]");
  return page;
}

// Signs in on the demo's sign-in page; resolves once the main form shows (or, with
// expectRefusal, once the refusal message shows, resolving to its text).
export async function signIn(page, user, password, { expectRefusal = false } = {}) {
  await page.locator("#EDUSER input, input#EDUSER").first().fill(user);
  await page.locator("#EDPASSWORD input, input#EDPASSWORD").first().fill(password);
  await page.getByRole("button", { name: "Sign in" }).click();
  if (expectRefusal) {
    await settled(page);
    return page.locator("#LBMESSAGE").textContent();
  }
  await page.getByRole("button", { name: "Sign out" }).waitFor();
  return null;
}

// Clicks the item captioned `name` in the tree whose element id is `treeId` (expanding the
// item captioned `parentName` first, when given) and waits for the answer.
export async function clickTreeItem(page, treeId, name, parentName) {
  const tree = page.locator(`#${treeId}`);
  // By caption: an item with children has its expander's arrow in its accessible name.
  const caption = (text) => page.getByText(text, { exact: true });
  let item;
  if (parentName) {
    const li = tree
      .locator("li")
      .filter({ has: page.locator(":scope > .zam-item").filter({ has: caption(parentName) }) })
      .first();
    const parent = li.locator(":scope > .zam-item");
    if ((await parent.getAttribute("aria-expanded")) === "false")
      await parent.locator(".zam-exp").click();
    item = li.locator(":scope > ul .zam-item").filter({ has: caption(name) }).first();
  } else {
    item = tree.locator(".zam-item").filter({ has: caption(name) }).first();
  }
  await item.click();
  await settled(page);
  return item;
}

// The captions of a tree's items: top-level items, or the children of `parentName` (which
// is expanded first: the page holds the children of expanded items only).
export async function treeCaptions(page, treeId, parentName) {
  if (parentName) {
    const row = page
      .locator(`#${treeId} .zam-item`)
      .filter({ has: page.getByText(parentName, { exact: true }) })
      .first();
    if ((await row.count()) && (await row.getAttribute("aria-expanded")) === "false") {
      await row.locator(".zam-exp").click();
      await settled(page);
    }
  }
  return page.evaluate(
    ([id, parent]) => {
      const tree = document.getElementById(id);
      let list = tree.querySelector(":scope > ul");
      if (parent) {
        const li = [...tree.querySelectorAll("li")].find(
          (l) => l.querySelector(":scope > .zam-item > .zam-cap")?.textContent === parent,
        );
        list = li?.querySelector(":scope > ul");
      }
      if (!list) return [];
      return [...list.querySelectorAll(":scope > li > .zam-item > .zam-cap")].map(
        (c) => c.textContent,
      );
    },
    [treeId, parentName],
  );
}

// Clicks a button that asks for confirmation, answering the confirm box with `accept`;
// resolves to the box's text.
export async function clickConfirmed(page, locator, accept) {
  const dialog = new Promise((resolve) =>
    page.once("dialog", async (d) => {
      const text = d.message();
      if (accept) await d.accept();
      else await d.dismiss();
      resolve(text);
    }),
  );
  await locator.click();
  const text = await dialog;
  await settled(page);
  return text;
}

// Posts an event for a control as a browser could, bypassing the page (for the server's
// refusals of controls the page does not offer). Resolves to the HTTP status.
export async function postRawEvent(page, control, kind = "click") {
  return page.evaluate(
    async ([ctl, k]) => {
      const form = document.getElementById("zam-form");
      const body = new URLSearchParams();
      body.set("_form", form.querySelector("input[name=_form]").value);
      body.set("_csrf", form.querySelector("input[name=_csrf]").value);
      body.set("_ctl", ctl);
      body.set("_kind", k);
      body.set("_arg", "");
      const r = await fetch("/zam/event", { method: "POST", body });
      return r.status;
    },
    [control, kind],
  );
}

// Starts deploy/start-local (two instances of `demoBin` on one throw-away PostgreSQL
// database behind nginx, on 127.0.0.1) with `env` added; `ready` resolves to its KEY=value
// lines once it is up. Whatever happens to this process, the cluster goes with it.
export function startLocalCluster(demoBin, env = {}) {
  const child = spawn(path.join(repoRoot, "deploy/start-local"), [], {
    stdio: ["ignore", "pipe", "pipe"],
    // An instance sent SIGTERM stops at once: the failover case plays one that is gone.
    env: {
      ...process.env,
      ZAM_DEMO: demoBin,
      ZAM_DRAIN_TIMEOUT: "0",
      ZAM_PG_NO_FSYNC: "1",
      ...env,
    },
  });
  let output = "";
  const ready = new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      output += chunk;
      if (/^ZAM_READY=1$/m.test(output))
        resolve(Object.fromEntries(output.match(/^ZAM_\w+=.*$/gm).map((l) => l.split(/=(.*)/s, 2))));
    });
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("exit", (code) => reject(new Error(`deploy/start-local exited (${code}): ${output}`)));
    child.on("error", reject);
  });
  const kill = () => child.exitCode === null && child.kill("SIGTERM");
  process.on("exit", kill);
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    }
  };
  return { ready, stop, output: () => output };
}
