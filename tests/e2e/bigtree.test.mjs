// Long lists in chromium, on a generated database of 10,001 users (bench/data/make-big.sh):
// the security form's first page carries a window of each tree; scrolling brings in the next
// rows, End reaches the last user with the last page of rows only (a block stands for those
// before it), scrolling into that block fills the part in view, and a user highlighted far
// down (a row that was not in the first page) works with the form's commands.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { adminPasswordFile, launchBrowser, repoRoot, settled, startDemo } from "./harness.mjs";

const PASSWORD = "big-Tree-Pa55word";

describe("long lists in chromium", () => {
  let dir;
  let demo;
  let browser;
  let page;
  let answerBytes = 0;

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-big-"));
    const file = adminPasswordFile(dir, PASSWORD);
    const made = spawnSync(
      path.join(repoRoot, "bench/data/make-big.sh"),
      ["--out", path.join(dir, "demo.db"), "--password-file", file],
      { encoding: "utf8", env: { ...process.env, ZAM_DEMO: path.resolve(repoRoot, process.env.ZAM_DEMO || "build/release/apps/demo") } },
    );
    assert.equal(made.status, 0, made.stderr + made.stdout);
    demo = await startDemo([], { dir });
    browser = await launchBrowser();
    page = await (await browser.newContext()).newPage();
    page.on("pageerror", (e) => assert.fail(`page error: ${e.message}`));
    page.on("response", async (res) => {
      if (res.request().method() !== "POST") return;
      try {
        answerBytes += (await res.body()).length;
      } catch {}
    });
    await page.goto(demo.url);
    await page.waitForSelector("body[data-zam-ready]");
    await page.locator("#EDUSER input").fill("admin");
    await page.locator("#EDPASSWORD input").fill(PASSWORD);
    await Promise.all([page.waitForEvent("load"), page.getByRole("button", { name: "Sign in" }).click()]);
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

  const topRows = () =>
    page.evaluate(() => document.querySelectorAll("#TVUSERS-c > li:not(.zam-gap)").length);
  const gaps = () =>
    page.evaluate(() => [...document.querySelectorAll("#TVUSERS-c > li.zam-gap")].map((g) => Number(g.dataset.zamGap)));
  const activeCaption = () =>
    page.evaluate(() => document.querySelector("#TVUSERS .zam-active .zam-cap")?.textContent);

  test("the first page holds a window of each tree, and scrolling brings in the next rows", async () => {
    assert.equal(await page.title(), "Security Settings");
    const html = await page.content();
    assert.ok(html.length < 150 * 1024, `the page is ${html.length} bytes`);
    assert.equal(await topRows(), 100);
    // The block below stands for the other 9,901 users: the scroll bar shows the whole length.
    assert.equal(await page.locator("#TVUSERS-more").getAttribute("data-zam-more"), "9901");
    const scrollable = await page.locator("#TVUSERS").evaluate((t) => t.scrollHeight / t.clientHeight);
    assert.ok(scrollable > 400, `the tree scrolls ${scrollable} boxes`);
    answerBytes = 0;
    // Down past the hundred rows the page holds, whatever height the style sheet gives them.
    await page
      .locator("#TVUSERS")
      .evaluate((t) => (t.scrollTop = 100 * t.querySelector(".zam-item").getBoundingClientRect().height));
    await page.waitForFunction(() => document.querySelectorAll("#TVUSERS-c > li").length > 100);
    await settled(page);
    assert.ok(answerBytes < 60 * 1024, `the rows took ${answerBytes} bytes`);
  });

  test("End reaches the last user with a small answer, and Home the first", async () => {
    const before = await topRows();
    await page.locator("#TVUSERS").focus();
    answerBytes = 0;
    await page.keyboard.press("End");
    await page.waitForFunction(
      () => document.querySelector("#TVUSERS .zam-active .zam-cap")?.textContent === "u10000",
    );
    await settled(page);
    assert.ok(answerBytes < 40 * 1024, `End took ${answerBytes} bytes`);
    assert.equal(await page.locator("#TVUSERS-more").getAttribute("data-zam-more"), "0");
    // The rows between those scrolled to and the last page stand in one block.
    const rows = await topRows();
    assert.ok(rows < before + 200, `the page holds ${rows} rows`);
    assert.deepEqual(await gaps(), [10001 - rows]);
    await page.keyboard.press("Home");
    assert.equal(await activeCaption(), "admin");
    await page.keyboard.type("u99");
    assert.equal(await activeCaption(), "u99");
  });

  test("scrolling into the middle of the block fills the part in view, and a row there is chosen", async () => {
    answerBytes = 0;
    await page
      .locator("#TVUSERS")
      .evaluate((t) => (t.scrollTop = 5000 * t.querySelector(".zam-item").getBoundingClientRect().height));
    await page.waitForFunction(() => [...document.querySelectorAll("#TVUSERS-c > li > .zam-item .zam-cap")].some((c) => c.textContent === "u5000"));
    await settled(page);
    assert.ok(answerBytes < 40 * 1024, `the rows took ${answerBytes} bytes`);
    assert.equal((await gaps()).length, 2);
    const total = (await topRows()) + (await gaps()).reduce((a, b) => a + b, 0);
    assert.equal(total, 10001);
    await page.locator("#TVUSERS .zam-cap").getByText("u5000", { exact: true }).click();
    await settled(page);
    await page.keyboard.press("ArrowDown");
    assert.equal(await activeCaption(), "u5001");
    // Up from the first row filled, onto the block above it: the key waits for its rows.
    const first = await page.evaluate(
      () => document.querySelector("#TVUSERS-c > li.zam-gap + li > .zam-item .zam-cap").textContent,
    );
    await page.locator("#TVUSERS .zam-cap").getByText(first, { exact: true }).click();
    await settled(page);
    await page.keyboard.press("ArrowUp");
    const above = `u${Number(first.slice(1)) - 1}`;
    await page.waitForFunction(
      (name) => document.querySelector("#TVUSERS .zam-active .zam-cap")?.textContent === name,
      above,
    );
    await settled(page);
    assert.equal(await topRows() + (await gaps()).reduce((a, b) => a + b, 0), 10001);
  });

  test("a user found by part of the name is highlighted and granted a permission", async () => {
    answerBytes = 0;
    await page.locator("#FDUSERSFIND input").pressSequentially("U999", { delay: 20 });
    await page.waitForFunction(() => document.getElementById("FDUSERSFOUND")?.textContent === "11 of 10,001");
    await settled(page);
    assert.ok(answerBytes < 20 * 1024, `typing took ${answerBytes} bytes`);
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll("#TVUSERS-c > li > .zam-item .zam-cap")].map((c) => c.textContent),
    );
    assert.deepEqual(shown, ["u999", ...Array.from({ length: 10 }, (_, i) => `u999${i}`)]);
    await page.locator("#TVUSERS .zam-cap").getByText("u9995", { exact: true }).click();
    await settled(page);
    await page.locator("#TVPERMISSIONS .zam-cap").getByText("Approve orders", { exact: true }).click();
    await settled(page);
    await page.getByRole("button", { name: "Add Permisson", exact: true }).click();
    await settled(page);
    const row = page.locator("#TVUSERS li").filter({
      has: page.locator(":scope > .zam-item .zam-cap").getByText("u9995", { exact: true }),
    });
    if ((await row.locator(":scope > .zam-item").getAttribute("aria-expanded")) === "false") {
      await row.locator(":scope > .zam-item .zam-exp").click();
      await settled(page);
    }
    await page.waitForFunction(() =>
      [...document.querySelectorAll("#TVUSERS ul[role=group] .zam-cap")].some((c) => c.textContent === "Approve orders"),
    );
    await page.locator("#FDUSERSFIND input").press("Escape");
    await page.waitForFunction(() => document.getElementById("FDUSERSFOUND")?.textContent === "");
    await settled(page);
    assert.equal(await topRows(), 100);
    assert.equal(await page.locator("#TVUSERS-more").getAttribute("data-zam-more"), "9901");
  });

  test("a user highlighted far down works with the commands", async () => {
    await page.locator("#TVUSERS").focus();
    await page.keyboard.press("End");
    await page.waitForFunction(
      () => document.querySelector("#TVUSERS .zam-active .zam-cap")?.textContent === "u10000",
    );
    await page.keyboard.press("ArrowUp");
    assert.equal(await activeCaption(), "u9999");
    await page.keyboard.press(" ");
    await settled(page);
    await Promise.all([
      page.waitForEvent("load"),
      page.getByRole("button", { name: "Edit User", exact: true }).click(),
    ]);
    await page.waitForSelector("body[data-zam-ready]");
    assert.equal(await page.locator("#EDUSERNAME input").inputValue(), "u9999");
    await Promise.all([
      page.waitForEvent("load"),
      page.getByRole("button", { name: "Cancel", exact: true }).click(),
    ]);
    await page.waitForSelector("body[data-zam-ready]");
    // Back on the form, the highlight stays on u9999, far past the first rows.
    await page.locator("#TVUSERS").focus();
    await page.keyboard.press("End");
    await page.waitForFunction(() => !!document.querySelector("#TVUSERS .zam-sel"));
    assert.equal(await page.locator("#TVUSERS .zam-sel .zam-cap").textContent(), "u9999");
    assert.equal(await page.getByRole("button", { name: "Edit User", exact: true }).isEnabled(), true);
  });

  test("type-ahead reaches a name beyond the rows in the page with a small answer", async () => {
    await page.locator("#TVUSERS").focus();
    await page.keyboard.press("Home");
    await page.waitForTimeout(900); // a fresh name, not the end of the last one
    answerBytes = 0;
    await page.keyboard.type("u7777");
    await page.waitForFunction(
      () => document.querySelector("#TVUSERS .zam-active .zam-cap")?.textContent === "u7777",
    );
    await settled(page);
    assert.ok(answerBytes < 40 * 1024, `type-ahead took ${answerBytes} bytes`);
  });
});
