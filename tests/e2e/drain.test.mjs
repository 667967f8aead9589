// The demo taken out of service in chromium: SIGTERM turns /readyz to 503 and refuses new
// visitors with 503 and Retry-After, while the signed-in user goes on working; the process
// ends when that user signs out. Its /metrics (on a port of its own) count the refused
// sign-in and the signed-in session.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { closeBrowserAndDemo, launchBrowser, newSession, signIn, startDemo } from "./harness.mjs";

const SAMPLE_PASSWORD = "sample-Qz7w-Pa55";

// Sample name with labels -> value, from the Prometheus text format.
async function scrape(url) {
  const r = await fetch(url);
  assert.equal(r.status, 200);
  const samples = {};
  for (const line of (await r.text()).split("\n")) {
    if (!line || line.startsWith("#")) continue;
    const m = line.match(/^(\S+) (\S+)$/);
    assert.ok(m, `not the text format: ${line}`);
    samples[m[1]] = Number(m[2]);
  }
  return samples;
}

describe("draining the demo", () => {
  let browser;
  let demo;
  let metricsUrl;

  before(async () => {
    browser = await launchBrowser();
    demo = await startDemo(["--drain-timeout", "600", "--metrics-address", "127.0.0.1:0"], {
      env: { ZAM_ADMIN_PASSWORD: "Demo-Key-Qz7w-1", ZAM_SAMPLE_PASSWORD: SAMPLE_PASSWORD },
    });
    for (let i = 0; i < 200 && !metricsUrl; i++) {
      metricsUrl = demo.output().match(/metrics at (http:\/\/127\.0\.0\.1:\d+\/metrics)/)?.[1];
      if (!metricsUrl) await new Promise((r) => setTimeout(r, 25));
    }
    assert.ok(metricsUrl, demo.output());
  });
  after(() => closeBrowserAndDemo(browser, demo));

  test("SIGTERM: newcomers refused, the signed-in user served until signing out", async () => {
    const page = await newSession(browser, demo.url);
    assert.equal(
      await signIn(page, "auditor", "not-it", { expectRefusal: true }),
      "Invalid user name or password.",
    );
    await page.waitForTimeout(1100); // the failed attempt's delay
    await signIn(page, "auditor", SAMPLE_PASSWORD);
    const figures = await scrape(metricsUrl);
    assert.equal(figures["zam_sign_in_refusals_total"], 1);
    assert.equal(figures['zam_sessions{state="signed_in"}'], 1);
    assert.ok(figures['zam_http_requests_total{code="2xx"}'] > 0);
    assert.equal((await fetch(`${demo.url}readyz`)).status, 200);

    const exited = new Promise((resolve) => demo.child.once("exit", resolve));
    demo.child.kill("SIGTERM");
    let ready = 200;
    for (let i = 0; i < 400 && ready === 200; i++) {
      ready = (await fetch(`${demo.url}readyz`)).status;
      if (ready === 200) await new Promise((r) => setTimeout(r, 25));
    }
    assert.equal(ready, 503);
    const newcomer = await fetch(demo.url);
    assert.equal(newcomer.status, 503);
    assert.ok(Number(newcomer.headers.get("retry-after")) >= 1);
    assert.match(newcomer.headers.get("content-type"), /^text\/plain/);
    assert.equal(newcomer.headers.get("set-cookie"), null);

    // The signed-in user works on: a door opens, a reload keeps the session.
    await page.getByRole("button", { name: "Change Password" }).click();
    // Cancel goes back to the main form with a page load of its own: reload once it is in.
    await Promise.all([
      page.waitForEvent("load"),
      page.getByRole("button", { name: "Cancel" }).first().click(),
    ]);
    await page.reload();
    await page.getByRole("button", { name: "Sign out" }).waitFor();
    assert.equal(demo.child.exitCode, null, "the demo must wait for the signed-in user");

    await page.getByRole("button", { name: "Sign out" }).click();
    assert.equal(await exited, 0);
    assert.match(demo.output(), /demo: drained: no signed-in session left/);
  });
});
