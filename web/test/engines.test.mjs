// The page in one browser engine (BUBBLE_ENGINE: chromium, firefox or
// webkit), the same tests in each through one driver: the programs' dialogue
// to the end against the reference transcripts (bubblequiz from its menu
// entry, from disk, and with new random data), copy and paste with every
// paste key the engine has, a wrong answer and a trap with their reports and
// places, the page from disk, a phone's window both ways, Esc at once, and
// never an error or a policy violation.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import * as driver from './driver.mjs';
import * as engines from './engines.mjs';

const engine = process.env.BUBBLE_ENGINE ?? 'chromium';
const expected = driver.reference();
const caseNamed = (name) => expected.cases.find((c) => c.name === name);
const quizNamed = (name) => expected.quiz.find((c) => c.name === name);

const shared = {};
before(async () => {
  shared.server = await driver.serveSite();
  shared.browser = await engines.launch(engine);
});
after(async () => {
  await shared.browser?.close();
  shared.server?.close();
});

async function open(address, options) {
  const page = await shared.browser.newPage(options);
  await page.goto(address);
  await page.until(() => globalThis.bubbleTerminal !== undefined);
  return page;
}

/*** The screen, read in the page ***/

function lines(page) {
  return page.evaluate(() => {
    const buffer = globalThis.bubbleTerminal.buffer.active;
    const rows = [];
    for (let y = 0; y < buffer.length; ++y) rows.push(buffer.getLine(y).translateToString(true).trimEnd());
    while (rows.length > 0 && rows.at(-1) === '') rows.pop();
    return rows;
  });
}

function waitForPrompt(page, prompt) {
  return page.until(driver.inPage.waitsBehind, prompt);
}

async function answer(page, prompt, text) {
  await waitForPrompt(page, prompt);
  await page.type(text);
  await page.press('Enter');
}

function waitForRow(page, row) {
  return page.until(driver.inPage.cursorOnRow, row);
}

function waitForEnd(page) {
  return page.until(driver.inPage.ended);
}

// The terminal's cells of row `y` of the screen, columns [from, to), as the
// page lays them out.
function cells(page, y, from, to) {
  return page.evaluate((row, first, last) => {
    const term = globalThis.bubbleTerminal;
    const box = document.querySelector('.xterm-screen').getBoundingClientRect();
    const width = box.width / term.cols;
    const height = box.height / term.rows;
    const line = term.buffer.active.getLine(term.buffer.active.viewportY + row).translateToString(false);
    // A quarter into the first cell and into the cell after the last: a drag
    // from a cell's middle is a tie for the selection.
    return { text: line.slice(first, last),
             from: { x: box.left + (first + 0.25) * width, y: box.top + (row + 0.5) * height },
             to: { x: box.left + (last + 0.25) * width, y: box.top + (row + 0.5) * height } };
  }, y, from, to);
}

// The row of the screen that starts with `text`.
function screenRow(page, text) {
  return page.evaluate((start) => {
    const term = globalThis.bubbleTerminal;
    for (let y = 0; y < term.rows; ++y) {
      if (term.buffer.active.getLine(term.buffer.active.viewportY + y).translateToString(false).startsWith(start)) return y;
    }
    return -1;
  }, text);
}

async function endNormally(page, name) {
  await page.press('Enter');
  assert.deepEqual(await waitForEnd(page), ['normal', `${name} selesai.`]);
  assert.deepEqual(await page.problems(), []);
  await page.close();
}

// WebKitGTK pastes on Shift+Insert nowhere, not even in a plain text field.
const pasteKeys = engine === 'webkit' ? ['Control+V', 'Control+Shift+V'] : ['Control+V', 'Control+Shift+V', 'Shift+Insert'];

