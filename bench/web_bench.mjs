// Figures of the browser edition, measured on the built site in headless
// Chromium: what the page transfers, how long from page load to the first
// prompt (on the machine's loopback, and on a slow school network), how soon
// the screen reader's log says a prompt once the program waits at it, and
// what the page spends while a program waits; start-up on a phone against a
// laptop with the processor slowed four times; the first prompt in Firefox
// and WebKit beside Chromium; the first prompt of a reload with no network,
// from the service worker's copy; and, where Lighthouse is at hand
// (BUBBLE_LIGHTHOUSE names its cli/index.js, installed from npm outside the
// repository), its scores for a phone and a laptop, the site served as
// python3 -m http.server serves it and compressed as hosts serve it.
//
//   sh bench/web.sh        (builds the web preset first)
import { execFile } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { promisify } from 'node:util';
import { brotliCompressSync, gzipSync } from 'node:zlib';

import * as driver from '../web/test/driver.mjs';

const site = process.env.BUBBLE_WEB_SITE ?? join(driver.settings.site, '../site');
const loads = 5;
const idleSeconds = 10;

function kb(bytes) {
  return `${(bytes / 1024).toFixed(1)} KiB`;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function transferSizes() {
  console.log('Transfer size (plain, gzip -9, brotli):');
  const sizes = {};
  for (const name of readdirSync(site).sort()) {
    const bytes = readFileSync(join(site, name));
    sizes[name] = { plain: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length, br: brotliCompressSync(bytes).length };
    console.log(`  ${name.padEnd(26)} ${kb(sizes[name].plain).padStart(10)} ${kb(sizes[name].gzip).padStart(10)} ` +
                `${kb(sizes[name].br).padStart(10)}`);
  }
  const shared = ['index.html', 'page.js', 'page.css', 'xterm.js', 'xterm.css', 'favicon.ico', 'version.json'];
  for (const program of ['bubbletrace', 'bubblesort', 'bubblequiz']) {
    const files = [...shared, `${program}.js`].map((name) => driver.siteName(name, site));
    const total = (kind) => kb(files.reduce((sum, f) => sum + sizes[f][kind], 0));
    console.log(`  a run of ${program}: ${total('plain')}, ${total('gzip')} gzipped, ${total('br')} with brotli`);
  }
}

// The site served as hosts serve it: text compressed (brotli where the
// browser takes it, else gzip), and no cache rules, as python3 -m
// http.server sends none.
const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.txt': 'text/plain', '.png': 'image/png', '.ico': 'image/x-icon',
};

function serveCompressed(directory) {
  // Each file compressed once, as a host keeps it.
  const compressed = new Map();
  const once = (key, make) => compressed.get(key) ?? compressed.set(key, make()).get(key);
  const server = createServer((request, response) => {
    let name = normalize(decodeURIComponent(new URL(request.url, 'http://host').pathname)).replace(/^\/+/, '');
    if (name === '' || name.endsWith('/')) name += 'index.html';
    const path = join(directory, name);
    let bytes;
    try {
      bytes = readFileSync(path);
    } catch {
      response.writeHead(404).end();
      return;
    }
    const type = types[extname(name)] ?? 'application/octet-stream';
    const headers = { 'Content-Type': type, 'Last-Modified': statSync(path).mtime.toUTCString(), Vary: 'Accept-Encoding' };
    const accepted = request.headers['accept-encoding'] ?? '';
    if (type !== 'image/png') {
      const plain = bytes;
      if (/\bbr\b/.test(accepted)) [headers['Content-Encoding'], bytes] = ['br', once(`br ${path}`, () => brotliCompressSync(plain))];
      else if (/\bgzip\b/.test(accepted)) [headers['Content-Encoding'], bytes] = ['gzip', once(`gzip ${path}`, () => gzipSync(plain, { level: 9 }))];
    }
    response.writeHead(200, headers).end(bytes);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() }));
  });
}

// A school network: 1.6 Mbit/s each way, 150 ms latency.
const schoolNetwork = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 };

