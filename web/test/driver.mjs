// The test driver of the page, for three browser engines: the site served by
// python3's http.server; Chromium and Firefox through puppeteer-core (the
// Chrome DevTools Protocol, WebDriver BiDi), WebKit through WebKitWebDriver
// and selenium-webdriver under an Xvfb display of its own. Every engine is
// the machine's own build; nothing is downloaded. A test sees the same small
// page object in each:
//
//   goto(url), reload(), url(), evaluate(fn, ...args), until(fn, ...args),
//   press('Control+V'), type(text), keys(['9', 'Escape']), click(selector),
//   clickAt(point), drag(from, to), setViewport(viewport), screenshot(path),
//   hasRole(selector, role, name), requests(), problems(), close(), and
//   `native`, the engine's own page object, for what only one engine can do
//   (puppeteer's Page in Chromium and Firefox, selenium's session in WebKit)
//
// `until` waits for a state, polled, up to the deadline; keys go in as key
// presses on the focused element; `problems` are console errors and
// warnings, uncaught exceptions and policy violations. The states the tests
// wait for are read inside the page (`inPage`), the same in every engine.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';

// CTest says where things are; run by hand, the `web` preset's build and the
// machine's browsers.
const build = fileURLToPath(new URL('../../build/web/', import.meta.url));

export const settings = {
  site: process.env.BUBBLE_WEB_SITE ?? join(build, 'test-site'),
  // The site's files under their own names, from which site_files.mjs
  // makes the test site: the site's own, then the tests'.
  staging: (process.env.BUBBLE_WEB_STAGING ?? `${join(build, 'staging')}:${join(build, 'test-staging')}`).split(':'),
  reference: process.env.BUBBLE_WEB_REFERENCE ?? join(build, 'web/test/reference.json'),
  artefacts: process.env.BUBBLE_WEB_ARTEFACTS ?? join(build, 'artefacts'),
  python: process.env.BUBBLE_PYTHON ?? 'python3',
  chromium: process.env.BUBBLE_CHROMIUM ?? '/usr/bin/chromium',
  firefox: process.env.BUBBLE_FIREFOX ?? '/usr/bin/firefox-esr',
  webkitDriver: process.env.BUBBLE_WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver',
  miniBrowser: process.env.BUBBLE_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  xvfb: process.env.BUBBLE_XVFB ?? '/usr/bin/Xvfb',
};

// The engine a test file runs in (CTest runs each file once per engine).
export const engine = process.env.BUBBLE_ENGINE ?? 'chromium';

// How long a wait for a state goes on before the test gives up: only a
// failing test waits that long, so it is far above what a busy machine needs.
export const deadline = 30000;

// The windows learners have: a laptop's, and a phone's held upright (CSS
// pixels; a phone has three device pixels to one, and a touch screen).
export const desktop = { width: 1280, height: 800 };
export const phone = { width: 390, height: 844, phone: true };
export const sideways = ({ width, height, ...rest }) => ({ ...rest, width: height, height: width });

export function reference() {
  return JSON.parse(readFileSync(settings.reference, 'utf8'));
}

export function caseNamed(name) {
  return reference().cases.find((c) => c.name === name);
}

// A file of a built site by the name it was made under: the build renames
// scripts and style sheets for their content (page.js is page.HASH.js).
export function siteName(name, directory = settings.site) {
  const dot = name.lastIndexOf('.');
  const pattern = new RegExp(`^${name.slice(0, dot)}\\.[0-9a-f]{12}\\${name.slice(dot)}$`);
  return readdirSync(directory).find((file) => pattern.test(file)) ?? name;
}

// A file as it was staged, under its own name (the tests' staged files
// before the site's).
export function stagedFile(name) {
  return settings.staging.map((directory) => join(directory, name)).filter((path) => existsSync(path)).at(-1);
}

