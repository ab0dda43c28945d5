// The page itself: what it serves and loads, opened from disk and over a
// slow network, deep links and the keyboard focus, the menu, Ctrl+C and
// running again, its policy, accessibility basics, and its layout on a
// desktop and on a phone's width.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import * as driver from './driver.mjs';

const shared = driver.siteAndBrowser();

async function open(hash = '', options = {}) {
  const opened = await driver.openPage(shared.browser.context, `${shared.server.url}${hash}`, options);
  // Everything the page asks for, to check where it comes from.
  return opened;
}

describe('serving', () => {
  test('every file comes from python3 -m http.server with a type the browser takes', async () => {
    const types = {
      html: 'text/html', js: 'text/javascript', css: 'text/css', ico: /^image\/(vnd\.microsoft\.icon|x-icon)$/,
      png: 'image/png', webmanifest: 'application/manifest+json',
    };
    const files = readdirSync(driver.settings.site);
    for (const name of ['index.html', 'page.js', 'page.css', 'xterm.js', 'xterm.css', 'favicon.ico',
                        'bubbletrace.js', 'bubblesort.js', 'service_worker.js', 'manifest.webmanifest',
                        'icon-180.png', 'icon-192.png', 'icon-512.png']) {
      assert.ok(files.includes(name), `${name} is missing`);
      const response = await fetch(`${shared.server.url}${name}`);
      assert.equal(response.status, 200, name);
      const type = response.headers.get('content-type').split(';')[0];
      const want = types[name.split('.').pop()];
      if (want instanceof RegExp) assert.match(type, want, name);
      else assert.equal(type, want, name);
    }
  });

  test('the favicon is the application icon: one 32x32 image; the home screen icons in full colour', async () => {
    const icon = new Uint8Array(await (await fetch(`${shared.server.url}favicon.ico`)).arrayBuffer());
    assert.deepEqual([...icon.slice(0, 8)], [0, 0, 1, 0, 1, 0, 32, 32]);
    for (const pixels of [180, 192, 512]) {
      const png = Buffer.from(await (await fetch(`${shared.server.url}icon-${pixels}.png`)).arrayBuffer());
      // The header: width, height, 8 bits, colour with alpha.
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [pixels, pixels, 8, 6]);
    }
  });

  test('a run loads only the site\'s own files, and no error or policy violation shows', async () => {
    const requests = [];
    const page = await shared.browser.context.newPage();
    page.on('request', (request) => requests.push(request.url()));
    const problems = [];
    page.on('console', (message) => {
      if (driver.isProblem(message)) problems.push(message.text());
    });
    await page.goto(`${shared.server.url}#bubbletrace`);
    await driver.answerBoth(page, '3', '2');
    await driver.waitForPrompt(page, '');
    assert.deepEqual(problems, []);
    for (const url of requests) assert.ok(url.startsWith(shared.server.url), url);
    // The program's script carries its WebAssembly module: nothing else
    // comes, but for the manifest and its icons when the browser reads them
    // (which it does in its own time).
    const installing = ['/manifest.webmanifest', '/icon-180.png', '/icon-192.png', '/icon-512.png'];
    const names = requests.map((url) => new URL(url).pathname).filter((name) => !installing.includes(name)).sort();
    assert.deepEqual(names, ['/', '/bubbletrace.js', '/page.css', '/page.js', '/xterm.css', '/xterm.js']);
    // Headless Chromium fetches no icon; the page names it.
    assert.equal(await page.getAttribute('link[rel=icon]', 'href'), 'favicon.ico');
    await page.close();
  });
});

// The reference case `name` answered and run to its end: the screen holds
// the case's lines when the program waits for the last Enter, and the run
// ends normally.
async function runCaseToEnd(page, name, program) {
  const c = driver.reference().cases.find((each) => each.name === name);
  await driver.answerBoth(page, ...c.answers);
  await driver.waitForRow(page, c.lines.length);
  assert.deepEqual(driver.texts(await driver.readScreen(page)), c.lines);
  await page.keyboard.press('Enter');
  assert.deepEqual(await driver.waitForEnd(page), ['normal', `${program} selesai.`]);
}