describe(`${engine}: the dialogue`, () => {
  test('bubblesort to the end: the direction copied from the screen and pasted, the transcript exact', async () => {
    const c = caseNamed('worked_example');
    const page = await open(`${shared.server.url}#bubblesort`);
    await answer(page, ' Jumlah data : ', c.answers[0]);
    await waitForPrompt(page, ' Pilih : ');
    // "2" of the menu line "   2. Descending": Ctrl+C copies the
    // selection, the program goes on; Ctrl+V pastes it as the answer.
    const row = await screenRow(page, '   2. Descending');
    const choice = await cells(page, row, 3, 4);
    assert.equal(choice.text, c.answers[1]);
    await page.drag(choice.from, choice.to);
    await page.press('Control+C');
    await page.press('Control+V');
    await waitForPrompt(page, ` Pilih : ${c.answers[1]}`);
    await page.press('Enter');
    await waitForRow(page, c.lines.length);
    assert.deepEqual(await lines(page), c.lines);
    await endNormally(page, 'bubblesort');
  });

  test(`every paste key pastes (${pasteKeys.join(', ')}); none types a control character`, async () => {
    const page = await open(`${shared.server.url}#bubblesort`);
    await waitForPrompt(page, ' Jumlah data : ');
    // The count "5" copied with Ctrl+Shift+C from the run's own echo, then
    // pasted once with each key.
    await page.type('5');
    await waitForPrompt(page, ' Jumlah data : 5');
    const five = await cells(page, await screenRow(page, ' Jumlah data : 5'), 15, 16);
    await page.drag(five.from, five.to);
    await page.press('Control+Shift+C');
    await page.press('End');
    for (const key of pasteKeys) await page.press(key);
    const typed = `5${'5'.repeat(pasteKeys.length)}`;
    await waitForPrompt(page, ` Jumlah data : ${typed}`);
    await page.press('Enter');
    // The count beyond twelve is twelve; any answer but "1" is descending.
    await answer(page, ' Pilih : ', '2');
    await waitForRow(page, caseNamed('worked_example').lines.length);
    assert.ok((await lines(page)).includes(` Jumlah data : ${typed}`));
    await endNormally(page, 'bubblesort');
  });

  test('bubbletrace opened from disk: the whole trace, exact', async () => {
    const c = caseNamed('trace_count_3_descending');
    const page = await open(`${pathToFileURL(driver.settings.site).href}/index.html#bubbletrace`);
    await answer(page, ' Jumlah data : ', c.answers[0]);
    await answer(page, ' Pilih : ', c.answers[1]);
    await waitForRow(page, c.lines.length);
    assert.deepEqual(await lines(page), c.lines);
    await endNormally(page, 'bubbletrace');
  });

  test('Esc erases the answer at once, however soon the next key comes', async () => {
    const page = await open(`${shared.server.url}#bubblesort`);
    await waitForPrompt(page, ' Jumlah data : ');
    // The three keys in one go, as fast as the browser takes them.
    await page.keys(['9', 'Escape', '5']);
    await page.press('Enter');
    await waitForPrompt(page, ' Pilih : ');
    assert.ok((await lines(page)).includes(' Jumlah data : 5'));
    await page.press('Control+C');
    assert.equal((await waitForEnd(page))[0], 'interrupted');
    await page.close();
  });
});

describe(`${engine}: bubblequiz`, () => {
  async function answerAll(page, c) {
    for (const [prompt, text] of c.exchanges) await answer(page, prompt, text);
  }

  test('from its menu entry: answers asked again, every guess judged, the score, the transcript exact', async () => {
    const c = quizNamed('quiz_count_3_guesses_1_0_1');
    const page = await open(shared.server.url);
    const entry = await page.evaluate(() => {
      const link = document.querySelector('a.program[href="#bubblequiz"]');
      return link && [link.textContent, document.getElementById(link.getAttribute('aria-describedby'))?.textContent];
    });
    assert.deepEqual(entry, ['bubblequiz', 'menebak setiap langkah pengurutan dan mendapat skor']);
    await page.evaluate(() => document.querySelector('a.program[href="#bubblequiz"]').click());
    await answerAll(page, c);
    await waitForRow(page, c.lines.length);
    assert.deepEqual(await lines(page), c.lines);
    await endNormally(page, 'bubblequiz');
  });

  test('index.html#bubblequiz opened from disk: typed data, descending, exact', async () => {
    const c = quizNamed('quiz_typed_descending');
    const page = await open(`${pathToFileURL(driver.settings.site).href}/index.html#bubblequiz`);
    await answerAll(page, c);
    await waitForRow(page, c.lines.length);
    assert.deepEqual(await lines(page), c.lines);
    await endNormally(page, 'bubblequiz');
  });

  test('"Acak baru": data from the page\'s random source, every value 0 to 98', async () => {
    const lesson = caseNamed('trace_count_12_ascending').lines.find((line) => line.startsWith('      D = |'));
    const page = await open(`${shared.server.url}#bubblequiz`);
    await answer(page, ' Jumlah data : ', '12');
    await answer(page, ' Pilih : ', '2');
    // The direction's prompt, under its menu (the source's has another).
    await page.until((prompt) => {
      const buffer = globalThis.bubbleTerminal.buffer.active;
      const above = buffer.getLine(buffer.baseY + buffer.cursorY - 1)?.translateToString(true);
      return above === '   2. Descending (Tersusun Menurun)' && buffer.cursorX === prompt.length;
    }, ' Pilih : ');
    const row = (await lines(page)).find((line) => line.startsWith('      D = |'));
    const values = row.slice(11).split('|').map((cell) => cell.trim()).filter((cell) => cell !== '').map(Number);
    assert.equal(values.length, 12, row);
    for (const value of values) assert.ok(Number.isInteger(value) && value >= 0 && value <= 98, row);
    assert.notEqual(row, lesson);
    await page.press('Control+C');
    assert.equal((await waitForEnd(page))[0], 'interrupted');
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });
});

