// One driver for the three browser engines: Chromium and Firefox through
// puppeteer-core (the Chrome DevTools Protocol and WebDriver BiDi), WebKit
// through WebKitWebDriver and selenium-webdriver under an Xvfb display of its
// own. Every engine is the machine's own build; nothing is downloaded. A test
// sees the same small page object in each:
//
//   goto(url), evaluate(fn, ...args), until(fn, ...args), press('Control+V'),
//   type(text), keys(['9', 'Escape']), drag(from, to), problems(), close()
//
// `until` waits for a state, polled, up to the driver's deadline; keys go in
// as key presses on the focused element; `problems` are console errors,
// uncaught exceptions and policy violations.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';

import { deadline } from './driver.mjs';

export const executables = {
  chromium: process.env.BUBBLE_CHROMIUM ?? '/usr/bin/chromium',
  firefox: process.env.BUBBLE_FIREFOX ?? '/usr/bin/firefox-esr',
  webkitDriver: process.env.BUBBLE_WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver',
  miniBrowser: process.env.BUBBLE_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  xvfb: process.env.BUBBLE_XVFB ?? '/usr/bin/Xvfb',
};

// The window a desktop learner has.
export const desktop = { width: 1280, height: 800 };

// Collects what must never show on the page: errors, uncaught exceptions and
// policy violations, reported to the driver through a title-free global.
function watchProblems() {
  if (globalThis.bubbleProblems) return;
  globalThis.bubbleProblems = [];
  window.addEventListener('error', (e) => globalThis.bubbleProblems.push(`exception: ${e.message}`));
  document.addEventListener('securitypolicyviolation',
                            (e) => globalThis.bubbleProblems.push(`policy: ${e.effectiveDirective} ${e.blockedURI}`));
}

function splitCombo(combo) {
  const parts = combo.split('+');
  // "Control++" is not a combination we need; the last part is the key.
  return { modifiers: parts.slice(0, -1), key: parts.at(-1) };
}

/*** Chromium and Firefox: puppeteer-core ***/

async function launchPuppeteer(engine) {
  const profile = mkdtempSync(join(tmpdir(), `bubble-${engine}-`));
  const options = engine === 'firefox'
    ? { browser: 'firefox', executablePath: executables.firefox, headless: true, userDataDir: profile,
        extraPrefsFirefox: { 'dom.events.testing.asyncClipboard': true, 'browser.shell.checkDefaultBrowser': false } }
    : { browser: 'chrome', executablePath: executables.chromium, headless: true, userDataDir: profile,
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'] };
  const browser = await puppeteer.launch({ ...options, protocolTimeout: 4 * deadline });
  return {
    engine,
    async newPage({ viewport = desktop } = {}) {
      const page = await browser.newPage();
      await page.setViewport(viewport);
      const problems = [];
      page.on('console', (message) => {
        if (message.type() === 'error' || message.type() === 'warn') problems.push(`${message.type()}: ${message.text()}`);
      });
      page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
      return puppeteerPage(page, problems);
    },
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

const puppeteerKeys = { Control: 'Control', Shift: 'Shift', Meta: 'Meta', Alt: 'Alt' };

function puppeteerPage(page, consoleProblems) {
  return {
    async goto(url) {
      await page.goto(url);
      await page.evaluate(watchProblems);
    },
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
    async drag(from, to) {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 4 });
      await page.mouse.up();
    },
    async problems() {
      return [...consoleProblems, ...(await page.evaluate(() => globalThis.bubbleProblems ?? []))];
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

// MiniBrowser's window is never narrower than 447 px: a phone's width is an
// iframe of that size on a page of the site (test_page.cmake writes it).
const narrowestWindow = 447;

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
  const xvfb = started(executables.xvfb, ['-displayfd', '1', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {},
                       (seen) => (/^\d+\n/.test(seen) ? `:${seen.trim()}` : undefined));
  const children = [xvfb.child];
  const stop = () => { for (const child of children.reverse()) child.kill(); };
  try {
    const display = await xvfb.result;
    const port = await freePort();
    const driver = started(executables.webkitDriver, [`--port=${port}`], { env: { ...process.env, DISPLAY: display } },
                           () => undefined);
    children.push(driver.child);
    driver.result.catch(() => {});
    await untilListening(`http://127.0.0.1:${port}/status`);
    const session = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: executables.miniBrowser, args: ['--automation'] },
      })
      .build();
    await session.manage().setTimeouts({ script: deadline, pageLoad: deadline });
    return {
      engine: 'webkit',
      async newPage({ viewport = desktop } = {}) {
        return webkitPage(session, viewport);
      },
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
};

// The window WebKit draws the page in: the browser's own, sized to the
// viewport, or for a width below its narrowest, a same-origin iframe.
async function webkitPage(session, viewport) {
  const framed = viewport.width < narrowestWindow;
  if (!framed) {
    // The window's outer size: the page gets what the window leaves.
    await session.manage().window().setRect({ width: viewport.width, height: viewport.height + 80 });
  }
  const script = (fn, args) => session.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  return {
    async goto(url) {
      if (framed) {
        await session.switchTo().defaultContent();
        await session.get(new URL('frame.html', url).href);
        await script((src, width, height) => {
          const frame = document.createElement('iframe');
          Object.assign(frame, { src, width, height });
          frame.style.border = '0';
          document.body.append(frame);
          return new Promise((resolve) => { frame.onload = resolve; });
        }, [url, viewport.width, viewport.height]);
        await session.switchTo().frame(0);
      } else {
        await session.get(url);
      }
      await script(watchProblems, []);
    },
    evaluate: (fn, ...args) => script(fn, args),
    async until(fn, ...args) {
      const started = Date.now();
      for (;;) {
        const value = await script(fn, args);
        if (value) return value;
        if (Date.now() - started > deadline) throw new Error(`no such state in ${deadline} ms: ${fn}`);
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
    // Coordinates in the page's own viewport; in a frame the frame's origin is
    // the page's.
    async drag(from, to) {
      // WebDriver places a pointer relative to the centre of an element's
      // part in view: the whole document's, the viewport.
      const body = await session.findElement({ css: 'html' });
      const origin = await script(() => {
        const r = document.documentElement.getBoundingClientRect();
        const left = Math.max(r.left, 0), right = Math.min(r.right, innerWidth);
        const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
        return { x: Math.floor((left + right) / 2), y: Math.floor((top + bottom) / 2) };
      }, []);
      const at = (p) => ({ origin: body, x: Math.round(p.x - origin.x), y: Math.round(p.y - origin.y) });
      await session.actions()
        .move(at(from)).press()
        .move({ ...at(to), duration: 50 })
        .release()
        .perform();
    },
    problems: () => script(() => globalThis.bubbleProblems ?? [], []),
    async close() {
      await session.switchTo().defaultContent();
      await session.get('about:blank');
    },
  };
}

// The engine's browser, started once per test file.
export function launch(engine) {
  if (engine === 'webkit') return launchWebKit();
  if (engine === 'chromium' || engine === 'firefox') return launchPuppeteer(engine);
  throw new Error(`no engine ${engine}`);
}