// From the start of navigation to the program's first output, which is its
// first prompt (the program flushes only to wait for a key); the browser's
// cache off, as on a first visit. The server sends every file uncompressed,
// as python3 -m http.server does.
async function firstPrompt(browser, url, network, label, program = 'bubbletrace') {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const page = await browser.newPage();
    const cdp = await page.native.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    if (network) await cdp.send('Network.emulateNetworkConditions', network);
    await page.goto(`${url}#${program}`);
    await driver.waitForPrompt(page, ' Jumlah data : ');
    times.push(await page.evaluate(() => performance.getEntriesByName('bubble:first-output')[0].startTime));
    await page.close();
  }
  console.log(`Page load to ${program}'s first prompt, ${label} (${loads} loads, cache off): median ${median(times).toFixed(0)} ms, ` +
              `${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)} ms`);
}

// From the direction answer's Enter to the program's last output before its
// final wait, count 12, measured in the page: the time the program itself
// takes (the terminal draws the bytes afterwards). The native figure is
// bench/run.sh's "direction answer to the final wait".
async function directionToEnd(browser, url) {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const page = await browser.newPage();
    await page.goto(`${url}#bubbletrace`);
    await driver.answer(page, ' Jumlah data : ', '12');
    await driver.waitForPrompt(page, ' Pilih : ');
    await page.evaluate(() => {
      const term = globalThis.bubbleTerminal;
      const write = term.write.bind(term);
      term.write = (data, callback) => {
        globalThis.lastWrite = performance.now();
        return write(data, callback);
      };
      term.onData(() => { globalThis.lastKey = performance.now(); });
    });
    await page.type('1');
    await page.press('Enter');
    await page.until(() => {
      const buffer = globalThis.bubbleTerminal.buffer.active;
      const above = buffer.getLine(buffer.baseY + buffer.cursorY - 1)?.translateToString(true) ?? '';
      return buffer.cursorX === 0 && above.startsWith(' indeks =') &&
        buffer.getLine(buffer.baseY + buffer.cursorY - 6)?.translateToString(true).includes('Hasil');
    });
    times.push(await page.evaluate(() => globalThis.lastWrite - globalThis.lastKey));
    await page.close();
  }
  console.log(`bubbletrace, count 12: direction answer to the final wait: median ${median(times).toFixed(1)} ms, ` +
              `${Math.min(...times).toFixed(1)} to ${Math.max(...times).toFixed(1)} ms`);
}

// From the program's wait to the log's saying the prompt, at the first
// prompt (the program's first output is its flush before the wait) and at
// the last wait after a count-12 trace (its last output is the flush before
// it): the log reads the rows once the terminal has them.
async function promptSaid(browser, url) {
  const first = [];
  const last = [];
  for (let i = 0; i < loads; ++i) {
    const page = await browser.newPage();
    await page.native.evaluateOnNewDocument(() => {
      globalThis.said = [];
      document.addEventListener('DOMContentLoaded', () => {
        new MutationObserver(() => {
          globalThis.said.push([document.getElementById('lesson').lastElementChild?.textContent, performance.now()]);
        }).observe(document.getElementById('lesson'), { childList: true });
      });
    });
    await page.goto(`${url}#bubbletrace`);
    await driver.waitForPrompt(page, ' Jumlah data : ');
    const when = (text) => page.until((wanted) => globalThis.said.find(([said]) => said === wanted)?.[1], text);
    first.push(await when('Jumlah data:') -
               await page.evaluate(() => performance.getEntriesByName('bubble:first-output')[0].startTime));
    await page.type('12');
    await page.press('Enter');
    await driver.waitForPrompt(page, ' Pilih : ');
    await page.evaluate(() => {
      const term = globalThis.bubbleTerminal;
      const write = term.write.bind(term);
      term.write = (data, callback) => {
        if (data.length > 0) globalThis.lastWrite = performance.now();
        return write(data, callback);
      };
    });
    await page.type('1');
    await page.press('Enter');
    last.push(await when('Menunggu masukan; akhiri dengan Enter.') - await page.evaluate(() => globalThis.lastWrite));
    await page.close();
  }
  console.log('The log says the prompt after the program waits:');
  console.log(`  first prompt                     median ${median(first).toFixed(0)} ms, ` +
              `${Math.min(...first).toFixed(0)} to ${Math.max(...first).toFixed(0)} ms`);
  console.log(`  last wait of a count-12 trace    median ${median(last).toFixed(0)} ms, ` +
              `${Math.min(...last).toFixed(0)} to ${Math.max(...last).toFixed(0)} ms`);
}

