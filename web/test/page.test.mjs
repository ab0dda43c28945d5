// The page itself, in one browser engine (BUBBLE_ENGINE): what it serves and
// loads, its builds, opened from disk and over a slow network, deep links and
// the keyboard focus, the menu, Ctrl+C and running again, its policy,
// accessibility basics, its layout on a desktop, zoomed in and in high
// contrast, and that nothing moves when the terminal appears.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import * as driver from './driver.mjs';

const { engine, inPage } = driver;
const shared = driver.siteAndBrowser();

// The requests a page makes that are the browser's own, in its own time:
// the icons, the manifest, the service worker.
const browsersOwn = ['/favicon.ico', '/manifest.webmanifest', '/icon-180.png', '/icon-192.png', '/icon-512.png',
                     '/service_worker.js'];
// The files a run of bubbletrace loads, as the build named them.
const runFiles = ['page.js', 'page.css', 'xterm.js', 'xterm.css', 'bubbletrace.js'].map((name) => driver.siteName(name));

describe(`${engine}: serving`, () => {
  const once = driver.onlyIn(['chromium'], 'the server\'s answers, the same for every engine');

  test('every file comes from python3 -m http.server with a type the browser takes', once, async () => {
    const types = {
      html: 'text/html', js: 'text/javascript', css: 'text/css', ico: /^image\/(vnd\.microsoft\.icon|x-icon)$/,
      png: 'image/png', webmanifest: 'application/manifest+json', json: 'application/json', txt: 'text/plain',
    };
    const files = readdirSync(driver.settings.site);
    for (const name of ['index.html', 'page.js', 'page.css', 'xterm.js', 'xterm.css', 'favicon.ico',
                        'bubbletrace.js', 'bubblesort.js', 'bubblequiz.js', 'service_worker.js', 'manifest.webmanifest',
                        'icon-180.png', 'icon-192.png', 'icon-512.png', 'version.json', 'robots.txt'].map((n) => driver.siteName(n))) {
      assert.ok(files.includes(name), `${name} is missing`);
      const response = await fetch(`${shared.server.url}${name}`);
      assert.equal(response.status, 200, name);
      const type = response.headers.get('content-type').split(';')[0];
      const want = types[name.split('.').pop()];
      if (want instanceof RegExp) assert.match(type, want, name);
      else assert.equal(type, want, name);
    }
  });

  test('the favicon is the application icon: one 32x32 image; the home screen icons in full colour', once, async () => {
    const icon = new Uint8Array(await (await fetch(`${shared.server.url}favicon.ico`)).arrayBuffer());
    assert.deepEqual([...icon.slice(0, 8)], [0, 0, 1, 0, 1, 0, 32, 32]);
    for (const pixels of [180, 192, 512]) {
      const png = Buffer.from(await (await fetch(`${shared.server.url}icon-${pixels}.png`)).arrayBuffer());
      // The header: width, height, 8 bits, colour with alpha.
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [pixels, pixels, 8, 6]);
    }
  });

  test('a build: its scripts and style sheets named for their content, its version in the page and version.json; a description and robots.txt for search engines',
       once, async () => {
    const site = driver.settings.site;
    const page = readFileSync(join(site, 'index.html'), 'utf8');
    const named = [...page.matchAll(/ (?:src|href|data-script)="([^"#]+\.(?:js|css))"/g)].map((m) => m[1]).sort();
    assert.deepEqual(named, ['page.js', 'page.css', 'xterm.js', 'xterm.css', 'bubbletrace.js', 'bubblesort.js', 'bubblequiz.js',
                             'fault_program.js', 'guess_program.js'].map((name) => driver.siteName(name)).sort());
    for (const name of named) assert.match(name, /^\w+\.[0-9a-f]{12}\.(js|css)$/);
    const { version } = JSON.parse(readFileSync(join(site, 'version.json'), 'utf8'));
    assert.match(version, /^[0-9a-f]{16}$/);
    assert.ok(page.includes(`<meta name="bubble-version" content="${version}">`));
    assert.match(page, /<meta name="description" content="[^"]{50,160}">/);
    assert.equal(readFileSync(join(site, 'robots.txt'), 'utf8'), 'User-agent: *\nAllow: /\n');
    // One file changed: its name and the version change, no other name.
    const scratch = mkdtempSync(join(tmpdir(), 'bubble-build-'));
    try {
      mkdirSync(join(scratch, 'changes'));
      writeFileSync(join(scratch, 'changes', 'page.css'), `${readFileSync(driver.stagedFile('page.css'), 'utf8')}\n/* another build */\n`);
      driver.assembleSite(join(scratch, 'site'), join(scratch, 'changes'));
      const before = readdirSync(site).sort();
      const after = readdirSync(join(scratch, 'site')).sort();
      assert.deepEqual(after.filter((name) => !before.includes(name)), [driver.siteName('page.css', join(scratch, 'site'))]);
      assert.notEqual(JSON.parse(readFileSync(join(scratch, 'site', 'version.json'), 'utf8')).version, version);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });

  test('a run loads only the site\'s own files, and no error or policy violation shows', async () => {
    const page = await shared.open('#bubbletrace');
    await driver.answerBoth(page, '3', '2');
    await driver.waitForPrompt(page, '');
    assert.deepEqual(await page.problems(), []);
    const requests = await page.requests();
    for (const url of requests) assert.ok(url.startsWith(shared.server.url), url);
    // The program's script carries its WebAssembly module: nothing else
    // comes, but the build the server has, asked for past every cache.
    const names = requests.map((url) => new URL(url).pathname).filter((name) => !browsersOwn.includes(name));
    assert.deepEqual([...new Set(names)].sort(), ['/', ...runFiles.map((name) => `/${name}`), '/version.json'].sort());
    assert.equal(await page.evaluate(() => document.querySelector('link[rel=icon]').getAttribute('href')), 'favicon.ico');
    await page.close();
  });
});

describe(`${engine}: from disk`, () => {
  // A teacher double-clicks index.html: a file:// address, where modules and
  // fetches are refused. The whole run, as served.
  test('index.html opened as a file runs a program to its end, with the same policy and no error', async () => {
    const site = pathToFileURL(driver.settings.site).href;
    const c = driver.caseNamed('trace_count_3_descending');
    const page = await shared.browser.newPage();
    await page.goto(`${site}/index.html`);
    await driver.waitForStatus(page, 'Pilih program untuk memulai.');
    await page.click('a[href="#bubbletrace"]');
    await driver.runCase(page, c);
    assert.deepEqual(await driver.lines(page), c.lines);
    await driver.endNormally(page, 'bubbletrace');
    // Only the folder's files, where the engine tells (Chromium).
    const requests = await page.requests();
    if (requests !== null) {
      const names = requests.map((url) => {
        assert.ok(url.startsWith(`${site}/`), url);
        return url.slice(site.length).replace(/#.*/, '');
      }).filter((name) => !browsersOwn.includes(name)).map((name) => name.slice(1));
      assert.deepEqual([...new Set(names)].sort(), ['index.html', ...runFiles].sort());
    }
    assert.match(await page.evaluate(() => document.querySelector('meta[http-equiv=Content-Security-Policy]').content),
                 /script-src 'self' 'wasm-unsafe-eval';/);
    // Nothing of the served site's offline copy or home screen icon.
    assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('link[rel=manifest], link[rel=apple-touch-icon]').length,
                                                navigator.serviceWorker?.controller ?? null]), [0, null]);
    await page.close();
  });
});

