// A session of the demo over HTTP, driven as its page script drives it (docs/web.md): the
// session cookie, the form id and CSRF token of the page last loaded, and events posted to
// /zam/event (an answer that asks for a reload loads the page again). Shared by the
// benchmarks that need a real signed-in session.
export class DemoSession {
  // base: "http://127.0.0.1:PORT"; saved: what an earlier session kept (cookies, form, csrf).
  constructor(base, saved) {
    Object.assign(this, { cookies: {}, form: "", csrf: "", page: "" }, saved || {});
    this.base = base;
  }
  cookie() {
    return Object.entries(this.cookies)
      .map(([k, v]) => `${k}=${v}`)
      .join("; ");
  }
  async request(path, body) {
    const res = await fetch(this.base + path, {
      method: body ? "POST" : "GET",
      headers: {
        cookie: this.cookie(),
        "accept-encoding": "gzip",
        ...(body ? { "content-type": "application/x-www-form-urlencoded", "hx-request": "true" } : {}),
      },
      body: body ? new URLSearchParams(body).toString() : undefined,
      redirect: "manual",
    });
    for (const c of res.headers.getSetCookie()) {
      const [pair] = c.split(";");
      const eq = pair.indexOf("=");
      this.cookies[pair.slice(0, eq).trim()] = pair.slice(eq + 1).trim();
    }
    const text = await res.text();
    if (res.status !== 200) throw new Error(`${path}: HTTP ${res.status}: ${text.slice(0, 200)}`);
    return { res, text };
  }
  async load() {
    const { text } = await this.request("/");
    this.page = text;
    this.form = /name="_form" value="([^"]*)"/.exec(text)?.[1] || "";
    this.csrf = /name="_csrf" value="([^"]*)"/.exec(text)?.[1] || "";
  }
  // Fails on the error banner a refused event brings.
  async event(ctl, kind, arg = "", values = {}) {
    const r = await this.request("/zam/event", {
      _form: this.form,
      _csrf: this.csrf,
      _ctl: ctl,
      _kind: kind,
      _arg: arg,
      ...values,
    });
    const banner = /id="zam-error"[^>]*>([^<]+)</.exec(r.text);
    if (banner) throw new Error(`${ctl}: ${banner[1]}`);
    if (r.res.headers.get("hx-refresh")) await this.load();
    return r;
  }
  async signIn(user, password) {
    await this.load();
    await this.event("BTSIGNIN", "click", "", { EDUSER: user, EDPASSWORD: password });
    if (!this.page.includes('id="BTSIGNOUT"')) throw new Error(`${user}: sign-in refused`);
  }
}
