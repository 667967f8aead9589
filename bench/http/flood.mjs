#!/usr/bin/env node
// One client against a running server on 127.0.0.1, the other client measuring meanwhile:
//   pages  PAGES anonymous `GET /` (no cookie) from 127.0.0.1 over CONNS keep-alive
//          connections: how many were answered 200 / 429 / 503, and whether a browser that
//          already has its session (from 127.0.0.2, cookie kept) was answered throughout;
//   slow   SLOW connections from 127.0.0.1 that send half a request header and then a byte
//          every 5 s (slow loris), held for HOLD seconds: how many the server closed at once,
//          how many it dropped later, and the slowest answer to the other client meanwhile.
// The other client asks every 200 ms; an answer slower than 1 s counts as a miss.
//
// usage: node bench/http/flood.mjs PORT       (start the server first, e.g. ./run --port 8080
//        or build/.../apps/example/example --port 8080)
// env:   PAGES=100000 CONNS=16 SLOW=2000 HOLD=15 OTHER=127.0.0.2
import net from "node:net";

const port = Number(process.argv[2]);
if (!port) {
  console.error("usage: node bench/http/flood.mjs PORT");
  process.exit(2);
}
const env = (name, fallback) => Number(process.env[name] ?? fallback);
const pages = env("PAGES", 100000);
const conns = env("CONNS", 16);
const slow = env("SLOW", 2000);
const hold = env("HOLD", 15);
const other = process.env.OTHER ?? "127.0.0.2";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One request on a fresh connection from `from`; resolves with status and headers, or null
// when the connection ends without an answer or 5 s pass.
function request(from, head) {
  return new Promise((resolve) => {
    const s = net.connect({ host: "127.0.0.1", port, localAddress: from });
    let got = "";
    const done = (v) => {
      clearTimeout(timer);
      s.destroy();
      resolve(v);
    };
    const timer = setTimeout(() => done(null), 5000);
    s.on("connect", () => s.write(head));
    s.on("data", (d) => {
      got += d.toString("latin1");
      const end = got.indexOf("\r\n\r\n");
      if (end >= 0) done({ status: Number(got.slice(9, 12)), head: got.slice(0, end) });
    });
    s.on("error", () => done(null));
    s.on("close", () => done(null));
  });
}

// The other client: a browser with its session, asking every 200 ms until stop() is called.
async function otherClient() {
  const first = await request(other, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const m = first && /set-cookie: *([^;\r\n]*)/i.exec(first.head);
  const cookie = m ? `Cookie: ${m[1]}\r\n` : "";
  const stats = { asked: 0, answered: 0, slower: 0, worstMs: 0, statuses: {} };
  let running = true;
  const loop = (async () => {
    while (running) {
      const t0 = performance.now();
      const r = await request(other, `GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n${cookie}Connection: close\r\n\r\n`);
      const ms = performance.now() - t0;
      stats.asked++;
      if (r) {
        stats.answered++;
        stats.statuses[r.status] = (stats.statuses[r.status] ?? 0) + 1;
      }
      if (!r || ms > 1000) stats.slower++;
      stats.worstMs = Math.max(stats.worstMs, ms);
      await sleep(200);
    }
  })();
  return async () => {
    running = false;
    await loop;
    return stats;
  };
}

// CONNS keep-alive connections, each sending its share of the PAGES requests one at a time.
async function floodPages() {
  const statuses = {};
  let next = 0;
  const worker = () =>
    new Promise((resolve) => {
      const s = net.connect({ host: "127.0.0.1", port });
      let buf = "";
      const send = () => {
        if (next >= pages) return s.end();
        next++;
        s.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      };
      s.on("connect", send);
      s.on("data", (d) => {
        buf += d.toString("latin1");
        for (;;) {
          const end = buf.indexOf("\r\n\r\n");
          if (end < 0) return;
          const m = /content-length: *(\d+)/i.exec(buf.slice(0, end));
          const total = end + 4 + (m ? Number(m[1]) : 0);
          if (buf.length < total) return;
          const status = Number(buf.slice(9, 12));
          statuses[status] = (statuses[status] ?? 0) + 1;
          buf = buf.slice(total);
          send();
        }
      });
      s.on("error", () => {});
      s.on("close", resolve);
    });
  const t0 = performance.now();
  // A connection the server closes (a refusal) is replaced until every request was sent.
  await Promise.all(
    Array.from({ length: conns }, async () => {
      for (let tries = 0; next < pages && tries < 1000; tries++) await worker();
    }),
  );
  return { seconds: ((performance.now() - t0) / 1000).toFixed(1), statuses };
}

async function holdSlow() {
  const sockets = [];
  let closedAtOnce = 0, droppedLater = 0, opened = 0;
  for (let i = 0; i < slow; i++) {
    const s = net.connect({ host: "127.0.0.1", port });
    const started = performance.now();
    s.on("connect", () => {
      opened++;
      s.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    });
    s.on("error", () => {});
    s.on("close", () => (performance.now() - started < 1000 ? closedAtOnce++ : droppedLater++));
    sockets.push(s);
    if (i % 100 === 99) await sleep(10);
  }
  const trickle = setInterval(() => {
    for (const s of sockets) if (!s.destroyed) s.write("X");
  }, 5000);
  await sleep(hold * 1000);
  clearInterval(trickle);
  const stillHeld = sockets.filter((s) => !s.destroyed).length;
  for (const s of sockets) s.destroy();
  return { opened, closedAtOnce, droppedLater, stillHeld };
}

const stopA = await otherClient();
const flood = await floodPages();
const a = await stopA();
console.log(`pages: ${pages} in ${flood.seconds} s, answers ${JSON.stringify(flood.statuses)}`);
console.log(`  other client: ${a.answered}/${a.asked} answered ${JSON.stringify(a.statuses)}, ` +
            `${a.slower} missing or over 1 s, slowest ${a.worstMs.toFixed(0)} ms`);
const stopB = await otherClient();
const held = await holdSlow();
const b = await stopB();
console.log(`slow: ${slow} connections, ${JSON.stringify(held)}`);
console.log(`  other client: ${b.answered}/${b.asked} answered ${JSON.stringify(b.statuses)}, ` +
            `${b.slower} missing or over 1 s, slowest ${b.worstMs.toFixed(0)} ms`);
