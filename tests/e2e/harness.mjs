// Test harness of the browser tests: starts the demo on a free port of 127.0.0.1 and a
// headless chromium driven by playwright-core.
//
//   ZAM_DEMO  the demo binary (default build/release/apps/demo, from the repository root)
//   CHROMIUM  the browser (default: chromium found on PATH)
import { spawn } from "node:child_process";
import { accessSync, constants, mkdtempSync, rmSync } from "node:fs";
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
export async function startDemo(extraArgs = []) {
  const bin = path.resolve(root, process.env.ZAM_DEMO || "build/release/apps/demo");
  const dir = mkdtempSync(path.join(tmpdir(), "zam-e2e-"));
  const child = spawn(bin, ["--port", "0", "--db", path.join(dir, "demo.db"), ...extraArgs], {
    stdio: ["ignore", "pipe", "pipe"],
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
    rmSync(dir, { recursive: true, force: true });
    return child.exitCode;
  };
  return { url, stop, child, output: () => output };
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
