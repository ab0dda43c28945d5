// Figures of the browser edition, measured on the built site in headless
// Chromium: what the page transfers, how long from page load to the first
// prompt (on the machine's loopback, and on a slow school network), and what
// the page spends while a program waits at a prompt; start-up on a phone
// against a laptop with the processor slowed four times; the first prompt in
// Firefox and WebKit beside Chromium; the first prompt of a reload with no
// network, from the service worker's copy; and, where Lighthouse is at hand
// (BUBBLE_LIGHTHOUSE names its cli/index.js, installed from npm), its mobile
// and desktop scores.
//
//   sh bench/web.sh        (builds the web preset first)
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import * as driver from '../web/test/driver.mjs';
import * as engines from '../web/test/engines.mjs';

const site = process.env.BUBBLE_WEB_SITE ?? join(driver.settings.site, '../site');
const loads = 5;
const idleSeconds = 10;

function kb(bytes) {
  return `${(bytes / 1024).toFixed(1)} KiB`;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function transferSizes() {
  console.log('Transfer size (plain, gzip -9):');
  const sizes = {};
  for (const name of readdirSync(site).sort()) {
    const bytes = readFileSync(join(site, name));
    sizes[name] = { plain: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
    console.log(`  ${name.padEnd(18)} ${kb(sizes[name].plain).padStart(10)} ${kb(sizes[name].gzip).padStart(10)}`);
  }
  const shared = ['index.html', 'page.js', 'page.css', 'xterm.js', 'xterm.css', 'favicon.ico'];
  for (const program of ['bubbletrace', 'bubblesort', 'bubblequiz']) {
    const files = [...shared, `${program}.js`];
    const plain = files.reduce((sum, f) => sum + sizes[f].plain, 0);
    const gzip = files.reduce((sum, f) => sum + sizes[f].gzip, 0);
    console.log(`  a run of ${program}: ${kb(plain)}, ${kb(gzip)} gzipped`);
  }
}

// A school network: 1.6 Mbit/s each way, 150 ms latency.
const schoolNetwork = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 };

// From the start of navigation to the program's first output, which is its
// first prompt (the program flushes only to wait for a key); the browser's
// cache off, as on a first visit. The server sends every file uncompressed,
// as python3 -m http.server does.
async function firstPrompt(context, url, network, label, program = 'bubbletrace') {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    if (network) await cdp.send('Network.emulateNetworkConditions', network);
    await page.goto(`${url}#${program}`);
    await driver.waitForPrompt(page, ' Jumlah data : ', 60000);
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
async function directionToEnd(context, url) {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const { page } = await driver.openPage(context, `${url}#bubbletrace`);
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
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => {
      const buffer = globalThis.bubbleTerminal.buffer.active;
      const above = buffer.getLine(buffer.baseY + buffer.cursorY - 1)?.translateToString(true) ?? '';
      return buffer.cursorX === 0 && above.startsWith(' indeks =') &&
        buffer.getLine(buffer.baseY + buffer.cursorY - 6)?.translateToString(true).includes('Hasil');
    }, null, { polling: 20 });
    times.push(await page.evaluate(() => globalThis.lastWrite - globalThis.lastKey));
    await page.close();
  }
  console.log(`bubbletrace, count 12: direction answer to the final wait: median ${median(times).toFixed(1)} ms, ` +
              `${Math.min(...times).toFixed(1)} to ${Math.max(...times).toFixed(1)} ms`);
}

// Main-thread time of the page's renderer over the wait, from the Chrome
// DevTools Protocol: tasks of any kind, and the part of them spent in script.
async function busyWhileWaiting(context, url, hash, label) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(`${url}${hash}`);
  if (hash) await driver.waitForPrompt(page, ' Jumlah data : ');
  await page.waitForTimeout(1000);
  const read = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await read();
  await page.waitForTimeout(idleSeconds * 1000);
  const after = await read();
  const ms = (name) => ((after[name] - before[name]) * 1000).toFixed(1);
  console.log(`  ${label.padEnd(36)} tasks ${ms('TaskDuration').padStart(6)} ms, script ${ms('ScriptDuration').padStart(6)} ms`);
  await page.close();
}