// Main-thread time of the page's renderer over the wait, from the Chrome
// DevTools Protocol: tasks of any kind, and the part of them spent in script.
async function busyWhileWaiting(browser, url, hash, label) {
  const page = await browser.newPage();
  const cdp = await page.native.createCDPSession();
  await cdp.send('Performance.enable');
  await page.goto(`${url}${hash}`);
  if (hash) await driver.waitForPrompt(page, ' Jumlah data : ');
  await sleep(1000);
  const read = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await read();
  await sleep(idleSeconds * 1000);
  const after = await read();
  const ms = (name) => ((after[name] - before[name]) * 1000).toFixed(1);
  console.log(`  ${label.padEnd(36)} tasks ${ms('TaskDuration').padStart(6)} ms, script ${ms('ScriptDuration').padStart(6)} ms`);
  await page.close();
}

// Page load to the first prompt and the page's longest task until then, the
// processor slowed four times (a mid-range phone against this machine). The
// engine reports tasks of 50 ms and longer; "none" is none that long.
async function startUp(server, label, viewport) {
  const browser = await driver.launch('chromium');
  const times = [];
  const longest = [];
  try {
    for (let i = 0; i < loads; ++i) {
      const page = await browser.newPage({ viewport });
      await page.native.evaluateOnNewDocument(() => {
        globalThis.longTasks = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) globalThis.longTasks.push(entry.duration);
        }).observe({ type: 'longtask', buffered: true });
      });
      const cdp = await page.native.createCDPSession();
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      await cdp.send('Network.enable');
      await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
      await page.goto(`${server.url}#bubbletrace`);
      await driver.waitForPrompt(page, ' Jumlah data : ');
      const [first, tasks] = await page.evaluate(() => [performance.getEntriesByName('bubble:first-output')[0].startTime,
                                                        globalThis.longTasks]);
      times.push(first);
      longest.push(Math.max(0, ...tasks));
      await page.close();
    }
  } finally {
    await browser.close();
  }
  const task = median(longest);
  console.log(`  ${label.padEnd(32)} first prompt median ${median(times).toFixed(0).padStart(5)} ms ` +
              `(${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)}), longest task median ` +
              `${task === 0 ? 'none of 50 ms' : `${task.toFixed(0)} ms`} (most ${Math.max(...longest).toFixed(0)} ms)`);
  return median(times);
}

// The first prompt in each engine, through the tests' driver (the engines'
// own caches as they are: the first load fills them).
async function firstPromptIn(server, engine) {
  const browser = await driver.launch(engine);
  const times = [];
  try {
    for (let i = 0; i < loads; ++i) {
      const page = await browser.newPage();
      await page.goto(`${server.url}#bubbletrace`);
      times.push(await page.until(() => performance.getEntriesByName('bubble:first-output')[0]?.startTime));
      await page.close();
    }
  } finally {
    await browser.close();
  }
  console.log(`  ${engine.padEnd(9)} median ${median(times).toFixed(0).padStart(5)} ms, ` +
              `${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)} ms`);
}

