// How long a revoked or regranted permission takes to show on another user's open order
// form, in chromium on the demo: the administrator, in Security Settings, removes "Approve
// orders" from Sales and gives it back, round after round; clerk's "Save order" turns
// disabled, then enabled, without a click; from the administrator's page being back (the
// grant is written) to the button on clerk's screen. Target: under a second.
//
//   ZAM_DEMO=build/release/apps/demo node bench/push/order-latency.mjs [ROUNDS]
import { performance } from "node:perf_hooks";
import {
  clickTreeItem,
  launchBrowser,
  newSession,
  settled,
  signIn,
  startDemo,
} from "../../tests/e2e/harness.mjs";

const rounds = Number(process.argv[2] || 20);
const ADMIN = "Bench-Root-Pa55word";
const SAMPLE = "Bench-Sample-Pa55word";
const PERMISSION = "Approve orders";
const demo = await startDemo([], { env: { ZAM_ADMIN_PASSWORD: ADMIN, ZAM_SAMPLE_PASSWORD: SAMPLE } });
const browser = await launchBrowser();

const admin = await newSession(browser, demo.url);
await signIn(admin, "admin", ADMIN);
// "Save order" is enabled for holders of the permission only.
await admin.getByRole("button", { name: "Form Policies" }).click();
await admin.locator("#TVCOMPONENTS").waitFor();
await admin.locator("#EDADDPOLICY input").pressSequentially(PERMISSION);
await admin.getByRole("button", { name: "Add Policy" }).and(admin.locator(":enabled")).click();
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
// The removal asks first; the benchmark always agrees.
admin.on("dialog", (d) => d.accept());

const clerk = await newSession(browser, demo.url);
await signIn(clerk, "clerk", SAMPLE);
await clerk.getByRole("button", { name: "Business Form: Orders" }).click();
await clerk.locator("#EDCUSTOMER input").waitFor();

const times = [];
const shows = async (disabled) => {
  const t0 = performance.now();
  await clerk.waitForFunction((want) => document.querySelector("#BTSAVE")?.disabled === want, disabled, {
    polling: "raf",
  });
  times.push(performance.now() - t0);
};
for (let i = 0; i < rounds; ++i) {
  await clickTreeItem(admin, "TVGROUPS", PERMISSION, "Sales");
  await admin.locator("#BTREMOVEPERMGROUP").click();
  await settled(admin);
  await shows(true);
  await clickTreeItem(admin, "TVGROUPS", "Sales");
  await clickTreeItem(admin, "TVPERMGROUPS", PERMISSION);
  await admin.locator("#BTADDPERMGROUP").click();
  await settled(admin);
  await shows(false);
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(1);
console.log(`changes ${times.length}: median ${at(0.5)} ms, 90% ${at(0.9)} ms, worst ${at(1)} ms`);
await browser.close();
await demo.stop();