// Page load to the first prompt and the page's longest task until then, the
// processor slowed four times (a mid-range phone against this machine). The
// engine reports tasks of 50 ms and longer; "none" is none that long.
async function startUp(server, label, device) {
  const browser = await driver.launchBrowser(device);
  const times = [];
  const longest = [];
  try {
    for (let i = 0; i < loads; ++i) {
      const page = await browser.context.newPage();
      await page.addInitScript(() => {
        globalThis.longTasks = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) globalThis.longTasks.push(entry.duration);
        }).observe({ type: 'longtask', buffered: true });
      });
      const cdp = await browser.context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      await cdp.send('Network.enable');
      await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
      await page.goto(`${server.url}#bubbletrace`);
      await driver.waitForPrompt(page, ' Jumlah data : ', 120000);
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
  const browser = await engines.launch(engine);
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
  const browser = await driver.launchBrowser({ serviceWorkers: 'allow' });
  const times = [];
  try {
    const page = await browser.context.newPage();
    await page.goto(`${server.url}#bubbletrace`);
    await driver.waitForPrompt(page, ' Jumlah data : ', 60000);
    await page.evaluate(async () => {
      for (;;) {
        const names = await caches.keys();
        if (navigator.serviceWorker.controller && names.length === 1 &&
            (await (await caches.open(names[0])).keys()).length >= 13) return;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    });
    server.close();
    for (let i = 0; i < loads; ++i) {
      await page.reload();
      await driver.waitForPrompt(page, ' Jumlah data : ', 60000);
      times.push(await page.evaluate(() => performance.getEntriesByName('bubble:first-output')[0].startTime));
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`Reload with no network to the first prompt (${loads} reloads): median ${median(times).toFixed(0)} ms, ` +
              `${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)} ms`);
}

// Lighthouse's performance category, mobile (its default: a phone, the
// processor slowed four times, a slow network) and desktop.
function lighthouse(server) {
  const cli = process.env.BUBBLE_LIGHTHOUSE;
  if (!cli) {
    console.log('Lighthouse: not run (set BUBBLE_LIGHTHOUSE to the cli/index.js of lighthouse installed from npm)');
    return;
  }
  for (const preset of ['mobile', 'desktop']) {
    const report = JSON.parse(execFileSync(process.execPath, [
      cli, `${server.url}#bubbletrace`, '--output=json', '--quiet', '--only-categories=performance',
      `--chrome-path=${driver.settings.chromium}`, '--chrome-flags=--headless --no-sandbox --disable-gpu',
      ...(preset === 'desktop' ? ['--preset=desktop'] : []),
    ], { maxBuffer: 64 * 1024 * 1024 }).toString());
    const audit = (name) => report.audits[name]?.numericValue ?? NaN;
    console.log(`  ${preset.padEnd(8)} performance ${report.categories.performance.score.toFixed(2)}, ` +
                `total blocking time ${audit('total-blocking-time').toFixed(0)} ms, ` +
                `largest contentful paint ${audit('largest-contentful-paint').toFixed(0)} ms, ` +
                `first contentful paint ${audit('first-contentful-paint').toFixed(0)} ms`);
  }
}

transferSizes();
const server = await driver.serveSite(site);
const browser = await driver.launchBrowser();
try {
  await firstPrompt(browser.context, server.url, null, 'loopback');
  await firstPrompt(browser.context, server.url, schoolNetwork, '1.6 Mbit/s, 150 ms latency');
  await firstPrompt(browser.context, server.url, null, 'loopback', 'bubblequiz');
  await directionToEnd(browser.context, server.url);
  console.log(`Page main thread over ${idleSeconds} s:`);
  await busyWhileWaiting(browser.context, server.url, '', 'no program running');
  await busyWhileWaiting(browser.context, server.url, '#bubbletrace', 'bubbletrace waiting at a prompt');
} finally {
  await browser.close();
}
try {
  console.log(`Start-up with the processor slowed 4x (${loads} loads each, cache off):`);
  const laptop = await startUp(server, 'laptop, 1280x800', {});
  const phone = await startUp(server, 'phone upright, 390x844',
                              { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
  console.log(`  the phone's first prompt: ${(phone / laptop).toFixed(2)} x the laptop's`);
  console.log(`Page load to the first prompt in each engine (${loads} loads, loopback):`);
  for (const engine of ['chromium', 'firefox', 'webkit']) await firstPromptIn(server, engine);
  console.log('Lighthouse, performance:');
  lighthouse(server);
} finally {
  server.close();
}
await offlineReload();
