// The web framework in a real browser, against the demo: clicks, typing with asynchronous
// key-ups, confirmation boxes, trees, the form stack, and what the server did as the page
// shows it.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { launchBrowser, settled, startDemo, waitForText } from "./harness.mjs";

describe("web framework in chromium", () => {
  let demo;
  let browser;
  let page;

  before(async () => {
    demo = await startDemo(["--showcase"]);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    if (demo) assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
  });

  beforeEach(async () => {
    // A fresh browser context is a fresh session.
    const context = await browser.newContext();
    page = await context.newPage();
    page.on("pageerror", (e) => assert.fail(`page error: ${e.message}`));
    await page.goto(demo.url);
    await page.waitForSelector("body[data-zam-ready]");
  });

  test("a button click reaches the server and its answer updates the page", async () => {
    await page.getByRole("button", { name: "Click me" }).click();
    await waitForText(page, "#LBCLICKS", "Clicks: 1");
    await page.getByRole("button", { name: "Click me" }).click();
    await waitForText(page, "#LBCLICKS", "Clicks: 2");
    assert.equal(await page.locator("#zam-lock").isHidden(), true);
  });

  test("the page is covered while a click is under way, but not while typing", async () => {
    // Each event waits at the network until the test lets it through.
    const gates = [];
    await page.route("**/zam/event", async (route) => {
      await new Promise((resolve) => gates.push(resolve));
      await route.continue();
    });
    const letThrough = async () => {
      while (gates.length === 0) await new Promise((r) => setTimeout(r, 10));
      gates.shift()();
    };
    await page.getByRole("button", { name: "Click me" }).click();
    await page.locator("#zam-lock").waitFor({ state: "visible" });
    await letThrough();
    await waitForText(page, "#LBCLICKS", "Clicks: 1");
    await page.locator("#zam-lock").waitFor({ state: "hidden" });

    await page.getByLabel("Your name:").pressSequentially("x");
    await page.waitForFunction(() => document.body.getAttribute("data-zam-pending") === "1");
    assert.equal(await page.locator("#zam-lock").isHidden(), true);
    await letThrough();
    await waitForText(page, "#LBECHO", "Hello, x!");
    await page.unroute("**/zam/event");
  });

  test("typing raises asynchronous key-ups whose answer echoes the text, escaped", async () => {
    const entry = page.getByLabel("Your name:");
    await entry.pressSequentially("Ada <b>");
    await waitForText(page, "#LBECHO", "Hello, Ada <b>!");
    assert.equal(await page.locator("#LBECHO b").count(), 0);
    assert.equal(await entry.inputValue(), "Ada <b>");
  });

  test("a confirm box lets the click through only when accepted", async () => {
    await page.getByRole("button", { name: "Click me" }).click();
    await waitForText(page, "#LBCLICKS", "Clicks: 1");

    page.once("dialog", (d) => d.dismiss());
    await page.getByRole("button", { name: "Reset counter" }).click();
    // A later event is answered after any earlier one: had the dismissed click been sent,
    // the counter would be reset by now.
    await page.getByRole("button", { name: "Click me" }).click();
    await waitForText(page, "#LBCLICKS", "Clicks: 2");
    assert.equal(await page.locator("#LBRESETS").textContent(), "Resets: 0");

    let asked = "";
    page.once("dialog", (d) => {
      asked = d.message();
      d.accept();
    });
    await page.getByRole("button", { name: "Reset counter" }).click();
    await waitForText(page, "#LBRESETS", "Resets: 1");
    assert.equal(await page.locator("#LBCLICKS").textContent(), "Clicks: 0");
    assert.equal(asked, "Are you sure you want to reset the counter?");
  });

  test("tree items expand in the browser and a click highlights the item", async () => {
    const tree = page.getByRole("tree", { name: "Demo tree" });
    const fruit = tree.getByRole("treeitem", { name: "Fruit" });
    assert.equal(await fruit.getAttribute("aria-expanded"), "false");
    await fruit.locator(".zam-exp").click();
    assert.equal(await fruit.getAttribute("aria-expanded"), "true");
    await tree.getByRole("treeitem", { name: "Banana" }).click();
    await waitForText(page, "#LBSELECTED", "Selected: Banana");
    const banana = tree.getByRole("treeitem", { name: "Banana" });
    assert.equal(await banana.getAttribute("aria-selected"), "true");
    assert.equal(await banana.locator('span[style="background-color:blue"]').count(), 1);
    // The expansion survives the answer, which carried only rows.
    assert.equal(await fruit.getAttribute("aria-expanded"), "true");
  });

  test("tree and buttons work from the keyboard", async () => {
    const tree = page.getByRole("tree", { name: "Demo tree" });
    await tree.focus();
    await page.keyboard.press("ArrowRight"); // expands Fruit
    await page.keyboard.press("ArrowDown"); // Apple
    await page.keyboard.press("Enter");
    await waitForText(page, "#LBSELECTED", "Selected: Apple");
    await page.getByRole("button", { name: "Click me" }).focus();
    await page.keyboard.press("Space");
    await waitForText(page, "#LBCLICKS", "Clicks: 1");
  });

  test("a collapsed branch's children come from the server when it is expanded", async () => {
    const tree = page.getByRole("tree", { name: "Demo tree" });
    const treeitem = (name) => tree.getByRole("treeitem", { name });
    // Collapsed branches are sent without their children.
    assert.equal(await tree.locator("[role=treeitem]").count(), 3);
    const events = [];
    page.on("request", (r) => {
      if (r.url().endsWith("/zam/event")) events.push(r.postData());
    });

    // By mouse: the expander loads the children once; closing and opening again is local.
    const fruit = treeitem("Fruit");
    await fruit.locator(".zam-exp").click();
    await treeitem("Cherry").waitFor();
    assert.deepEqual(
      await fruit.locator("xpath=..").locator(":scope > ul .zam-cap").allTextContents(),
      ["Apple", "Banana", "Cherry"],
    );
    assert.equal(await fruit.getAttribute("aria-expanded"), "true");
    await fruit.locator(".zam-exp").click();
    assert.equal(await treeitem("Apple").isVisible(), false);
    await fruit.locator(".zam-exp").click();
    assert.equal(await treeitem("Apple").isVisible(), true);
    await page.waitForFunction(() => document.body.getAttribute("data-zam-pending") === "0");
    assert.equal(events.filter((e) => e.includes("_kind=expand")).length, 1);

    // By keyboard: ArrowRight on Vegetables loads and opens it, and the next key sees its
    // children; ArrowLeft closes it again.
    await tree.focus();
    await page.keyboard.press("ArrowDown"); // Apple
    await page.keyboard.press("ArrowDown"); // Banana
    await page.keyboard.press("ArrowDown"); // Cherry
    await page.keyboard.press("ArrowDown"); // Vegetables
    const vegetables = treeitem("Vegetables");
    assert.equal(await vegetables.getAttribute("aria-expanded"), "false");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown"); // Carrot, once loaded
    await page.keyboard.press("Enter");
    await waitForText(page, "#LBSELECTED", "Selected: Carrot");
    assert.equal(await vegetables.getAttribute("aria-expanded"), "true");
    await page.keyboard.press("ArrowLeft"); // to Vegetables
    await page.keyboard.press("ArrowLeft"); // closes it
    assert.equal(await vegetables.getAttribute("aria-expanded"), "false");
    assert.equal(await treeitem("Carrot").isVisible(), false);

    // Enter on a collapsed branch opens it too.
    await page.keyboard.press("ArrowDown"); // <Markup & such>
    await page.keyboard.press("Enter");
    await treeitem("a & b").waitFor();
    await waitForText(page, "#LBSELECTED", "Selected: <Markup & such>");
    assert.equal(await treeitem("<Markup & such>").getAttribute("aria-expanded"), "true");
  });

  test("markup in item captions that the application escaped shows as text", async () => {
    const tree = page.getByRole("tree", { name: "Demo tree" });
    await tree.getByRole("treeitem", { name: "<Markup & such>" }).locator(".zam-exp").click();
    const item = tree.getByRole("treeitem", { name: "<b>not bold</b>" });
    await item.waitFor(); // the children come with the answer to the expansion
    assert.equal(await item.isVisible(), true);
    assert.equal(await item.locator("b").count(), 0);
  });

  test("tabs switch in the browser, by mouse and keyboard, and the server keeps the choice", async () => {
    const about = page.getByRole("tab", { name: "About" });
    await about.click();
    assert.equal(await page.getByRole("tabpanel").filter({ hasText: "Every event" }).isVisible(), true);
    assert.equal(await page.getByRole("tree", { name: "Demo tree" }).isVisible(), false);
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.getByRole("tab", { name: "Tree" }).getAttribute("aria-selected"), "true");
    await page.keyboard.press("ArrowRight");
    assert.equal(await about.getAttribute("aria-selected"), "true");
    // The next event tells the server; a reloaded page shows the same tab.
    await page.getByRole("button", { name: "Click me" }).click();
    await waitForText(page, "#LBCLICKS", "Clicks: 1");
    await page.reload();
    await page.waitForSelector("body[data-zam-ready]");
    assert.equal(await page.getByRole("tab", { name: "About" }).getAttribute("aria-selected"), "true");
  });

  test("a shown form replaces the page and releasing it returns to the one below", async () => {
    await page.getByRole("button", { name: "Click me" }).click();
    await waitForText(page, "#LBCLICKS", "Clicks: 1");
    await Promise.all([
      page.waitForEvent("load"),
      page.getByRole("button", { name: "Open a second form" }).click(),
    ]);
    await page.getByText("This is the second form.").waitFor();
    assert.equal(await page.title(), "Second form");
    await Promise.all([page.waitForEvent("load"), page.getByRole("button", { name: "Close" }).click()]);
    await page.waitForSelector("#LBCLICKS");
    assert.equal(await page.locator("#LBCLICKS").textContent(), "Clicks: 1");
    await settled(page);
  });
});