describe(`${engine}: a slow network`, () => {
  const chromiumOnly = driver.onlyIn(['chromium'], 'files held back on a slow network: the DevTools Protocol');

  // A page on a school network (1.6 Mbit/s each way, 150 ms latency) whose
  // files named in `held` are held back until released: the tests choose
  // what has arrived when they click, with no race against the clock.
  async function heldBack(...held) {
    const page = await shared.browser.newPage();
    const raw = page.native;
    await raw.emulateNetworkConditions({ download: 200000, upload: 200000, latency: 150 });
    const files = {};
    for (const name of held) {
      let release;
      const released = new Promise((resolve) => { release = resolve; });
      let arrived;
      const asked = new Promise((resolve) => { arrived = resolve; });
      files[name] = { asked, release, released, arrived };
    }
    await raw.setRequestInterception(true);
    const names = Object.fromEntries(held.map((name) => [driver.siteName(name), name]));
    raw.on('request', async (request) => {
      const file = files[names[new URL(request.url()).pathname.slice(1)]];
      if (file) {
        file.arrived();
        await file.released;
      }
      if (file?.fail) await request.abort();
      else await request.continue();
    });
    return { page, files };
  }

  // bubblesort at its last wait: Enter ends it normally, it was the one run
  // the page made, and the page met no error.
  async function endsAsTheOnlyRun(page) {
    await driver.waitForPrompt(page, '');
    await driver.endNormally(page, 'bubblesort');
    assert.equal(await page.evaluate(() => globalThis.bubbleInstances.made), 1);
    await page.close();
  }

  test('clicks made while the page loads are kept: the last one starts once the terminal is in', chromiumOnly, async () => {
    const { page, files } = await heldBack('page.js', 'xterm.js');
    const loading = page.goto(shared.server.url);
    await files['page.js'].asked;
    await driver.waitForStatus(page, 'Memuat halaman…');
    // Before any script of the page has run.
    await page.click('a[href="#bubbletrace"]');
    files['page.js'].release();
    await driver.waitForStatus(page, 'Memuat bubbletrace…');
    // The page's script runs; the terminal's code is still on its way.
    await files['xterm.js'].asked;
    await page.click('a[href="#bubblesort"]');
    await driver.waitForStatus(page, 'Memuat bubblesort…');
    files['xterm.js'].release();
    await loading;
    await driver.answerBoth(page, '1', '2');
    // The first choice was left before it ran.
    await endsAsTheOnlyRun(page);
  });

  test('keys typed after the click, before the terminal is in, are the first answers', chromiumOnly, async () => {
    const { page, files } = await heldBack('xterm.js');
    const loading = page.goto(shared.server.url);
    await files['xterm.js'].asked;
    await page.click('a[href="#bubblesort"]');
    await driver.waitForStatus(page, 'Memuat bubblesort…');
    // Typed into the page while nothing of the terminal exists yet; the
    // Enter must not choose the program again.
    await page.type('4');
    await page.press('Enter');
    files['xterm.js'].release();
    await loading;
    await driver.waitForPrompt(page, ' Pilih : ');
    assert.ok((await driver.lines(page)).includes(' Jumlah data : 4'));
    await driver.answer(page, ' Pilih : ', '1');
    await endsAsTheOnlyRun(page);
  });

  test('when the terminal cannot load, the page says so, and so does a click', chromiumOnly, async () => {
    const { page, files } = await heldBack('xterm.js');
    files['xterm.js'].fail = true;
    files['xterm.js'].release();
    await page.goto(shared.server.url);
    await driver.waitForStatus(page, 'Terminal tidak dapat dimuat. Muat ulang halaman.');
    // The click's run starts a task later: the status it ends with.
    await page.click('a[href="#bubblesort"]');
    await driver.waitForStatus(page, 'bubblesort tidak dapat dimuat.');
    assert.deepEqual(await page.evaluate(inPage.ended), ['load-failed', 'bubblesort tidak dapat dimuat.']);
    await page.close();
  });
});

