// The page's own keys around the programs' ones: copying a selection with
// Ctrl+C and Ctrl+Shift+C, leaving the terminal with Tab and Shift+Tab, and
// a paste far longer than any answer. Real key presses and a real clipboard;
// what the program made of them read back from the terminal's buffer.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as driver from './driver.mjs';

const shared = driver.siteAndBrowser();

// A page of the site, allowed to read and write the clipboard.
async function open(hash) {
  await shared.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'],
                                                { origin: new URL(shared.server.url).origin });
  return driver.openPage(shared.browser.context, `${shared.server.url}${hash}`);
}

const clipboard = {
  read: (page) => page.evaluate(() => navigator.clipboard.readText()),
  write: (page, text) => page.evaluate((t) => navigator.clipboard.writeText(t), text),
};

// Drags the mouse over columns [from, to) of the first row on screen that
// starts with `start`; returns that part of the row as the buffer holds it.
async function select(page, start, from, to) {
  const where = await page.evaluate((text) => {
    const term = globalThis.bubbleTerminal;
    const buffer = term.buffer.active;
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    for (let y = 0; y < term.rows; ++y) {
      const row = buffer.getLine(buffer.viewportY + y).translateToString(false);
      if (row.startsWith(text)) {
        return { row, left: screen.left, top: screen.top, width: screen.width / term.cols, height: screen.height / term.rows, y };
      }
    }
    return null;
  }, start);
  assert.ok(where, `no row "${start}" on screen`);
  const y = where.top + (where.y + 0.5) * where.height;
  await page.mouse.move(where.left + (from + 0.5) * where.width, y);
  await page.mouse.down();
  await page.mouse.move(where.left + (to + 0.5) * where.width, y, { steps: 4 });
  await page.mouse.up();
  return where.row.slice(from, to);
}

test('Ctrl+C over a selection copies and the program goes on; after the run both keys copy', async () => {
  const { page, problems } = await open('#bubbletrace');
  await driver.answerBoth(page, '3', '1');
  await driver.waitForPrompt(page, '');
  await clipboard.write(page, 'before');
  const values = await select(page, '      D = |', 6, 21);
  await page.keyboard.press('Control+C');
  assert.equal(await clipboard.read(page), values);
  assert.deepEqual(await driver.waitForEnd(page, 200).catch(() => 'running'), 'running');
  // The program still takes its Enter and ends normally.
  await page.keyboard.press('Enter');
  assert.deepEqual(await driver.waitForEnd(page), ['normal', 'bubbletrace selesai.']);
  for (const key of ['Control+C', 'Control+Shift+C']) {
    await clipboard.write(page, 'before');
    const index = await select(page, ' indeks =', 1, 9);
    await page.keyboard.press(key);
    assert.equal(await clipboard.read(page), index, key);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test('Ctrl+Shift+C copies during a run too; Ctrl+C with the selection gone interrupts', async () => {
  const { page, problems } = await open('#bubblesort');
  await driver.answer(page, ' Jumlah data : ', '4');
  await driver.waitForPrompt(page, ' Pilih : ');
  await clipboard.write(page, 'before');
  const heading = await select(page, ' Data akan', 1, 26);
  await page.keyboard.press('Control+Shift+C');
  assert.equal(await clipboard.read(page), heading);
  // A click clears the selection: Ctrl+C is the program's again.
  await page.mouse.click(5, 5);
  await page.locator('.xterm-screen').click();
  await page.keyboard.press('Control+C');
  assert.deepEqual(await driver.waitForEnd(page), ['interrupted', 'bubblesort dihentikan dengan Ctrl+C.']);
  assert.deepEqual(problems, []);
  await page.close();
});

test('Tab order: the page\'s controls around the terminal, Shift+Tab out of a run, focus always shown', async () => {
  const { page, problems } = await open('');
  await driver.waitForStatus(page, 'Pilih program untuk memulai.');
  // The keys that leave the terminal are shown on the page, and are the
  // terminal's description for a screen reader.
  const described = await page.evaluate(() => {
    const id = document.querySelector('.xterm-helper-textarea').getAttribute('aria-describedby');
    return document.getElementById(id)?.textContent ?? '';
  });
  for (const key of ['Shift+Tab', 'Ctrl+Shift+C', 'Ctrl+C']) assert.ok(described.includes(key), key);

  const tabs = async (key, count) => {
    const seen = [];
    for (let i = 0; i < count; ++i) {
      await page.keyboard.press(key);
      seen.push(await driver.focusShown(page));
    }
    return seen;
  };
  const shown = (...names) => names.map((focus) => ({ focus, shown: true }));
  // No program runs: Tab goes through the terminal and on.
  assert.deepEqual(await tabs('Tab', 5), shown('bubbletrace', 'bubblesort', 'bubblequiz', 'terminal', 'report'));
  // From the menu, by keyboard alone.
  assert.deepEqual(await tabs('Shift+Tab', 3), shown('terminal', 'bubblequiz', 'bubblesort'));
  await page.keyboard.press('Enter');
  await driver.waitForPrompt(page, ' Jumlah data : ');
  assert.deepEqual(await driver.focusShown(page), shown('terminal')[0]);
  // During the run Tab is a blank before the answer, and stays in the terminal.
  await page.keyboard.press('Tab');
  assert.deepEqual(await driver.focusShown(page), shown('terminal')[0]);
  await page.keyboard.type('5');
  await page.keyboard.press('Enter');
  await driver.waitForPrompt(page, ' Pilih : ');
  // Shift+Tab leaves the running program for the menu, Tab comes back.
  assert.deepEqual(await tabs('Shift+Tab', 1), shown('bubblequiz'));
  assert.deepEqual(await tabs('Tab', 1), shown('terminal'));
  await page.keyboard.type('x');
  await page.keyboard.press('Enter');
  assert.equal((await driver.waitForEnd(page))[0], 'error-106');
  // The run has ended: forward to running again and the report.
  assert.deepEqual(await tabs('Tab', 2), shown('again', 'report'));
  assert.deepEqual(problems, []);
  await page.close();
});

test('a 300,000-character paste: the answers in it are taken and the page stays whole', async () => {
  const { page, problems } = await open('#bubblesort');
  await driver.waitForPrompt(page, ' Jumlah data : ');
  // The count, blanks far past the longest answer, the direction: both
  // answers of the worked example in one paste.
  const tail = '\n2\n';
  await clipboard.write(page, `5${' '.repeat(300000 - 1 - tail.length)}${tail}`);
  await page.keyboard.press('Shift+Insert');
  await page.waitForFunction(() => {
    const buffer = globalThis.bubbleTerminal.buffer.active;
    const above = buffer.getLine(buffer.baseY + buffer.cursorY - 1)?.translateToString(true);
    return buffer.cursorX === 0 && above === ' indeks =    1    2    3    4    5';
  }, null, { timeout: 60000, polling: 50 });
  const lines = driver.texts(await driver.readScreen(page));
  assert.ok(lines.includes(' Pilih : 2'), lines.join('\n'));
  assert.equal(lines.at(-3), '      D = | 77 | 70 | 50 | 37 |  6 |');
  await page.keyboard.press('Enter');
  assert.deepEqual(await driver.waitForEnd(page), ['normal', 'bubblesort selesai.']);
  assert.deepEqual(problems, []);
  await page.close();
});
