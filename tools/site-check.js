#!/usr/bin/env node
// Opens every page of the built web site in headless Chromium, which may fetch nothing but the
// site itself, and fails on a broken internal link (a missing page or anchor), an image that does
// not load, a request to anywhere else, a failed request, a console error, or a page or a block
// of code that scrolls sideways in a window 1280 pixels wide. Saves screenshots of the home page,
// one reference page and the two articles. The site is served from 127.0.0.1 by this script; the
// browser is driven through the DevTools protocol over a pipe (--remote-debugging-pipe), so it
// needs node and chromium only. The browser and the server are stopped on every exit path.
// Usage: node tools/site-check.js [SITE-DIR] [SCREENSHOT-DIR]   (build/site, build/site-check)
"use strict";
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { spawn } = require("child_process");

const siteDir = path.resolve(process.argv[2] || "build/site");
const shotDir = path.resolve(process.argv[3] || "build/site-check");
const shots = { "index.html": "home.png", "reference/seasonalLeafN.html": "reference.png",
  "articles/daily-values.html": "daily-values.png", "articles/calibration.html": "calibration.png" };
const browserBin = process.env.CHROMIUM || "chromium";
const pageTimeout = 30000;

const problems = [];  // [page, what]
const note = (page, what) => problems.push([page, what]);

// The files of the site, as paths relative to its root.
function walk(dir, rel = "") {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? walk(path.join(dir, e.name), rel + e.name + "/") : [rel + e.name]);
}
// The file a site path names, or null when there is none.
function fileOf(pathname) {
  let rel = decodeURIComponent(pathname).replace(/^\/+/, "");
  if (rel === "" || rel.endsWith("/")) rel += "index.html";
  const file = path.join(siteDir, rel);
  if (!file.startsWith(siteDir + path.sep)) return null;
  return fs.existsSync(file) && fs.statSync(file).isFile() ? file : null;
}

const types = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".png": "image/png",
  ".svg": "image/svg+xml", ".json": "application/json", ".xml": "application/xml", ".woff2": "font/woff2",
  ".woff": "font/woff", ".ttf": "font/ttf", ".txt": "text/plain", ".h": "text/plain", ".map": "application/json" };
const server = http.createServer((req, res) => {
  const file = fileOf(new URL(req.url, "http://x").pathname);
  if (!file) { res.writeHead(404); res.end("not found"); return; }
  res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
  fs.createReadStream(file).pipe(res);
});