describe(`${engine}: the policy`, () => {
  test('own files only: no inline script, no eval, no style attribute, no outside address', async () => {
    const page = await shared.open();
    // The policy in the page's own words: directive -> sources.
    const directives = Object.fromEntries(
      (await page.evaluate(() => document.querySelector('meta[http-equiv=Content-Security-Policy]').content))
        .split(';').map((d) => d.trim().split(/\s+/)).map(([k, ...v]) => [k, v.join(' ')]));
    assert.equal(directives['default-src'], "'none'");
    assert.equal(directives['script-src'], "'self' 'wasm-unsafe-eval'");
    // The page asks its own server which build it has; nothing else.
    assert.equal(directives['connect-src'], "'self'");
    // The web app manifest and the service worker, the site's own.
    assert.equal(directives['manifest-src'], "'self'");
    assert.equal(directives['worker-src'], "'self'");
    // Style attributes: only the two values the terminal writes on selected
    // cells, by their hashes (a selection is tested with the copy keys).
    assert.match(directives['style-src-attr'], /^'unsafe-hashes'( 'sha256-[A-Za-z0-9+/]{43}='){2}$/);
    assert.ok(!Object.values(directives).some((sources) => sources.includes("'unsafe-eval'")));
    // The programs' glue code needs no eval either (a build setting).
    for (const name of ['bubbletrace.js', 'bubblesort.js', 'bubblequiz.js'].map((n) => driver.siteName(n))) {
      const code = await (await fetch(`${shared.server.url}${name}`)).text();
      assert.doesNotMatch(code, /\beval\(|new Function\(/, name);
    }
    const refused = await page.evaluate(async (deadline) => {
      const seen = [];
      document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));
      const script = document.createElement('script');
      script.textContent = 'globalThis.injected = true;';
      document.body.append(script);
      const styled = document.createElement('p');
      styled.setAttribute('style', 'color: red');
      document.body.append(styled);
      const fetched = await fetch('http://192.0.2.1/').then(() => true, () => false);
      // Each violation's event is a task of its own after the refusal.
      for (const started = performance.now(); seen.length < 3 && performance.now() - started < deadline;) {
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      return { seen: seen.sort(), injected: globalThis.injected === true, fetched,
               red: getComputedStyle(styled).color === 'rgb(255, 0, 0)' };
    }, driver.deadline);
    assert.deepEqual(refused, {
      seen: ['connect-src', 'script-src-elem', 'style-src-attr'], injected: false, fetched: false, red: false,
    });
    await page.close();
  });
});

describe(`${engine}: running`, () => {
  test('index.html#bubbletrace starts at once with the keyboard on the terminal', async () => {
    const page = await shared.open('#bubbletrace');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    assert.equal(await page.evaluate(inPage.ended), false);
    assert.ok(await page.evaluate(inPage.terminalHasFocus));
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });

  test('the menu starts a program; Ctrl+C ends it; running again starts afresh', async () => {
    const page = await shared.open();
    assert.equal(await page.evaluate(() => document.getElementById('status').textContent), 'Pilih program untuk memulai.');
    await page.click('a[href="#bubbletrace"]');
    assert.equal(new URL(await page.url()).hash, '#bubbletrace');
    // A trace longer than the screen, to leave rows in the scrollback.
    await driver.answerBoth(page, '3', '1');
    await driver.waitForPrompt(page, '');
    await page.press('Control+C');
    assert.deepEqual(await driver.waitForEnd(page), ['interrupted', 'bubbletrace dihentikan dengan Ctrl+C.']);
    // The terminal keeps what the program drew.
    assert.equal((await driver.lines(page)).at(-1), ' indeks =    1    2    3');
    await page.click('#again');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    assert.deepEqual(await driver.lines(page), ['', '', '', ' Jumlah data :']);
    assert.ok(await page.evaluate(() => document.getElementById('again').hidden));
    // The other program, from the menu while this one waits.
    await page.click('a[href="#bubblesort"]');
    await driver.answerBoth(page, '1', '1');
    await driver.waitForPrompt(page, '');
    await driver.endNormally(page, 'bubblesort');
    await page.close();
  });
});

describe(`${engine}: accessibility`, () => {
  test('labelled controls, Indonesian, the terminal\'s input, a visible focus', async () => {
    const page = await shared.open('#bubblesort');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    const facts = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      links: ['bubbletrace', 'bubblesort'].map((name) => [...document.querySelectorAll('a')]
        .filter((a) => a.textContent.trim() === name).map((a) => a.getAttribute('aria-describedby'))),
      report: [...document.querySelectorAll('label')].filter((l) => l.textContent === 'Laporan runtime error')
        .map((l) => l.control?.id),
    }));
    assert.equal(facts.lang, 'id');
    assert.ok(facts.title.includes('bubbletrace'));
    for (const described of facts.links) assert.match(described.join(), /^about-\w+$/);
    assert.deepEqual(facts.report, ['report']);
    // In the engine's accessibility tree, by its driver: the menu, the
    // report, the terminal's input in Indonesian.
    for (const name of ['bubbletrace', 'bubblesort']) assert.ok(await page.hasRole(`a[href="#${name}"]`, 'link', name), name);
    assert.ok(await page.hasRole('#report', 'textbox', 'Laporan runtime error'));
    assert.ok(await page.hasRole('.xterm-helper-textarea', 'textbox', 'Masukan terminal'));
    // The log tells a screen reader the run: the terminal adds no rows and
    // no live region of its own.
    assert.deepEqual(await page.evaluate(() => document.querySelectorAll('.xterm-accessibility, .xterm [aria-live]').length), 0);
    // The terminal, which has the keyboard, shows it by its frame.
    const frameColour = () => page.evaluate(() => getComputedStyle(document.querySelector('.terminal-frame')).borderTopColor);
    assert.equal(await frameColour(), 'rgb(255, 158, 27)');
    // Tab is a key for the program inside the terminal; after the run, from
    // the report, Shift+Tab reaches the last button, with an outline.
    await driver.answer(page, ' Jumlah data : ', 'x');
    await driver.waitForEnd(page);
    await page.evaluate(() => document.getElementById('report').focus());
    assert.equal(await frameColour(), 'rgba(0, 0, 0, 0)');
    await page.press('Shift+Tab');
    assert.deepEqual(await page.evaluate(inPage.focusShown), { focus: 'save', shown: true });
    await page.close();
  });
});

