// The test driver's tools: the site served by python3's http.server, headless
// Chromium through playwright-core, keys typed as key presses, and the screen
// read back from the terminal's buffer.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

// CTest says where things are; run by hand, the `web` preset's build.
const build = fileURLToPath(new URL('../../build/web/', import.meta.url));

export const settings = {
  site: process.env.BUBBLE_WEB_SITE ?? join(build, 'test-site'),
  reference: process.env.BUBBLE_WEB_REFERENCE ?? join(build, 'web/test/reference.json'),
  artefacts: process.env.BUBBLE_WEB_ARTEFACTS ?? join(build, 'artefacts'),
  chromium: process.env.BUBBLE_CHROMIUM ?? '/usr/bin/chromium',
  python: process.env.BUBBLE_PYTHON ?? 'python3',
};

// How long a wait for a state goes on before the test gives up: only a
// failing test waits that long, so it is far above what a busy machine needs.
export const deadline = 30000;

// For a test file: the site served and a browser launched before its tests,
// both ended after them. The object gets `server` and `browser` then.
// `device` as for launchBrowser.
export function siteAndBrowser(device = {}) {
  const shared = {};
  before(async () => {
    shared.server = await serveSite();
    shared.browser = await launchBrowser(device);
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.close();
  });
  return shared;
}

export function reference() {
  return JSON.parse(readFileSync(settings.reference, 'utf8'));
}

// python3 -m http.server on a free port of the loopback address, as a
// teacher would serve the site; or on `port`, to serve a site again where it
// was.
export async function serveSite(directory = settings.site, atPort = 0) {
  const server = spawn(settings.python, ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', directory, `${atPort}`],
                       { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`no server: ${seen}`)), deadline);
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = / port (\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    server.on('exit', (code) => reject(new Error(`server ended with ${code}: ${seen}`)));
  });
  server.stderr.resume();
  return { url: `http://127.0.0.1:${port}/`, close: () => server.kill() };
}

// The machine's Chromium, never a downloaded one; a new empty profile, and
// nothing that reaches out to the network. `device` overrides the desktop
// window: a phone's viewport, touch, its pixel ratio. Service workers are
// off unless `device` allows them: a worker would answer requests the tests
// hold back or count, and keep copies from one test in the next.
export async function launchBrowser(device = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'bubble-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: settings.chromium,
    headless: true,
    chromiumSandbox: false,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 800 },
    serviceWorkers: 'block',
    ...device,
  });
  return {
    context: browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A console message that is a problem of the page: an error or a warning,
// but for the one Playwright writes where it keeps a service worker out.
export function isProblem(message) {
  return (message.type() === 'error' || message.type() === 'warning') &&
    message.text() !== 'Service Worker registration blocked by Playwright';
}

// A page of the site, with every console error and uncaught exception kept:
// a policy violation shows up there too.
export async function openPage(context, url, { viewport } = {}) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const problems = [];
  page.on('console', (message) => {
    if (isProblem(message)) problems.push(`${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  await page.goto(url);
  // The page's module has set up its terminal (it reads the terminal's code
  // after the load event).
  await page.waitForFunction(() => globalThis.bubbleTerminal !== undefined, null, { timeout: deadline });
  return { page, problems };
}

// The screen, as the terminal's buffer holds it: every row from the top of
// the scrollback to the last one that is not blank, trailing blanks dropped;
// with `colours`, each cell's colours as one letter: n the programs' normal
// black on light grey, h their highlight (reverse video of the normal
// colours: light grey on black), d the terminal's own colours, r other
// reverse video, o anything else. A blank shows no
// foreground, so only its background counts: the terminal erases with the
// current background alone.
// `rows` asks for at least that many rows, blank ones included.
export async function readScreen(page, { colours = false, rows: atLeast = 0 } = {}) {
  return page.evaluate(([withColours, minimum]) => {
    const buffer = globalThis.bubbleTerminal.buffer.active;
    const rows = [];
    let last = -1;
    for (let y = 0; y < buffer.length; ++y) {
      const line = buffer.getLine(y);
      const text = line.translateToString(true).trimEnd();
      if (text !== '') last = y;
      const row = { text };
      if (withColours) {
        let attrs = '';
        for (let x = 0; x < globalThis.bubbleTerminal.cols; ++x) {
          const cell = line.getCell(x);
          const blank = cell.getChars() === '' || cell.getChars() === ' ';
          const fg = cell.isFgDefault() ? -1 : cell.getFgColor();
          const bg = cell.isBgDefault() ? -1 : cell.getBgColor();
          const fgIs = (colour) => blank || fg === colour;
          // The highlight is reverse video of the normal colours: light grey
          // on black in colour, and still visible without colour.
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
      rows: rows.slice(0, Math.max(last + 1, minimum)),
      screenTop: buffer.baseY,
      cursor: { x: buffer.cursorX, y: buffer.baseY + buffer.cursorY },
    };
  }, [colours, atLeast]);
}

export function texts(screen) {
  return screen.rows.map((row) => row.text);
}

// Conditions read inside the page, by the driver of any engine: each is
// sent into the page as its source text and takes one argument at most.
export const inPage = {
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
};

export async function waitForPrompt(page, prompt, timeout = deadline) {
  await page.waitForFunction(inPage.waitsBehind, prompt, { timeout, polling: 20 });
}

export async function waitForRow(page, row, timeout = deadline) {
  await page.waitForFunction(inPage.cursorOnRow, row, { timeout, polling: 20 });
}

// Keys go in as key presses on the focused terminal: text character by
// character, then Enter.
export async function answer(page, prompt, text) {
  await waitForPrompt(page, prompt);
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

export async function answerBoth(page, count, direction) {
  await answer(page, ' Jumlah data : ', count);
  await answer(page, ' Pilih : ', direction);
}

// How the run ended, as the page says it: [outcome tag, status text].
export async function waitForEnd(page, timeout = deadline) {
  const ended = await page.waitForFunction(inPage.ended, null, { timeout, polling: 20 });
  return ended.jsonValue();
}

export async function reportText(page) {
  return page.evaluate(() => document.getElementById('report').value);
}

// The status line's text once it reads `text`.
export async function waitForStatus(page, text, timeout = deadline) {
  await page.waitForFunction((want) => document.getElementById('status').textContent === want, text,
                             { timeout, polling: 20 });
}

// The keyboard focus shows: an outline on a control, the frame's border
// around the terminal. Returns what has the focus and how it shows.
export async function focusShown(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (element.classList.contains('xterm-helper-textarea')) {
      const frame = getComputedStyle(document.querySelector('.terminal-frame'));
      return { focus: 'terminal', shown: frame.borderTopColor === 'rgb(255, 158, 27)' };
    }
    const style = getComputedStyle(element);
    return { focus: element.id || element.textContent.trim() || element.tagName,
             shown: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
  });
}

// Every screen row, for a failure message.
export async function dump(page) {
  const screen = await readScreen(page);
  return screen.rows.map((row, i) => `${String(i + 1).padStart(4)}|${row.text}`).join('\n');
}