// A visit, then the server gone: reloads from the service worker's copy.
async function offlineReload() {
  const server = await driver.serveSite(site);
  const browser = await driver.launch('chromium', { workers: true });
  const times = [];
  try {
    const page = await browser.newPage();
    await page.goto(`${server.url}#bubbletrace`);
    await driver.waitForPrompt(page, ' Jumlah data : ');
    await page.until(async () => {
      const names = await caches.keys();
      return navigator.serviceWorker.controller && names.length === 1 &&
        (await (await caches.open(names[0])).keys()).length >= 13;
    });
    server.close();
    for (let i = 0; i < loads; ++i) {
      await page.reload();
      await driver.waitForPrompt(page, ' Jumlah data : ');
      times.push(await page.evaluate(() => performance.getEntriesByName('bubble:first-output')[0].startTime));
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`Reload with no network to the first prompt (${loads} reloads): median ${median(times).toFixed(0)} ms, ` +
              `${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)} ms`);
}

// Lighthouse's four categories, mobile (its default: a phone, the processor
// slowed four times, a slow network) and desktop, with the metrics behind
// the performance score: the run of median performance of seven, as its
// scores vary from run to run on a busy machine. Run beside this script,
// which serves the compressed site meanwhile.
const lighthouseRuns = 7;

async function lighthouseReport(cli, url, preset) {
  const { stdout } = await promisify(execFile)(process.execPath, [
    cli, `${url}#bubbletrace`, '--output=json', '--quiet',
    '--only-categories=performance,accessibility,best-practices,seo',
    `--chrome-path=${driver.settings.chromium}`, '--chrome-flags=--headless --no-sandbox --disable-gpu',
    ...(preset === 'desktop' ? ['--preset=desktop'] : []),
  ], { maxBuffer: 64 * 1024 * 1024 });
  return JSON.parse(stdout);
}

async function lighthouse(servers) {
  const cli = process.env.BUBBLE_LIGHTHOUSE;
  if (!cli) {
    console.log('  not run (set BUBBLE_LIGHTHOUSE to the cli/index.js of lighthouse installed from npm)');
    return;
  }
  for (const [label, server] of servers) {
    for (const preset of ['mobile', 'desktop']) {
      const reports = [];
      for (let i = 0; i < lighthouseRuns; ++i) reports.push(await lighthouseReport(cli, server.url, preset));
      const performance = reports.map((report) => report.categories.performance.score);
      const report = reports.sort((a, b) => a.categories.performance.score - b.categories.performance.score)[Math.floor(lighthouseRuns / 2)];
      const score = (category) => report.categories[category].score.toFixed(2);
      const ms = (audit) => `${(report.audits[audit]?.numericValue ?? NaN).toFixed(0)} ms`;
      console.log(`  ${label}, ${preset}: performance ${score('performance')} (runs: ${performance.map((p) => p.toFixed(2)).join(', ')}), ` +
                  `accessibility ${score('accessibility')}, best practices ${score('best-practices')}, SEO ${score('seo')}`);
      console.log(`    layout shift ${(report.audits['cumulative-layout-shift']?.numericValue ?? NaN).toFixed(3)}, ` +
                  `first contentful paint ${ms('first-contentful-paint')}, largest contentful paint ` +
                  `${ms('largest-contentful-paint')}, total blocking time ${ms('total-blocking-time')}, ` +
                  `speed index ${ms('speed-index')}`);
      const failed = Object.values(report.audits).filter((audit) => audit.score !== null && audit.score < 1 &&
        audit.scoreDisplayMode === 'binary').map((audit) => audit.id);
      if (failed.length > 0) console.log(`    audits not passed: ${failed.join(', ')}`);
    }
  }
}

transferSizes();
const server = await driver.serveSite(site);
const browser = await driver.launch('chromium');
try {
  await firstPrompt(browser, server.url, null, 'loopback');
  await firstPrompt(browser, server.url, schoolNetwork, '1.6 Mbit/s, 150 ms latency');
  await firstPrompt(browser, server.url, null, 'loopback', 'bubblequiz');
  await directionToEnd(browser, server.url);
  await promptSaid(browser, server.url);
  console.log(`Page main thread over ${idleSeconds} s:`);
  await busyWhileWaiting(browser, server.url, '', 'no program running');
  await busyWhileWaiting(browser, server.url, '#bubbletrace', 'bubbletrace waiting at a prompt');
} finally {
  await browser.close();
}
try {
  console.log(`Start-up with the processor slowed 4x (${loads} loads each, cache off):`);
  const laptop = await startUp(server, 'laptop, 1280x800', driver.desktop);
  const phone = await startUp(server, 'phone upright, 390x844', driver.phone);
  console.log(`  the phone's first prompt: ${(phone / laptop).toFixed(2)} x the laptop's`);
  console.log(`Page load to the first prompt in each engine (${loads} loads, loopback):`);
  for (const engine of ['chromium', 'firefox', 'webkit']) await firstPromptIn(server, engine);
  console.log('Lighthouse:');
  const compressed = await serveCompressed(site);
  try {
    await lighthouse([['python3 -m http.server', server], ['compressed', compressed]]);
  } finally {
    compressed.close();
  }
} finally {
  server.close();
}
await offlineReload();