describe('from disk', () => {
  // A teacher double-clicks index.html: a file:// address, where modules and
  // fetches are refused. The whole run, as served.
  test('index.html opened as a file runs a program to its end, with the same policy and no error', async () => {
    const site = pathToFileURL(driver.settings.site).href;
    const page = await shared.browser.context.newPage();
    const requests = [];
    const problems = [];
    page.on('request', (request) => requests.push(request.url()));
    page.on('console', (message) => {
      if (driver.isProblem(message)) problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(`${site}/index.html`);
    await driver.waitForStatus(page, 'Pilih program untuk memulai.');
    await page.getByRole('link', { name: 'bubbletrace' }).click();
    await runCaseToEnd(page, 'trace_count_3_descending', 'bubbletrace');
    assert.deepEqual(problems, []);
    const names = requests.map((url) => {
      assert.ok(url.startsWith(`${site}/`), url);
      return url.slice(site.length + 1).replace(/#.*/, '');
    });
    assert.deepEqual(names.sort(), ['bubbletrace.js', 'index.html', 'page.css', 'page.js', 'xterm.css', 'xterm.js']);
    assert.match(await page.getAttribute('meta[http-equiv=Content-Security-Policy]', 'content'),
                 /script-src 'self' 'wasm-unsafe-eval';/);
    // Nothing of the served site's offline copy or home screen icon.
    assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('link[rel=manifest], link[rel=apple-touch-icon]').length,
                                                navigator.serviceWorker?.controller ?? null]), [0, null]);
    await page.close();
  });
});

describe('slow network', () => {
  // The site's file `name` is held back until release() (the network is
  // throttled besides): the tests choose what has arrived when they click,
  // with no race against the clock.
  async function holdBack(page, name) {
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    let arrived;
    const asked = new Promise((resolve) => { arrived = resolve; });
    await page.route(`**/${name}`, async (route) => {
      arrived();
      await released;
      await route.continue();
    });
    return { asked, release };
  }

  // A school network: 1.6 Mbit/s each way, 150 ms latency.
  async function throttledPage() {
    const page = await shared.browser.context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    const cdp = await shared.browser.context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions',
                   { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 200000 });
    return { page, problems };
  }

  // bubblesort at its last wait: Enter ends it normally, it was the one run
  // the page made, and the page met no error.
  async function endsAsTheOnlyRun(page, problems) {
    await driver.waitForPrompt(page, '');
    await page.keyboard.press('Enter');
    assert.deepEqual(await driver.waitForEnd(page), ['normal', 'bubblesort selesai.']);
    assert.equal(await page.evaluate(() => globalThis.bubbleInstances.made), 1);
    assert.deepEqual(problems, []);
    await page.close();
  }

  test('clicks made while the page loads are kept: the last one starts once the terminal is in', async () => {
    const { page, problems } = await throttledPage();
    const pageScript = await holdBack(page, 'page.js');
    const terminalScript = await holdBack(page, 'xterm.js');
    await page.goto(shared.server.url, { waitUntil: 'commit' });
    await pageScript.asked;
    await driver.waitForStatus(page, 'Memuat halaman…');
    // Before any script of the page has run.
    await page.getByRole('link', { name: 'bubbletrace' }).click();
    pageScript.release();
    await driver.waitForStatus(page, 'Memuat bubbletrace…');
    // The page's script runs; the terminal's code is still on its way.
    await terminalScript.asked;
    await page.getByRole('link', { name: 'bubblesort' }).click();
    await driver.waitForStatus(page, 'Memuat bubblesort…');
    terminalScript.release();
    await driver.answerBoth(page, '1', '2');
    // The first choice was left before it ran.
    await endsAsTheOnlyRun(page, problems);
  });

  test('keys typed after the click, before the terminal is in, are the first answers', async () => {
    const { page, problems } = await throttledPage();
    const terminalScript = await holdBack(page, 'xterm.js');
    await page.goto(shared.server.url, { waitUntil: 'commit' });
    await terminalScript.asked;
    await page.getByRole('link', { name: 'bubblesort' }).click();
    await driver.waitForStatus(page, 'Memuat bubblesort…');
    // Typed into the page while nothing of the terminal exists yet; the
    // Enter must not choose the program again.
    await page.keyboard.type('4');
    await page.keyboard.press('Enter');
    terminalScript.release();
    await driver.waitForPrompt(page, ' Pilih : ');
    assert.ok(driver.texts(await driver.readScreen(page)).includes(' Jumlah data : 4'));
    await driver.answer(page, ' Pilih : ', '1');
    await endsAsTheOnlyRun(page, problems);
  });

  test('when the terminal cannot load, the page says so, and so does a click', async () => {
    const { page } = await throttledPage();
    await page.route('**/xterm.js', (route) => route.abort());
    await page.goto(shared.server.url);
    await driver.waitForStatus(page, 'Terminal tidak dapat dimuat. Muat ulang halaman.');
    await page.getByRole('link', { name: 'bubblesort' }).click();
    assert.deepEqual(await driver.waitForEnd(page), ['load-failed', 'bubblesort tidak dapat dimuat.']);
    await page.close();
  });
});