// The test site made again in `out` as the build makes it, with the files of
// `changes` (a directory) in place of the staged ones: another build.
export function assembleSite(out, changes) {
  const tool = fileURLToPath(new URL('../site_files.mjs', import.meta.url));
  execFileSync(process.execPath, [tool, 'site', out, ...settings.staging, ...(changes ? [changes] : [])]);
}

// A case that this engine cannot show is skipped, saying why; the option of
// node:test's `test`.
export function onlyIn(engines, why) {
  return engines.includes(engine) ? {} : { skip: why };
}

/*** The site ***/

// python3 -m http.server on a free port of the loopback address, as a
// teacher would serve the site; or on `port`, to serve a site again where it
// was.
export async function serveSite(directory = settings.site, { port = 0, host = '127.0.0.1' } = {}) {
  const { child, result } = started(settings.python,
                                    ['-u', '-m', 'http.server', '--bind', host, '--directory', directory, `${port}`],
                                    {}, (seen) => / port (\d+)/.exec(seen)?.[1]);
  const served = Number(await result.catch((error) => { child.kill(); throw error; }));
  return { url: `http://${host}:${served}/`, port: served, close: () => child.kill() };
}

// For a test file: the site served and the engine's browser launched before
// its tests, both ended after them. The object gets `server` and `browser`
// then, and `open(address, options)` opens a page of the site once its
// terminal is in (`address` relative to the server's).
export function siteAndBrowser(options = {}) {
  const shared = {
    async open(address = '', pageOptions = {}) {
      const page = await shared.browser.newPage(pageOptions);
      await page.goto(new URL(address, shared.server.url).href);
      await page.until(inPage.terminalIn);
      return page;
    },
  };
  before(async () => {
    shared.server = await serveSite();
    shared.browser = await launch(engine, options);
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.close();
  });
  return shared;
}

/*** The browsers ***/

// The engine's browser, started once per test file. Options:
//   profile   a directory for the browser's profile, kept after it closes
//             (else a new one, removed at close); Chromium and Firefox
//   workers   service workers allowed: off unless asked for, since a
//             worker would answer requests the tests hold back and keep
//             copies from one test in the next (WebKit's can't be turned off)
//   touch     Firefox's pointer a touch screen's, as a phone has (Chromium's
//             is a phone page's own; WebKitGTK has only a mouse here)
//   downloads a directory that downloads go to, unasked; Chromium and Firefox
export function launch(name, options = {}) {
  if (name === 'webkit') return launchWebKit(options);
  if (name === 'chromium' || name === 'firefox') return launchPuppeteer(name, options);
  throw new Error(`no engine ${name}`);
}

// Collects what must never show on the page: uncaught exceptions and policy
// violations, kept in the page (WebKit's driver sees no console, and adds
// this once a page has loaded).
function watchProblems() {
  if (globalThis.bubbleProblems) return;
  globalThis.bubbleProblems = [];
  window.addEventListener('error', (e) => globalThis.bubbleProblems.push(`exception: ${e.message}`));
  document.addEventListener('securitypolicyviolation',
                            (e) => globalThis.bubbleProblems.push(`policy: ${e.effectiveDirective} ${e.blockedURI}`));
}

function splitCombo(combo) {
  const parts = combo.split('+');
  return { modifiers: parts.slice(0, -1), key: parts.at(-1) };
}

/*** Chromium and Firefox: puppeteer-core ***/

