// Figures of the browser edition, measured on the built site in headless
// Chromium: what the page transfers, how long from page load to the first
// prompt (on the machine's loopback, and on a slow school network), and what
// the page spends while a program waits at a prompt.
//
//   sh bench/web.sh        (builds the web preset first)
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import * as driver from '../web/test/driver.mjs';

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
  for (const program of ['bubbletrace', 'bubblesort']) {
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
async function firstPrompt(context, url, network, label) {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    if (network) await cdp.send('Network.emulateNetworkConditions', network);
    await page.goto(`${url}#bubbletrace`);
    await driver.waitForPrompt(page, ' Jumlah data : ', 60000);
    times.push(await page.evaluate(() => performance.getEntriesByName('bubble:first-output')[0].startTime));
    await page.close();
  }
  console.log(`Page load to the first prompt, ${label} (${loads} loads, cache off): median ${median(times).toFixed(0)} ms, ` +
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

transferSizes();
const server = await driver.serveSite(site);
const browser = await driver.launchBrowser();
try {
  await firstPrompt(browser.context, server.url, null, 'loopback');
  await firstPrompt(browser.context, server.url, schoolNetwork, '1.6 Mbit/s, 150 ms latency');
  await directionToEnd(browser.context, server.url);
  console.log(`Page main thread over ${idleSeconds} s:`);
  await busyWhileWaiting(browser.context, server.url, '', 'no program running');
  await busyWhileWaiting(browser.context, server.url, '#bubbletrace', 'bubbletrace waiting at a prompt');
} finally {
  await browser.close();
  server.close();
}
