// A live security form whose push stream drops, in chromium through the demo: the watching
// administrator's page reaches the demo through a small TCP relay the test holds, which can
// end the page's stream (as a server going away would) and turn its reconnects away for a
// while. A change another administrator makes meanwhile shows once the stream is back,
// without a click, with the highlight as it was; the page never holds more than one stream,
// and the browser's own EventSource reconnects (the page makes no second one).
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  adminPasswordFile,
  adminSecurityPage,
  clickRow,
  expandRow,
  launchBrowser,
  settled,
  startDemo,
  treeRow,
  visibleButton,
} from "./harness.mjs";

const PASSWORD = "Root-Key-Pa55word";

// Relays 127.0.0.1:<own port> to the demo. A connection whose request is the push stream's
// counts as a stream while it is open; cut() ends the open ones, and while refusing, a new
// one is closed before it reaches the demo, as when the server cannot be reached.
async function startRelay(target) {
  const { hostname, port } = new URL(target);
  const streams = new Set();
  const relay = { open: 0, most: 0, refused: 0, opened: 0, refusing: false };
  const server = net.createServer((client) => {
    const upstream = net.connect(Number(port), hostname);
    let stream = false;
    const gone = () => {
      client.destroy();
      upstream.destroy();
      if (stream && streams.delete(client)) relay.open--;
    };
    client.on("data", (chunk) => {
      if (!stream && chunk.toString("latin1").startsWith("GET /zam/push")) {
        if (relay.refusing) {
          relay.refused++;
          gone();
          return;
        }
        stream = true;
        streams.add(client);
        relay.opened++;
        relay.most = Math.max(relay.most, ++relay.open);
      }
      upstream.write(chunk);
    });
    upstream.on("data", (chunk) => client.write(chunk));
    client.on("close", gone);
    upstream.on("close", gone);
    client.on("error", gone);
    upstream.on("error", gone);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  relay.url = `http://127.0.0.1:${server.address().port}/`;
  // Ends every open stream the way a server closing it does (the connection is shut).
  relay.cut = () => {
    for (const s of streams) s.end();
  };
  relay.close = () =>
    new Promise((resolve) => {
      for (const s of streams) s.destroy();
      server.close(resolve);
      server.closeAllConnections?.();
    });
  return relay;
}

// Polls a condition of the test's own (the relay's counts), without bounding it in time: the
// test runner's timeout catches a condition that never comes.
async function until(condition) {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 25));
}

describe("a live form whose push stream drops, in chromium", () => {
  let dir;
  let demo;
  let relay;
  let browser;
  let one; // makes the change, straight to the demo
  let other; // watches, through the relay

  const button = visibleButton;
  const row = treeRow;
  const clickItem = clickRow;
  const expand = expandRow;
  // The captions of the rows under `parent`'s branch.
  const under = (page, tree, parent) =>
    page.evaluate(
      ([id, want]) =>
        [...document.querySelectorAll(`#${id} [role=treeitem]`)]
          .filter((r) => {
            const li = r.closest("ul[role=group]")?.closest("li");
            return li?.querySelector(":scope > .zam-item .zam-cap")?.textContent === want;
          })
          .map((r) => r.querySelector(".zam-cap").textContent),
      [tree, parent],
    );
  const highlighted = (page, tree) =>
    page
      .locator(`#${tree} [role=treeitem][aria-selected=true] .zam-cap`)
      .evaluateAll((cs) => cs.map((c) => c.textContent));

  async function administrator(url) {
    const context = await browser.newContext();
    // Counts the event streams the page itself makes: the browser's reconnects are not new ones.
    await context.addInitScript(() => {
      const Native = window.EventSource;
      window.zamStreamsMade = 0;
      window.EventSource = function (...args) {
        window.zamStreamsMade++;
        return new Native(...args);
      };
      window.EventSource.prototype = Native.prototype;
    });
    return adminSecurityPage(context, url, PASSWORD);
  }

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-reconnect-"));
    const file = adminPasswordFile(dir, PASSWORD);
    demo = await startDemo(["--admin-password-file", file]);
    relay = await startRelay(demo.url);
    browser = await launchBrowser();
    one = await administrator(demo.url);
    other = await administrator(relay.url);
  });

  after(async () => {
    await browser?.close();
    await relay?.close();
    if (demo) assert.equal(await demo.stop(), 0, `the demo did not stop cleanly:\n${demo.output()}`);
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("a change made while the stream was down arrives once it is back, highlight kept", async () => {
    await clickItem(other, "TVUSERS", "admin");
    await expand(other, "TVUSERS", "admin");
    await until(() => relay.open === 1);
    // From here on: the pages before this one (sign-in, home) have gone with their streams.
    relay.most = relay.open;
    const granted = await under(other, "TVUSERS", "admin");
    const permission = (
      await other.locator("#TVPERMISSIONS [role=treeitem] .zam-cap").allTextContents()
    ).find((p) => !granted.includes(p));
    assert.ok(permission, "a permission admin does not have");

    // The stream ends and the reconnects are turned away: the page is left without one.
    relay.refusing = true;
    relay.cut();
    await until(() => relay.open === 0 && relay.refused >= 1);
    assert.equal(await other.evaluate(() => window.zam.stream.readyState), 0 /* CONNECTING */);

    await clickItem(one, "TVUSERS", "admin");
    await clickItem(one, "TVPERMISSIONS", permission);
    await button(one, "Add Permisson").click();
    await settled(one);

    // Reachable again: the browser's next reconnect is told at once to catch up.
    const opened = relay.opened;
    relay.refusing = false;
    await until(() => relay.opened > opened);
    await other.waitForFunction(
      ([want, parent]) =>
        [...document.querySelectorAll("#TVUSERS [role=treeitem]")].some((r) => {
          if (r.querySelector(".zam-cap")?.textContent !== want) return false;
          const li = r.closest("ul[role=group]")?.closest("li");
          return li?.querySelector(":scope > .zam-item .zam-cap")?.textContent === parent;
        }),
      [permission, "admin"],
    );
    assert.deepEqual(await highlighted(other, "TVUSERS"), ["admin"]);
    assert.equal(await other.evaluate(() => window.zam.stream.readyState), 1 /* OPEN */);
    assert.equal(await other.evaluate(() => window.zamStreamsMade), 1);
    assert.equal(relay.open, 1);
    assert.equal(relay.most, 1, "the page never held two streams at once");
  });
});