describe('policy', () => {
  // The policy in the page's own words: directive -> sources.
  async function policy(page) {
    const text = await page.getAttribute('meta[http-equiv=Content-Security-Policy]', 'content');
    return Object.fromEntries(text.split(';').map((d) => d.trim().split(/\s+/)).map(([k, ...v]) => [k, v.join(' ')]));
  }

  test('own files only: no inline script, no eval, no style attribute, no outside address', async () => {
    const { page } = await open();
    const directives = await policy(page);
    assert.equal(directives['default-src'], "'none'");
    assert.equal(directives['script-src'], "'self' 'wasm-unsafe-eval'");
    // The web app manifest and the service worker, the site's own.
    assert.equal(directives['manifest-src'], "'self'");
    assert.equal(directives['worker-src'], "'self'");
    // Style attributes: only the two values the terminal writes on selected
    // cells, by their hashes (a selection is tested with the copy keys).
    assert.match(directives['style-src-attr'], /^'unsafe-hashes'( 'sha256-[A-Za-z0-9+/]{43}='){2}$/);
    assert.ok(!Object.values(directives).some((sources) => sources.includes("'unsafe-eval'")));
    // The programs' glue code needs no eval either (a build setting).
    for (const name of ['bubbletrace.js', 'bubblesort.js']) {
      const code = await (await fetch(`${shared.server.url}${name}`)).text();
      assert.doesNotMatch(code, /\beval\(|new Function\(/, name);
    }
    const refused = await page.evaluate(async () => {
      const seen = [];
      document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));
      const script = document.createElement('script');
      script.textContent = 'globalThis.injected = true;';
      document.body.append(script);
      const styled = document.createElement('p');
      styled.setAttribute('style', 'color: red');
      document.body.append(styled);
      const fetched = await fetch('http://192.0.2.1/').then(() => true, () => false);
      await new Promise((resolve) => setTimeout(resolve, 100));
      return { seen: seen.sort(), injected: globalThis.injected === true, fetched,
               red: getComputedStyle(styled).color === 'rgb(255, 0, 0)' };
    });
    assert.deepEqual(refused, {
      seen: ['connect-src', 'script-src-elem', 'style-src-attr'], injected: false, fetched: false, red: false,
    });
    await page.close();
  });
});

