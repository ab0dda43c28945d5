// The page's own keys around the programs' ones, in one browser engine
// (BUBBLE_ENGINE): copying a selection with Ctrl+C and Ctrl+Shift+C,
// pasting with every paste key the engine has, leaving the terminal with Tab
// and Shift+Tab, and a paste far longer than any answer. Real key presses,
// a real mouse and the browser's real clipboard; what the program made of
// them read back from the terminal's buffer.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import * as driver from './driver.mjs';

const { engine, inPage } = driver;
const shared = driver.siteAndBrowser();

// WebKitGTK pastes on Shift+Insert nowhere, not even in a plain text field.
const pasteKeys = engine === 'webkit' ? ['Control+V', 'Control+Shift+V'] : ['Control+V', 'Control+Shift+V', 'Shift+Insert'];

// Drags the mouse over columns [from, to) of the first row on screen that
// starts with `start`; returns that part of the row as the buffer holds it.
async function select(page, start, from, to) {
  const row = await page.evaluate(inPage.screenRow, start);
  assert.ok(row >= 0, `no row "${start}" on screen`);
  const cells = await page.evaluate(inPage.cells, row, from, to);
  await page.drag(cells.from, cells.to);
  return cells.text;
}

describe(`${engine}: copy and paste`, () => {
  test('Ctrl+C over a selection copies and the program goes on; after the run both keys copy', async () => {
    const page = await shared.open('#bubbletrace');
    await driver.answerBoth(page, '3', '1');
    await driver.waitForPrompt(page, '');
    await page.evaluate(inPage.writeClipboard, 'before');
    const values = await select(page, '      D = |', 6, 21);
    await page.press('Control+C');
    assert.equal(await page.evaluate(inPage.readClipboard), values);
    // The program still takes its Enter and ends normally.
    await driver.endNormally(page, 'bubbletrace');
    // Each from a cell of its own: a press where the last one was is a
    // double click to WebKit, which selects a word.
    for (const [key, from] of [['Control+C', 1], ['Control+Shift+C', 2]]) {
      await page.evaluate(inPage.writeClipboard, 'before');
      const index = await select(page, ' indeks =', from, 9);
      await page.press(key);
      assert.equal(await page.evaluate(inPage.readClipboard), index, key);
    }
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });

  test('Ctrl+Shift+C copies during a run too; Ctrl+C with the selection gone interrupts', async () => {
    const page = await shared.open('#bubblesort');
    await driver.answer(page, ' Jumlah data : ', '4');
    await driver.waitForPrompt(page, ' Pilih : ');
    await page.evaluate(inPage.writeClipboard, 'before');
    const heading = await select(page, ' Data akan', 1, 26);
    await page.press('Control+Shift+C');
    assert.equal(await page.evaluate(inPage.readClipboard), heading);
    // A click clears the selection: Ctrl+C is the program's again.
    await page.clickAt({ x: 5, y: 5 });
    await page.click('.xterm-screen');
    await page.press('Control+C');
    assert.deepEqual(await driver.waitForEnd(page), ['interrupted', 'bubblesort dihentikan dengan Ctrl+C.']);
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });

  test('bubblesort to the end: the direction copied from the screen and pasted, the transcript exact', async () => {
    const c = driver.caseNamed('worked_example');
    const page = await shared.open('#bubblesort');
    await driver.answer(page, ' Jumlah data : ', c.answers[0]);
    await driver.waitForPrompt(page, ' Pilih : ');
    // "2" of the menu line "   2. Descending": Ctrl+C copies the
    // selection, the program goes on; Ctrl+V pastes it as the answer.
    assert.equal(await select(page, '   2. Descending', 3, 4), c.answers[1]);
    await page.press('Control+C');
    await page.press('Control+V');
    await driver.waitForPrompt(page, ` Pilih : ${c.answers[1]}`);
    await page.press('Enter');
    await driver.waitForRow(page, c.lines.length);
    assert.deepEqual(await driver.lines(page), c.lines);
    await driver.endNormally(page, 'bubblesort');
    await page.close();
  });

  test(`every paste key pastes (${pasteKeys.join(', ')}); none types a control character`, async () => {
    const page = await shared.open('#bubblesort');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    // The count "5" copied with Ctrl+Shift+C from the run's own echo, then
    // pasted once with each key.
    await page.type('5');
    await driver.waitForPrompt(page, ' Jumlah data : 5');
    await select(page, ' Jumlah data : 5', 15, 16);
    await page.press('Control+Shift+C');
    await page.press('End');
    for (const key of pasteKeys) await page.press(key);
    const typed = `5${'5'.repeat(pasteKeys.length)}`;
    await driver.waitForPrompt(page, ` Jumlah data : ${typed}`);
    await page.press('Enter');
    // The count beyond twelve is twelve; any answer but "1" is descending.
    await driver.answer(page, ' Pilih : ', '2');
    await driver.waitForRow(page, driver.caseNamed('worked_example').lines.length);
    assert.ok((await driver.lines(page)).includes(` Jumlah data : ${typed}`));
    await driver.endNormally(page, 'bubblesort');
    await page.close();
  });

  test('a 300,000-character paste: the answers in it are taken and the page stays whole', async () => {
    const page = await shared.open('#bubblesort');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    // The count, blanks far past the longest answer, the direction: both
    // answers of the worked example in one paste.
    const tail = '\n2\n';
    await page.evaluate(inPage.writeClipboard, `5${' '.repeat(300000 - 1 - tail.length)}${tail}`);
    await page.press(pasteKeys.at(-1));
    await page.until(() => {
      const buffer = globalThis.bubbleTerminal.buffer.active;
      const above = buffer.getLine(buffer.baseY + buffer.cursorY - 1)?.translateToString(true);
      return buffer.cursorX === 0 && above === ' indeks =    1    2    3    4    5';
    });
    const lines = await driver.lines(page);
    assert.ok(lines.includes(' Pilih : 2'), lines.join('\n'));
    assert.equal(lines.at(-3), '      D = | 77 | 70 | 50 | 37 |  6 |');
    await driver.endNormally(page, 'bubblesort');
    await page.close();
  });
});