let browser = null, profile = null;
const alive = () => browser && browser.exitCode === null && browser.signalCode === null;
function cleanUp() {
  if (alive()) browser.kill("SIGKILL");
  server.close();
  try { if (profile) fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 }); } catch (e) { /* a temporary dir */ }
}
// Closes the browser and waits until it has exited, so that its profile can be removed.
async function shutdown() {
  if (!alive()) return;
  const exited = new Promise((r) => browser.once("exit", r));
  send("Browser.close").catch(() => {});
  await Promise.race([exited, sleep(5000)]);
}
process.on("exit", cleanUp);
for (const sig of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(sig, () => process.exit(2));

// The DevTools protocol over the pipe: JSON messages, each ended by a NUL byte.
let nextId = 1, inbox = "";
const pending = new Map(), listeners = [];
function send(method, params = {}, sessionId) {
  const id = nextId++;
  const msg = { id, method, params };
  if (sessionId) msg.sessionId = sessionId;
  browser.stdio[3].write(JSON.stringify(msg) + "\0");
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject, method }));
}
function receive(chunk) {
  inbox += chunk.toString("utf8");
  let end;
  while ((end = inbox.indexOf("\0")) >= 0) {
    const msg = JSON.parse(inbox.slice(0, end));
    inbox = inbox.slice(end + 1);
    if (msg.id && pending.has(msg.id)) {
      const p = pending.get(msg.id);
      pending.delete(msg.id);
      if (msg.error) p.reject(new Error(`${p.method}: ${msg.error.message}`)); else p.resolve(msg.result);
    } else if (msg.method) {
      for (const l of listeners.slice()) l(msg);
    }
  }
}
// Resolves with the first event 'method' of the session for which 'test' holds, or rejects.
function waitFor(method, sessionId, ms, test = () => true) {
  return new Promise((resolve, reject) => {
    const l = (msg) => {
      if (msg.method === method && msg.sessionId === sessionId && test(msg.params)) {
        listeners.splice(listeners.indexOf(l), 1); clearTimeout(timer); resolve(msg.params);
      }
    };
    const timer = setTimeout(() => {
      listeners.splice(listeners.indexOf(l), 1); reject(new Error(`no ${method} within ${ms} ms`));
    }, ms);
    listeners.push(l);
  });
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What a page holds once loaded: its links, its images and the ids its anchors may name.
const inspect = `JSON.stringify({
  links: [...document.querySelectorAll("a[href]")].map(a => a.href),
  images: [...document.images].map(i => ({ src: i.currentSrc || i.getAttribute("src") || "",
    ok: i.complete && i.naturalWidth > 0 })),
  ids: [...document.querySelectorAll("[id], a[name]")].map(e => e.id || e.getAttribute("name")),
  // What scrolls sideways: the page itself, or a block of code or a table, by its widest line.
  wide: [document.scrollingElement, ...document.querySelectorAll("pre, table")]
    .filter(e => e && e.scrollWidth > e.clientWidth + 1)
    .map(e => e === document.scrollingElement ? "the page" :
      e.tagName.toLowerCase() + ': ' + (e.innerText || "").split(String.fromCharCode(10))
        .reduce((a, b) => (b.length > a.length ? b : a), "").trim().slice(0, 70))
})`;

async function main() {
  if (!fs.existsSync(path.join(siteDir, "index.html"))) throw new Error(`no site in ${siteDir} (make site)`);
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const origin = `http://127.0.0.1:${server.address().port}`;

  profile = fs.mkdtempSync(path.join(os.tmpdir(), "site-check-"));
  browser = spawn(browserBin, ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--remote-debugging-pipe",
    `--user-data-dir=${profile}`, "--no-first-run", "--no-default-browser-check", "--disable-extensions",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--metrics-recording-only", "--window-size=1280,900",
    // A second fence beside the request interception below: no name but the site's resolves.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "about:blank"],
    { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  let browserLog = "";
  browser.stdio[2].on("data", (d) => { browserLog += d; });
  browser.stdio[4].on("data", receive);
  const died = new Promise((_, reject) => browser.on("exit", (code, sig) =>
    reject(new Error(`chromium exited (${sig || code}):\n${browserLog.slice(-2000)}`))));
  browser.on("error", (e) => { console.error(`cannot start ${browserBin}: ${e.message}`); process.exit(1); });

  const run = async () => {
    const { targetId } = await send("Target.createTarget", { url: "about:blank" });
    const { sessionId: s } = await send("Target.attachToTarget", { targetId, flatten: true });
    let page = "(start)";
    listeners.push((msg) => {
      if (msg.sessionId !== s) return;
      const p = msg.params;
      switch (msg.method) {
        case "Fetch.requestPaused":
          if (p.request.url.startsWith(origin + "/") || p.request.url.startsWith("data:")) {
            send("Fetch.continueRequest", { requestId: p.requestId }, s).catch(() => {});
          } else {
            note(page, `request to elsewhere blocked: ${p.request.url}`);
            send("Fetch.failRequest", { requestId: p.requestId, errorReason: "BlockedByClient" }, s).catch(() => {});
          }
          break;
        case "Network.responseReceived":
          if (p.response.status >= 400) note(page, `HTTP ${p.response.status}: ${p.response.url}`);
          break;
        case "Network.loadingFailed":
          if (!p.errorText.startsWith("net::ERR_BLOCKED_BY_CLIENT") && !p.canceled) note(page, `request failed: ${p.errorText}`);
          break;
        case "Runtime.exceptionThrown":
          note(page, `uncaught exception: ${p.exceptionDetails.exception ? p.exceptionDetails.exception.description : p.exceptionDetails.text}`);
          break;
        case "Runtime.consoleAPICalled":
          if (p.type === "error" || p.type === "assert")
            note(page, `console.${p.type}: ${p.args.map((a) => a.value !== undefined ? a.value : a.description).join(" ")}`);
          break;
        case "Log.entryAdded":
          if (p.entry.level === "error") note(page, `console error: ${p.entry.text}${p.entry.url ? " " + p.entry.url : ""}`);
          break;
      }
    });
    for (const domain of ["Page", "Runtime", "Log", "Network"]) await send(`${domain}.enable`, {}, s);
    await send("Fetch.enable", { patterns: [{ urlPattern: "*" }] }, s);

    // Every HTML page on disk, and any page a link names; the home page first.
    const queue = ["index.html", ...walk(siteDir).filter((f) => f.endsWith(".html") && f !== "index.html").sort()];
    const seen = new Set(queue), idsOf = new Map(), linksFrom = [];
    while (queue.length) {
      page = queue.shift();
      const loaded = waitFor("Page.loadEventFired", s, pageTimeout);
      await send("Page.navigate", { url: `${origin}/${page}` }, s);
      await loaded;
      await sleep(150);  // late console messages and image decodes
      const { result } = await send("Runtime.evaluate", { expression: inspect, returnByValue: true }, s);
      const info = JSON.parse(result.value);
      idsOf.set(page, new Set(info.ids));
      for (const img of info.images) if (!img.ok) note(page, `image does not load: ${img.src || "(empty src)"}`);
      for (const w of info.wide) note(page, `scrolls sideways at 1280 pixels: ${w}`);
      for (const href of info.links) {
        if (!href.startsWith(origin + "/")) continue;  // other sites are linked to, never fetched
        const u = new URL(href);
        const file = fileOf(u.pathname);
        if (!file) { note(page, `broken link: ${u.pathname}`); continue; }
        const target = path.relative(siteDir, file).split(path.sep).join("/");
        if (target.endsWith(".html")) {
          if (!seen.has(target)) { seen.add(target); queue.push(target); }
          if (u.hash.length > 1) linksFrom.push([page, target, decodeURIComponent(u.hash.slice(1))]);
        }
      }
      if (shots[page]) {
        fs.mkdirSync(shotDir, { recursive: true });
        const { data } = await send("Page.captureScreenshot", { format: "png" }, s);
        fs.writeFileSync(path.join(shotDir, shots[page]), Buffer.from(data, "base64"));
      }
    }
    for (const [from, target, id] of linksFrom)
      if (!idsOf.get(target).has(id)) note(from, `broken link: ${target}#${id} (no such anchor)`);
    for (const want of Object.keys(shots)) if (!idsOf.has(want)) note(want, "page missing: no screenshot");
    return seen.size;
  };
  const pages = await Promise.race([run(), died]);
  died.catch(() => {});
  await shutdown();
  if (problems.length) {
    console.log(`site check: ${problems.length} problem(s) in ${pages} pages`);
    for (const [page, what] of problems) console.log(`  ${page}: ${what}`);
    process.exitCode = 1;
  } else {
    console.log(`site check: ${pages} pages, no broken links, images or console errors, nothing fetched from ` +
      `elsewhere; screenshots in ${path.relative(process.cwd(), shotDir) || "."}`);
  }
}

main().then(() => process.exit(), (e) => { console.error(`site check: ${e.message}`); process.exit(1); });