describe('running', () => {
  test('index.html#bubbletrace starts at once with the keyboard on the terminal', async () => {
    const { page, problems } = await open('#bubbletrace');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    assert.deepEqual(await driver.waitForEnd(page).catch(() => 'running'), 'running');
    assert.ok(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the menu starts a program; Ctrl+C ends it; running again starts afresh', async () => {
    const { page, problems } = await open();
    assert.equal(await page.locator('#status').textContent(), 'Pilih program untuk memulai.');
    await page.getByRole('link', { name: 'bubbletrace' }).click();
    assert.equal(new URL(page.url()).hash, '#bubbletrace');
    // A trace longer than the screen, to leave rows in the scrollback.
    await driver.answerBoth(page, '3', '1');
    await driver.waitForPrompt(page, '');
    await page.keyboard.press('Control+C');
    assert.deepEqual(await driver.waitForEnd(page), ['interrupted', 'bubbletrace dihentikan dengan Ctrl+C.']);
    // The terminal keeps what the program drew.
    assert.equal(driver.texts(await driver.readScreen(page)).at(-1), ' indeks =    1    2    3');
    const again = page.getByRole('button', { name: 'Jalankan lagi' });
    await again.click();
    await driver.waitForPrompt(page, ' Jumlah data : ');
    assert.deepEqual(driver.texts(await driver.readScreen(page)), ['', '', '', ' Jumlah data :']);
    assert.ok(await again.isHidden());
    // The other program, from the menu while this one waits.
    await page.getByRole('link', { name: 'bubblesort' }).click();
    await driver.answerBoth(page, '1', '1');
    await driver.waitForPrompt(page, '');
    await page.keyboard.press('Enter');
    assert.deepEqual(await driver.waitForEnd(page), ['normal', 'bubblesort selesai.']);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('accessibility', () => {
  test('labelled controls, Indonesian, a screen reader mode, a visible focus', async () => {
    const { page } = await open('#bubblesort');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    assert.equal(await page.getAttribute('html', 'lang'), 'id');
    assert.ok((await page.title()).includes('bubbletrace'));
    for (const name of ['bubbletrace', 'bubblesort']) {
      const link = page.getByRole('link', { name, exact: true });
      assert.equal(await link.count(), 1, name);
      assert.match(await link.getAttribute('aria-describedby'), /^about-/);
    }
    assert.equal(await page.getByLabel('Laporan runtime error').count(), 1);
    // The terminal's own words for a screen reader are Indonesian too.
    assert.equal(await page.getAttribute('.xterm-helper-textarea', 'aria-label'), 'Masukan terminal');
    // The terminal's accessibility tree: its rows as text for a screen reader.
    await page.waitForFunction(
      () => document.querySelector('.xterm-accessibility-tree')?.textContent.includes('Jumlah data'));
    // The terminal, which has the keyboard, shows it by its frame.
    const frameColour = () => page.evaluate(
      () => getComputedStyle(document.querySelector('.terminal-frame')).borderTopColor);
    assert.equal(await frameColour(), 'rgb(255, 158, 27)');
    // Tab is a key for the program inside the terminal; after the run, from
    // the report, Shift+Tab reaches the button to run again, with an outline.
    await driver.answer(page, ' Jumlah data : ', 'x');
    await driver.waitForEnd(page);
    await page.locator('#report').focus();
    assert.equal(await frameColour(), 'rgba(0, 0, 0, 0)');
    await page.keyboard.press('Shift+Tab');
    const outline = await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return [document.activeElement.textContent, style.outlineStyle, parseFloat(style.outlineWidth)];
    });
    assert.equal(outline[0], 'Jalankan lagi');
    assert.notEqual(outline[1], 'none');
    assert.ok(outline[2] >= 2, `outline ${outline[2]}px`);
    await page.close();
  });
});

describe('screen reader', () => {
  // More than a screenful at once: the terminal's live region tells the
  // screen reader to read the rows instead, in the page's language.
  test('a long trace is announced in Indonesian', async () => {
    const { page, problems } = await open('#bubbletrace');
    await driver.answerBoth(page, '12', '1');
    await driver.waitForPrompt(page, '');
    // What else the region holds depends on how the output came in chunks,
    // which a busy machine changes: only the message is sure to be there.
    await page.waitForFunction(() => document.querySelector('.xterm [aria-live]').textContent.includes(
      'Terlalu banyak keluaran untuk dibacakan; telusuri barisnya satu per satu untuk membaca.'));
    const said = await page.evaluate(() => document.querySelector('.xterm [aria-live]').textContent);
    assert.doesNotMatch(said, /Too much output/);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('layout', () => {
  const parts = ['header', 'nav', '.terminal-frame', '.outcome', '#report'];

  for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
    test(`${viewport.width}x${viewport.height}: nothing overlaps, the whole terminal shows`, async () => {
      const { page } = await open('#bubbletrace', { viewport });
      await driver.answer(page, ' Jumlah data : ', 'x');
      await driver.waitForEnd(page);
      const boxes = [];
      for (const part of parts) boxes.push({ part, ...(await page.locator(part).boundingBox()) });
      for (let i = 1; i < boxes.length; ++i) {
        const above = boxes[i - 1];
        assert.ok(above.y + above.height <= boxes[i].y + 0.5, `${above.part} runs into ${boxes[i].part}`);
      }
      const widths = await page.evaluate(() => {
        const frame = document.querySelector('.terminal-frame');
        return { page: document.documentElement.scrollWidth, window: innerWidth,
                 frame: frame.clientWidth, terminal: frame.scrollWidth };
      });
      assert.ok(widths.page <= widths.window, `the page is ${widths.page}px wide in ${widths.window}px`);
      assert.equal(widths.terminal, widths.frame, 'the whole terminal shows');
      await page.close();
    });
  }
});

describe('offline and installable', () => {
  // A browser of their own, where service workers run.
  const withWorkers = {};
  before(async () => { withWorkers.browser = await driver.launchBrowser({ serviceWorkers: 'allow' }); });
  after(async () => { await withWorkers.browser?.close(); });

  // A copy of the site with a server of its own, which the test stops to
  // take the network away and starts again on the same port.
  function siteCopy() {
    const directory = mkdtempSync(join(tmpdir(), 'bubble-site-'));
    cpSync(driver.settings.site, directory, { recursive: true });
    return directory;
  }


  // The worker keeps the site: it controls the page and its one copy, of
  // the version `suffix` ends, is whole. Waited for inside the page, where
  // the caches answer in promises.
  async function keptSite(page, suffix = '') {
    const kept = await page.evaluate(async ([ending, deadline]) => {
      const started = performance.now();
      for (;;) {
        const names = await caches.keys();
        if (navigator.serviceWorker.controller && names.length === 1 && names[0].endsWith(ending) &&
            (await (await caches.open(names[0])).keys()).length >= 13) return true;
        if (performance.now() - started > deadline) return names;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }, [suffix, driver.deadline]);
    assert.equal(kept, true, `the copies kept: ${kept}`);
  }

  const heading = (page) => page.locator('h1').textContent();

  // A network that takes connections and never answers (an uplink gone, a
  // captive portal), on the port the site was served from; listening as
  // soon as the server before it has let the port go.
  async function silentNetwork(port) {
    const sockets = [];
    const server = createServer((socket) => sockets.push(socket));
    for (;;) {
      const error = await new Promise((resolve) => {
        server.once('error', resolve);
        server.listen(port, '127.0.0.1', () => resolve(null));
      });
      if (!error) break;
      if (error.code !== 'EADDRINUSE') throw error;
      await new Promise((resolve) => setImmediate(resolve));
    }
    return {
      close: () => new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(resolve);
      }),
    };
  }

  test('after one visit the site runs with no network, or one that never answers; a new version replaces the kept one on the next visit', async () => {
    const directory = siteCopy();
    let server = await driver.serveSite(directory);
    const port = new URL(server.url).port;
    const page = await withWorkers.browser.context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    try {
      await page.goto(`${server.url}#bubblesort`);
      await driver.waitForPrompt(page, ' Jumlah data : ');
      await keptSite(page);
      server.close();
      // No server at all: the whole run from the kept copy.
      await page.reload();
      await runCaseToEnd(page, 'worked_example', 'bubblesort');
      assert.equal(await heading(page), 'Belajar Bubble Sort');
      // A network that never answers: the kept copy answers all the same.
      const silent = await silentNetwork(Number(port));
      try {
        await page.reload({ timeout: driver.deadline });
        await runCaseToEnd(page, 'worked_example', 'bubblesort');
      } finally {
        await silent.close();
      }

      // A new version on the server: the next visit gets it, and keeps it.
      const index = join(directory, 'index.html');
      writeFileSync(index, readFileSync(index, 'utf8').replace('<h1>Belajar Bubble Sort</h1>', '<h1>Belajar Bubble Sort 2</h1>'));
      const worker = join(directory, 'service_worker.js');
      writeFileSync(worker, readFileSync(worker, 'utf8').replace(/const version = "([0-9a-f]+)"/, 'const version = "$1-2"'));
      server = await driver.serveSite(directory, port);
      await page.reload();
      assert.equal(await heading(page), 'Belajar Bubble Sort 2');
      // The new worker has put its copy in the old one's place.
      await keptSite(page, '-2');
      server.close();
      await page.reload();
      assert.equal(await heading(page), 'Belajar Bubble Sort 2');
      await driver.waitForPrompt(page, ' Jumlah data : ');
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
      server.close();
      rmSync(directory, { recursive: true, force: true });
    }
  });

  test('installable: the manifest in Indonesian with its icons, and no installability error', async () => {
    const { page, problems } = await driver.openPage(withWorkers.browser.context, shared.server.url);
    await driver.waitForStatus(page, 'Pilih program untuk memulai.');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: driver.deadline });
    const cdp = await withWorkers.browser.context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    const parsed = JSON.parse(manifest.data);
    assert.equal(parsed.name, 'Belajar Bubble Sort');
    assert.equal(parsed.lang, 'id');
    assert.deepEqual(parsed.icons.map((icon) => icon.sizes).sort(), ['192x192', '512x512']);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