describe(`${engine}: reports`, () => {
  const reportPattern = (number) =>
    new RegExp(`^Runtime error ${number} at 0x([0-9A-F]{8})\\n {2}0x\\1\\n {2}0x([0-9A-F]{8})\\n\\n$`);

  test('a wrong answer: runtime error 106, its report with places in the module', async () => {
    const page = await open(`${shared.server.url}#bubblesort`);
    await answer(page, ' Jumlah data : ', 'abc');
    assert.deepEqual(await waitForEnd(page), ['error-106', 'bubblesort berhenti: runtime error 106.']);
    const report = await page.evaluate(() => document.getElementById('report').value);
    const [, place, caller] = reportPattern(106).exec(report) ?? assert.fail(report);
    assert.notEqual(place, '00000000', report);
    assert.notEqual(caller, '00000000', report);
    assert.deepEqual(await lines(page), ['', '', '', ' Jumlah data : abc']);
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });

  test('a trap: runtime error 200 with a place in the module', async () => {
    const page = await open(`${shared.server.url}#fault_program/integer-division`);
    await answer(page, ' Jumlah data : ', '3');
    await answer(page, ' Pilih : ', '1');
    assert.deepEqual(await waitForEnd(page), ['error-200', 'fault_program berhenti: runtime error 200.']);
    const report = await page.evaluate(() => document.getElementById('report').value);
    const [, place] = reportPattern(200).exec(report) ?? assert.fail(report);
    assert.notEqual(place, '00000000', report);
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });
});

describe(`${engine}: a phone's window`, () => {
  // Where the terminal is against the window, and where the cursor's row is.
  function layout(page) {
    return page.evaluate(() => {
      const term = globalThis.bubbleTerminal;
      const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
      const rowHeight = screen.height / term.rows;
      const cursorTop = screen.top + term.buffer.active.cursorY * rowHeight;
      return { cols: term.cols, left: screen.left, right: screen.right, top: screen.top, bottom: screen.bottom,
               cursorTop, cursorBottom: cursorTop + rowHeight, width: innerWidth, height: innerHeight,
               page: document.documentElement.scrollWidth };
    });
  }

  test('upright, all 80 columns in the width; sideways, the answered line and the final table on screen', async () => {
    const c = caseNamed('trace_count_3_ascending');
    const upright = await open(`${shared.server.url}#bubbletrace`, { viewport: { width: 390, height: 844 } });
    await waitForPrompt(upright, ' Jumlah data : ');
    const tall = await layout(upright);
    assert.equal(tall.cols, 80);
    assert.ok(tall.left >= 0 && tall.right <= tall.width, `columns from ${tall.left} to ${tall.right} px in ${tall.width} px`);
    assert.ok(tall.page <= tall.width, `the page is ${tall.page} px wide in ${tall.width} px`);
    await upright.close();

    const sideways = await open(`${shared.server.url}#bubbletrace`, { viewport: { width: 844, height: 390 } });
    const onScreen = async (what) => {
      const box = await layout(sideways);
      assert.ok(box.right <= box.width && box.page <= box.width, `${what}: wider than the window`);
      assert.ok(box.cursorTop >= 0 && box.cursorBottom <= box.height,
                `${what}: the cursor's row from ${box.cursorTop} to ${box.cursorBottom} px in ${box.height} px`);
      return box;
    };
    for (const [prompt, reply] of [[' Jumlah data : ', c.answers[0]], [' Pilih : ', c.answers[1]]]) {
      await waitForPrompt(sideways, prompt);
      await onScreen(prompt.trim());
      await sideways.type(reply);
      await sideways.press('Enter');
    }
    await waitForRow(sideways, c.lines.length);
    const end = await onScreen('the end');
    assert.ok(end.top >= 0 && end.bottom <= end.height, `the terminal from ${end.top} to ${end.bottom} px in ${end.height} px`);
    assert.deepEqual(await lines(sideways), c.lines);
    await endNormally(sideways, 'bubbletrace');
  });
});
