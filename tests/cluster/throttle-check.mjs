// Failed sign-ins counted by one instance hold the user back on another: fails USER's sign-in
// on instance one until three failures have counted (each once the last one's delay is over),
// then signs in with the right password on instance two, which must refuse it unchecked
// ("Too many failed attempts. Try again in N seconds."), and again once those N seconds are
// over, which must succeed. Plain HTTP as the page script posts (docs/web.md).
//
//   node tests/cluster/throttle-check.mjs --one URL --two URL --user NAME --password-file FILE
//
// Prints one JSON line (failures, the refusal on two, whether the later sign-in went
// through); exits 1 when instance two did not refuse or did not let the user in afterwards.
import { readFileSync } from "node:fs";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => {
    if (a.startsWith("--")) pairs.push([a.slice(2), all[i + 1]]);
    return pairs;
  }, []),
);
const password = readFileSync(args["password-file"], "utf8").split("\n")[0];
const user = args.user;

// A fresh browser session on the instance: its cookies, form id and CSRF token.
async function session(base) {
  const url = base.replace(/\/$/, "");
  const cookies = new Map();
  const keep = (res) => {
    for (const c of res.headers.getSetCookie()) {
      const [pair] = c.split(";");
      const eq = pair.indexOf("=");
      cookies.set(pair.slice(0, eq).trim(), pair.slice(eq + 1).trim());
    }
  };
  const cookie = () => [...cookies].map(([k, v]) => `${k}=${v}`).join("; ");
  const page = await fetch(`${url}/`, { headers: { cookie: cookie() }, redirect: "manual" });
  keep(page);
  const html = await page.text();
  const form = /name="_form" value="([^"]*)"/.exec(html)?.[1] || "";
  const csrf = /name="_csrf" value="([^"]*)"/.exec(html)?.[1] || "";
  // One click on Sign in: the sign-in form's message, or "" once signed in (another form).
  return async (name, secret) => {
    const res = await fetch(`${url}/zam/event`, {
      method: "POST",
      headers: {
        cookie: cookie(),
        "content-type": "application/x-www-form-urlencoded",
        "hx-request": "true",
      },
      body: new URLSearchParams({
        _form: form,
        _csrf: csrf,
        _ctl: "BTSIGNIN",
        _kind: "click",
        _arg: "",
        EDUSER: name,
        EDPASSWORD: secret,
      }).toString(),
      redirect: "manual",
    });
    keep(res);
    const text = await res.text();
    if (res.status !== 200) return `HTTP ${res.status}`;
    if (res.headers.get("hx-refresh")) return "";
    const said = /(Invalid user name or password\.|Too many failed attempts\.[^<]*)/.exec(text);
    return said ? said[1] : text.slice(0, 200);
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let failures = 0;
while (failures < 3) {
  // A session per attempt: an answer carries only what changed, so a second refusal in one
  // session would not repeat the message.
  const said = await (await session(args.one))(user, "not the password");
  if (said === "Invalid user name or password.") failures++;
  else if (/^Too many/.test(said)) await sleep(500);
  else throw new Error(`instance one answered: ${said}`);
}
const refusal = await (await session(args.two))(user, password);
const seconds = Number(/in (\d+) seconds?\./.exec(refusal)?.[1] || 0);
if (seconds) await sleep(seconds * 1000 + 200);
const later = await (await session(args.two))(user, password);
const ok = /^Too many failed attempts/.test(refusal) && later === "";
console.log(JSON.stringify({ failures, refusalOnTwo: refusal, signedInAfterTheDelay: later === "" }));
process.exit(ok ? 0 : 1);