describe(`${engine}: the keyboard focus`, () => {
  test('Tab order: the page\'s controls around the terminal, Shift+Tab out of a run, focus always shown', async () => {
    const page = await shared.browser.newPage();
    await page.goto(shared.server.url);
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
        await page.press(key);
        seen.push(await page.evaluate(inPage.focusShown));
      }
      return seen;
    };
    const shown = (...names) => names.map((focus) => ({ focus, shown: true }));
    // No program runs: Tab goes through the terminal and on.
    assert.deepEqual(await tabs('Tab', 5), shown('bubbletrace', 'bubblesort', 'bubblequiz', 'terminal', 'report'));
    // From the menu, by keyboard alone.
    assert.deepEqual(await tabs('Shift+Tab', 3), shown('terminal', 'bubblequiz', 'bubblesort'));
    await page.press('Enter');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    assert.deepEqual(await page.evaluate(inPage.focusShown), shown('terminal')[0]);
    // During the run Tab is a blank before the answer, and stays in the terminal.
    await page.press('Tab');
    assert.deepEqual(await page.evaluate(inPage.focusShown), shown('terminal')[0]);
    await page.type('5');
    await page.press('Enter');
    await driver.waitForPrompt(page, ' Pilih : ');
    // Shift+Tab leaves the running program for the menu, Tab comes back.
    assert.deepEqual(await tabs('Shift+Tab', 1), shown('bubblequiz'));
    assert.deepEqual(await tabs('Tab', 1), shown('terminal'));
    await page.type('x');
    await page.press('Enter');
    assert.equal((await driver.waitForEnd(page))[0], 'error-106');
    // The run has ended: forward to running again, keeping the lesson, and
    // the report.
    assert.deepEqual(await tabs('Tab', 5), shown('again', 'print', 'copy-all', 'save', 'report'));
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });
});