async function launchPuppeteer(name, { profile, workers = false, touch = false, downloads } = {}) {
  const dataDir = profile ?? mkdtempSync(join(tmpdir(), `bubble-${name}-`));
  const options = name === 'firefox'
    ? { browser: 'firefox', executablePath: settings.firefox, userDataDir: dataDir,
        extraPrefsFirefox: {
          // The page's clipboard readable by the tests.
          'dom.events.testing.asyncClipboard': true,
          'browser.shell.checkDefaultBrowser': false,
          'dom.serviceWorkers.enabled': workers,
          // A touch screen and no mouse: coarse pointer, no hover.
          ...(touch ? { 'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1 } : {}),
        } }
    : { browser: 'chrome', executablePath: settings.chromium, userDataDir: dataDir,
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'] };
  const browser = await puppeteer.launch({
    ...options, headless: true, protocolTimeout: 4 * deadline,
    ...(downloads ? { downloadBehavior: { policy: 'allow', downloadPath: downloads } } : {}),
  });
  const granted = new Set();
  return {
    engine: name,
    native: browser,
    async newPage({ viewport = desktop } = {}) {
      const page = await browser.newPage();
      await page.setViewport(puppeteerViewport(name, viewport));
      // In every document the page loads, before its scripts: a page may
      // load itself anew (a new build) while the test waits.
      await page.evaluateOnNewDocument(watchProblems);
      if (name === 'chromium' && !workers) {
        // As Firefox's setting does: a page with no service worker at all.
        await page.evaluateOnNewDocument(() => {
          Object.defineProperty(Navigator.prototype, 'serviceWorker', { get: () => undefined });
        });
      }
      const problems = [];
      const requests = [];
      page.on('request', (request) => requests.push(request.url()));
      page.on('console', (message) => {
        if (message.type() === 'error' || message.type() === 'warn') problems.push(`${message.type()}: ${message.text()}`);
      });
      page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
      return puppeteerPage(name, page, { problems, requests }, async (url) => {
        // Chromium's clipboard, readable and writable by a page of the site.
        const { origin, protocol } = new URL(url);
        if (name !== 'chromium' || !protocol.startsWith('http') || granted.has(origin)) return;
        granted.add(origin);
        // Refused where the page is no secure context, which has no clipboard.
        await browser.defaultBrowserContext().overridePermissions(
          origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']).catch(() => {});
      });
    },
    async close() {
      await browser.close();
      if (!profile) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// A phone: three device pixels to one, touch, a mobile viewport.
function puppeteerViewport(name, { width, height, phone: isPhone = false, deviceScaleFactor }) {
  if (!isPhone) return { width, height, deviceScaleFactor: deviceScaleFactor ?? 1 };
  return { width, height, deviceScaleFactor: deviceScaleFactor ?? 3, isMobile: name === 'chromium', hasTouch: true };
}

const puppeteerKeys = { Control: 'Control', Shift: 'Shift', Meta: 'Meta', Alt: 'Alt' };

function puppeteerPage(name, page, seen, beforeGoto) {
  return {
    native: page,
    // What the page asked for; null where the engine does not say (Firefox
    // reports no requests of a page from disk).
    requests: async () => (name === 'firefox' && page.url().startsWith('file:') ? null : [...seen.requests]),
    async goto(url) {
      await beforeGoto(url);
      await page.goto(url);
    },
    reload: () => page.reload(),
    url: () => page.url(),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    async until(fn, ...args) {
      const handle = await page.waitForFunction(fn, { timeout: deadline, polling: 50 }, ...args);
      return handle.jsonValue();
    },
    async press(combo) {
      const { modifiers, key } = splitCombo(combo);
      for (const modifier of modifiers) await page.keyboard.down(puppeteerKeys[modifier]);
      // A letter with a modifier goes by its key code, as a keyboard sends it.
      await page.keyboard.press(key.length === 1 && modifiers.length > 0 ? `Key${key.toUpperCase()}` : key);
      for (const modifier of modifiers.reverse()) await page.keyboard.up(puppeteerKeys[modifier]);
    },
    type: (text) => page.keyboard.type(text),
    // Sent together, not one after the other's round trip.
    keys: (names) => Promise.all(names.map((name) => page.keyboard.press(name))),
    click: (selector) => page.click(selector),
    clickAt: ({ x, y }) => page.mouse.click(x, y),
    async drag(from, to) {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 4 });
      await page.mouse.up();
    },
    setViewport: (viewport) => page.setViewport(puppeteerViewport(name, viewport)),
    screenshot: (path) => page.screenshot({ path, fullPage: true }),
    // Whether the element of `selector` is in the accessibility tree with this
    // role and name: the engine's own tree, asked for nodes of the role and
    // name (the DevTools Protocol's, WebDriver BiDi's).
    async hasRole(selector, role, accessibleName) {
      const found = await page.$$(`::-p-aria(${accessibleName}[role="${role}"])`);
      for (const element of found) {
        if (await element.evaluate((node, wanted) => node.matches(wanted), selector)) return true;
      }
      return false;
    },
    async problems() {
      return [...seen.problems, ...(await page.evaluate(() => globalThis.bubbleProblems ?? []))];
    },
    close: () => page.close(),
  };
}

/*** WebKit: WebKitWebDriver and selenium-webdriver under Xvfb ***/

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts `command` and resolves with what `ready` finds in its output.
function started(command, args, options, ready, stream = 'stdout') {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  const result = new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`${command} did not start: ${seen}`)), deadline);
    child[stream].on('data', (chunk) => {
      seen += chunk;
      const found = ready(seen);
      if (found !== undefined) {
        clearTimeout(timer);
        resolve(found);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${command} ended with ${code}: ${seen}`));
    });
  });
  child.stdout.resume();
  child.stderr.resume();
  return { child, result };
}

// The driver loads WebKit's libraries before it listens, which takes a
// while on a busy machine; asked before then, selenium gives up at once.
async function untilListening(url) {
  const giveUp = Date.now() + deadline;
  for (;;) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // Not listening yet.
    }
    if (Date.now() > giveUp) throw new Error(`no answer from ${url}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function launchWebKit() {
  const xvfb = started(settings.xvfb, ['-displayfd', '1', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {},
                       (seen) => (/^\d+\n/.test(seen) ? `:${seen.trim()}` : undefined));
  const children = [xvfb.child];
  const stop = () => { for (const child of children.reverse()) child.kill(); };
  try {
    const display = await xvfb.result;
    const port = await freePort();
    const driver = started(settings.webkitDriver, [`--port=${port}`], { env: { ...process.env, DISPLAY: display } },
                           () => undefined);
    children.push(driver.child);
    driver.result.catch(() => {});
    await untilListening(`http://127.0.0.1:${port}/status`);
    const session = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': {
          binary: settings.miniBrowser,
          // The page's clipboard readable by the tests.
          args: ['--automation', '--javascript-can-access-clipboard=true'],
        },
      })
      .build();
    await session.manage().setTimeouts({ script: deadline, pageLoad: deadline });
    return {
      engine: 'webkit',
      native: session,
      newPage: async ({ viewport = desktop } = {}) => webkitPage(session, viewport),
      async close() {
        await session.quit().catch(() => {});
        stop();
      },
    };
  } catch (error) {
    stop();
    throw error;
  }
}

const webkitKeys = {
  Control: Key.CONTROL, Shift: Key.SHIFT, Meta: Key.META, Alt: Key.ALT, Enter: Key.ENTER, Escape: Key.ESCAPE,
  Backspace: Key.BACK_SPACE, Insert: Key.INSERT, Home: Key.HOME, End: Key.END, Tab: Key.TAB,
  ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT,
};

// The browser's own window, sized to the viewport: MiniBrowser's is never
// narrower than 447 px, and WebKitGTK has no phone's touch screen here, so a
// phone's window is none of WebKit's cases.
const narrowestWindow = 447;

async function webkitPage(session, firstViewport) {
  const script = (fn, args) => session.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  const sizeWindow = async (viewport) => {
    if (viewport.phone || viewport.width < narrowestWindow) throw new Error('no phone and no narrower window in WebKit');
    // The window's outer size: the page gets what the window leaves.
    await session.manage().window().setRect({ width: viewport.width, height: viewport.height + 80 });
  };
  await sizeWindow(firstViewport);
  const load = async (url) => {
    await session.get(url);
    await script(watchProblems, []);
  };
  let address = null;
  // Coordinates in the page's viewport. WebDriver places a pointer relative
  // to the centre of an element's part in view: the whole document's, the
  // viewport.
  const pointerAt = async () => {
    const body = await session.findElement({ css: 'html' });
    const origin = await script(() => {
      const r = document.documentElement.getBoundingClientRect();
      const left = Math.max(r.left, 0), right = Math.min(r.right, innerWidth);
      const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
      return { x: Math.floor((left + right) / 2), y: Math.floor((top + bottom) / 2) };
    }, []);
    return (p) => ({ origin: body, x: Math.round(p.x - origin.x), y: Math.round(p.y - origin.y) });
  };
  return {
    native: session,
    async goto(url) {
      address = url;
      await load(url);
    },
    reload: () => load(address),
    url: () => script(() => location.href, []),
    evaluate: (fn, ...args) => script(fn, args),
    async until(fn, ...args) {
      const startedAt = Date.now();
      for (;;) {
        const value = await script(fn, args);
        if (value) return value;
        if (Date.now() - startedAt > deadline) throw new Error(`no such state in ${deadline} ms: ${fn}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    async press(combo) {
      const { modifiers, key } = splitCombo(combo);
      let actions = session.actions();
      for (const modifier of modifiers) actions = actions.keyDown(webkitKeys[modifier]);
      const code = webkitKeys[key] ?? key;
      actions = actions.keyDown(code).keyUp(code);
      for (const modifier of modifiers.reverse()) actions = actions.keyUp(webkitKeys[modifier]);
      await actions.perform();
    },
    async type(text) {
      await this.keys([...text]);
    },
    // One action: the browser gets the keys at once.
    async keys(names) {
      let actions = session.actions();
      for (const name of names) {
        const code = webkitKeys[name] ?? name;
        actions = actions.keyDown(code).keyUp(code);
      }
      await actions.perform();
    },
    click: async (selector) => (await session.findElement({ css: selector })).click(),
    async clickAt(point) {
      const at = await pointerAt();
      await session.actions().move(at(point)).click().perform();
    },
    async drag(from, to) {
      const at = await pointerAt();
      await session.actions()
        .move(at(from)).press()
        .move({ ...at(to), duration: 50 })
        .release()
        .perform();
    },
    setViewport: sizeWindow,
    async screenshot(path) {
      writeFileSync(path, Buffer.from(await session.takeScreenshot(), 'base64'));
    },
    // WebDriver's computed role and label of the element.
    async hasRole(selector, role, accessibleName) {
      const element = await session.findElement({ css: selector });
      return await element.getAriaRole() === role && await element.getAccessibleName() === accessibleName;
    },
    problems: () => script(() => globalThis.bubbleProblems ?? [], []),
    // What the page asked for, as its resource timing has it; null for a
    // page from disk, which it leaves out.
    requests: () => script(() => (location.protocol === 'file:' ? null
      : [location.href, ...performance.getEntriesByType('resource').map((entry) => entry.name)]), []),
    close: () => session.get('about:blank'),
  };
}

/*** What the tests read inside the page ***/

// Conditions and readings made inside the page, by the driver of any
// engine: each is sent into the page as its source text and takes its
// arguments as plain values.
export const inPage = {
  // The page's script has set up its terminal.
  terminalIn: () => globalThis.bubbleTerminal !== undefined,
  // The program waits right behind `prompt`, the end of the cursor's row.
  waitsBehind: (text) => {
    const buffer = globalThis.bubbleTerminal?.buffer.active;
    if (!buffer) return false;
    const row = buffer.getLine(buffer.baseY + buffer.cursorY).translateToString(false);
    return buffer.cursorX === text.length && row.startsWith(text) && row.trimEnd() === text.trimEnd();
  },
  // The cursor at the start of row `row` of the terminal's buffer: after a
  // run's final table, the program waits for Enter there.
  cursorOnRow: (row) => {
    const buffer = globalThis.bubbleTerminal.buffer.active;
    return buffer.baseY + buffer.cursorY === row && buffer.cursorX === 0;
  },
  // How the run ended, as the page says it: [outcome tag, status text];
  // false while it has not.
  ended: () => {
    const status = document.getElementById('status');
    const outcome = status.dataset.outcome;
    return outcome !== undefined && outcome !== 'loading' && outcome !== 'running' && [outcome, status.textContent];
  },
  statusIs: (text) => document.getElementById('status').textContent === text,
  // The screen, as the terminal's buffer holds it: every row from the top of
  // the scrollback to the last one that is not blank, trailing blanks
  // dropped; with `colours`, each cell's colours as one letter: n the
  // programs' normal black on light grey, h their highlight (reverse video of
  // the normal colours: light grey on black), d the terminal's own colours, r
  // other reverse video, o anything else. A blank shows no foreground, so
  // only its background counts: the terminal erases with the current
  // background alone. `atLeast` asks for that many rows, blank ones included.
  screen: (withColours, atLeast) => {
    const term = globalThis.bubbleTerminal;
    const buffer = term.buffer.active;
    const rows = [];
    let last = -1;
    for (let y = 0; y < buffer.length; ++y) {
      const line = buffer.getLine(y);
      const text = line.translateToString(true).trimEnd();
      if (text !== '') last = y;
      const row = { text };
      if (withColours) {
        let attrs = '';
        for (let x = 0; x < term.cols; ++x) {
          const cell = line.getCell(x);
          const blank = cell.getChars() === '' || cell.getChars() === ' ';
          const fg = cell.isFgDefault() ? -1 : cell.getFgColor();
          const bg = cell.isBgDefault() ? -1 : cell.getBgColor();
          const fgIs = (colour) => blank || fg === colour;
          if (cell.isInverse()) attrs += bg === 7 && fgIs(0) ? 'h' : 'r';
          else if (bg === 7 && fgIs(0)) attrs += 'n';
          else if (bg === -1 && fgIs(-1)) attrs += 'd';
          else attrs += 'o';
        }
        row.colours = attrs;
      }
      rows.push(row);
    }
    return {
      rows: rows.slice(0, Math.max(last + 1, atLeast)),
      screenTop: buffer.baseY,
      cursor: { x: buffer.cursorX, y: buffer.baseY + buffer.cursorY },
    };
  },
  // The terminal's cells of row `y` of the screen, columns [first, last), and
  // where to drag over them: a quarter into the first cell and into the cell
  // after the last, since a drag from a cell's middle is a tie for the
  // selection.
  cells: (y, first, last) => {
    const term = globalThis.bubbleTerminal;
    const box = document.querySelector('.xterm-screen').getBoundingClientRect();
    const width = box.width / term.cols;
    const height = box.height / term.rows;
    const line = term.buffer.active.getLine(term.buffer.active.viewportY + y).translateToString(false);
    return { text: line.slice(first, last),
             from: { x: box.left + (first + 0.25) * width, y: box.top + (y + 0.5) * height },
             to: { x: box.left + (last + 0.25) * width, y: box.top + (y + 0.5) * height } };
  },
  // The row of the screen that starts with `text`; -1 if none does.
  screenRow: (text) => {
    const term = globalThis.bubbleTerminal;
    for (let y = 0; y < term.rows; ++y) {
      if (term.buffer.active.getLine(term.buffer.active.viewportY + y).translateToString(false).startsWith(text)) return y;
    }
    return -1;
  },
  // Where the terminal's screen is against the window and the visible part
  // of it, where its cursor's row is, and how wide the page is.
  layout: () => {
    const term = globalThis.bubbleTerminal;
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const rowHeight = screen.height / term.rows;
    const cursorTop = screen.top + term.buffer.active.cursorY * rowHeight;
    const view = globalThis.visualViewport ?? { offsetTop: 0, width: innerWidth, height: innerHeight };
    return {
      cols: term.cols, font: term.options.fontSize,
      left: screen.left, right: screen.right, top: screen.top - view.offsetTop, bottom: screen.bottom - view.offsetTop,
      cursorTop: cursorTop - view.offsetTop, cursorBottom: cursorTop + rowHeight - view.offsetTop,
      width: innerWidth, height: view.height, page: document.documentElement.scrollWidth,
    };
  },
  report: () => document.getElementById('report').value,
  // What has the keyboard focus and whether it shows: an outline on a
  // control, the frame's border around the terminal.
  focusShown: () => {
    const element = document.activeElement;
    if (element.classList.contains('xterm-helper-textarea')) {
      const frame = getComputedStyle(document.querySelector('.terminal-frame'));
      return { focus: 'terminal', shown: frame.borderTopColor === 'rgb(255, 158, 27)' };
    }
    const style = getComputedStyle(element);
    return { focus: element.id || element.textContent.trim() || element.tagName,
             shown: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
  },
  terminalHasFocus: () => document.activeElement.classList.contains('xterm-helper-textarea'),
  readClipboard: () => navigator.clipboard.readText(),
  writeClipboard: (text) => navigator.clipboard.writeText(text),
};

/*** Steps of a test, on a page of any engine ***/

export async function readScreen(page, { colours = false, rows = 0 } = {}) {
  return page.evaluate(inPage.screen, colours, rows);
}

export function texts(screen) {
  return screen.rows.map((row) => row.text);
}

export async function lines(page) {
  return texts(await readScreen(page));
}

export function waitForPrompt(page, prompt) {
  return page.until(inPage.waitsBehind, prompt);
}

export function waitForRow(page, row) {
  return page.until(inPage.cursorOnRow, row);
}

// How the run ended, as the page says it: [outcome tag, status text].
export function waitForEnd(page) {
  return page.until(inPage.ended);
}

export function waitForStatus(page, text) {
  return page.until(inPage.statusIs, text);
}

// Keys go in as key presses on the focused terminal: the text, then Enter.
export async function answer(page, prompt, text) {
  await waitForPrompt(page, prompt);
  await page.type(text);
  await page.press('Enter');
}

export async function answerBoth(page, count, direction) {
  await answer(page, ' Jumlah data : ', count);
  await answer(page, ' Pilih : ', direction);
}

// The reference case answered and run to the wait for Enter below its final
// table, which the screen then holds exactly, scrollback included; on
// failure the screen goes into the message.
export async function runCase(page, c) {
  await answerBoth(page, ...c.answers);
  try {
    await waitForRow(page, c.lines.length);
  } catch (error) {
    throw new Error(`${error.message}\n${await dump(page)}`);
  }
}

// Enter at the last wait: the run ends normally, and the page met no problem.
export async function endNormally(page, program) {
  await page.press('Enter');
  assert.deepEqual(await waitForEnd(page), ['normal', `${program} selesai.`]);
  assert.deepEqual(await page.problems(), []);
}

// The page's parts one under the other, none running into the next.
export async function partsInOrder(page) {
  const boxes = await page.evaluate(() => ['header', 'nav', '.terminal-place', '.outcome', '.keep', '#report'].map((part) => {
    const { y, height } = document.querySelector(part).getBoundingClientRect();
    return { part, y, height };
  }));
  for (let i = 1; i < boxes.length; ++i) {
    const above = boxes[i - 1];
    assert.ok(above.y + above.height <= boxes[i].y + 0.5, `${above.part} runs into ${boxes[i].part}`);
  }
}

// Every screen row, for a failure message.
export async function dump(page) {
  return (await lines(page)).map((text, i) => `${String(i + 1).padStart(4)}|${text}`).join('\n');
}