describe(`${engine}: layout`, () => {
  test('a laptop\'s window: nothing overlaps, the whole terminal shows', async () => {
    const page = await shared.open('#bubbletrace');
    await driver.answer(page, ' Jumlah data : ', 'x');
    await driver.waitForEnd(page);
    await driver.partsInOrder(page);
    const widths = await page.evaluate(() => {
      const place = document.querySelector('.terminal-place');
      return { page: document.documentElement.scrollWidth, window: innerWidth, place: place.clientWidth,
               terminal: place.scrollWidth };
    });
    assert.ok(widths.page <= widths.window, `the page is ${widths.page}px wide in ${widths.window}px`);
    assert.equal(widths.terminal, widths.place, 'the whole terminal shows');
    await page.close();
  });

  test('a narrow window with a mouse: the terminal keeps its size and scrolls sideways, the page is no wider, the answered line shows', async () => {
    const page = await shared.open('#bubbletrace', { viewport: { width: 500, height: 700 } });
    await driver.answer(page, ' Jumlah data : ', '3');
    await driver.waitForPrompt(page, ' Pilih : ');
    const seen = await page.evaluate(() => {
      const term = globalThis.bubbleTerminal;
      const place = document.querySelector('.terminal-place');
      const shown = place.getBoundingClientRect();
      const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
      const x = screen.left + term.buffer.active.cursorX * (screen.width / term.cols);
      return { font: term.options.fontSize, page: document.documentElement.scrollWidth <= innerWidth,
               sideways: place.scrollWidth > place.clientWidth, cursor: x >= shown.left && x <= shown.right };
    });
    assert.deepEqual(seen, { font: 15, page: true, sideways: true, cursor: true });
    await page.close();
  });

  // Zoom as browsers do it: the window's CSS pixels fewer, each of more
  // device pixels.
  const zoomed = (times) => ({ width: driver.desktop.width / times, height: driver.desktop.height / times,
                               deviceScaleFactor: times });
  // The terminal's text in device pixels, once there are `dpr` to a CSS pixel.
  const textSize = (dpr) => globalThis.devicePixelRatio === dpr && globalThis.bubbleTerminal.options.fontSize * dpr;

  test('zoomed to 200 %, text twice as large and the terminal scrolled sideways; at 400 %, every part reached by scrolling, the answered line in view',
       driver.onlyIn(['chromium', 'firefox'], 'device pixels to a CSS pixel set from the driver: puppeteer'), async () => {
    const page = await shared.open('#bubbletrace');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    const plain = await page.evaluate(textSize, 1);
    await page.setViewport(zoomed(2));
    const twice = await page.until(textSize, 2);
    assert.ok(twice >= 1.8 * plain, `${twice} device pixels at 200 % against ${plain} at 100 %`);
    const scrolls = () => {
      const place = document.querySelector('.terminal-place');
      return { page: document.documentElement.scrollWidth <= innerWidth, sideways: place.scrollWidth > place.clientWidth,
               style: getComputedStyle(place).overflowX };
    };
    assert.deepEqual(await page.evaluate(scrolls), { page: true, sideways: true, style: 'auto' });

    await page.setViewport(zoomed(4));
    await page.until(() => globalThis.devicePixelRatio === 4);
    await page.type('3');
    await page.press('Enter');
    await driver.waitForPrompt(page, ' Pilih : ');
    // The line being answered is brought into view, across and down.
    await page.until(() => {
      const term = globalThis.bubbleTerminal;
      const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
      const place = document.querySelector('.terminal-place').getBoundingClientRect();
      const x = screen.left + term.buffer.active.cursorX * (screen.width / term.cols);
      const y = screen.top + term.buffer.active.cursorY * (screen.height / term.rows);
      return x >= place.left && x <= place.right && y >= 0 && y + screen.height / term.rows <= innerHeight + 0.5;
    });
    // The terminal's far corner and the page's last control, by scrolling.
    assert.ok(await page.evaluate(() => {
      const place = document.querySelector('.terminal-place');
      place.scrollLeft = place.scrollWidth;
      const frame = document.querySelector('.terminal-frame').getBoundingClientRect();
      return frame.right <= place.getBoundingClientRect().right + 0.5;
    }), 'the terminal\'s right edge');
    assert.ok(await page.evaluate(() => {
      window.scrollTo(0, document.documentElement.scrollHeight);
      const report = document.getElementById('report').getBoundingClientRect();
      return report.top >= 0 && report.bottom <= innerHeight + 0.5;
    }), 'the report');
    await page.close();
  });

  test('high contrast: the compared cells in the system\'s highlight, the cursor shown, nothing meant for screen readers in sight',
       driver.onlyIn(['chromium'], 'forced colours set from the driver: the DevTools Protocol'), async () => {
    const page = await shared.open('#bubbletrace');
    await driver.runCase(page, driver.caseNamed('trace_count_3_ascending'));
    await page.native.emulateMediaFeatures([{ name: 'forced-colors', value: 'active' }]);
    const seen = await page.evaluate(() => {
      const colour = (element, property = 'backgroundColor') => getComputedStyle(element)[property];
      // The system's colour, as a probe that keeps it shows it.
      const system = (name) => {
        const probe = document.createElement('div');
        probe.style.forcedColorAdjust = 'none';
        probe.style.backgroundColor = name;
        document.body.append(probe);
        const value = colour(probe);
        probe.remove();
        return value;
      };
      const rows = document.querySelector('.xterm-rows');
      const compared = [...rows.querySelectorAll('.xterm-bg-0')];
      const normal = rows.querySelector('.xterm-bg-7');
      const cursor = rows.querySelector('.xterm-cursor');
      const lesson = document.getElementById('lesson').getBoundingClientRect();
      return {
        compared: compared.length > 0 && compared.every((cell) => colour(cell) === system('Highlight') &&
                                                                   colour(cell, 'color') === system('HighlightText')),
        distinct: colour(normal) !== system('Highlight'),
        cursor: colour(cursor) === system('CanvasText') && colour(cursor) !== colour(normal),
        unseen: {
          log: lesson.width <= 1 && lesson.height <= 1 && getComputedStyle(document.getElementById('lesson')).clipPath === 'inset(50%)',
          input: getComputedStyle(document.querySelector('.xterm-helper-textarea')).opacity,
        },
      };
    });
    assert.deepEqual(seen, { compared: true, distinct: true, cursor: true,
                             unseen: { log: true, input: '0' } });
    mkdirSync(driver.settings.artefacts, { recursive: true });
    await page.screenshot(join(driver.settings.artefacts, 'forced_colours.png'));
    await page.native.emulateMediaFeatures([]);
    await driver.endNormally(page, 'bubbletrace');
    await page.close();
  });

  test('nothing moves when the terminal appears: no layout shift on a laptop or a phone, to the first prompt',
       driver.onlyIn(['chromium'], 'layout shifts as the browser counts them: Chromium\'s Layout Instability API'), async () => {
    for (const viewport of [driver.desktop, driver.phone]) {
      const page = await shared.browser.newPage({ viewport });
      await page.native.evaluateOnNewDocument(() => {
        globalThis.layoutShifts = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            if (!entry.hadRecentInput) globalThis.layoutShifts.push(entry.value);
          }
        }).observe({ type: 'layout-shift', buffered: true });
      });
      await page.goto(`${shared.server.url}#bubbletrace`);
      await driver.waitForPrompt(page, ' Jumlah data : ');
      // Two frames drawn since: the terminal is on the screen.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert.deepEqual(await page.evaluate(() => globalThis.layoutShifts), [], `${viewport.width}x${viewport.height}`);
      await page.close();
    }
  });
});
