// The programs in the page's terminal, in one browser engine (BUBBLE_ENGINE),
// typed at key by key and read back from the terminal's buffer: whole
// transcripts against the shared reference (bubblequiz from its menu entry,
// from disk, and with new random data), the highlighted cells of the trace,
// line editing through the keys a browser terminal sends, and a wrong answer
// with its report.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import * as driver from './driver.mjs';

const { engine } = driver;
const { rows } = driver.reference();
const shared = driver.siteAndBrowser();

describe(`${engine}: bubblesort`, () => {
  for (const name of ['worked_example', 'count_0', 'count_13_any_direction_but_1']) {
    test(`${name}: every cell of the screen, then a normal end`, async () => {
      const c = driver.caseNamed(name);
      const page = await shared.open(`#${c.program}`);
      await driver.runCase(page, c);
      const screen = await driver.readScreen(page);
      assert.deepEqual(driver.texts(screen), c.lines);
      assert.equal(screen.screenTop, 0, 'nothing scrolled away');
      // The cleared screen is black on light grey, every cell of it.
      const shown = await driver.readScreen(page, { colours: true, rows });
      assert.deepEqual(shown.rows.map((row) => row.colours), Array(rows).fill('n'.repeat(80)));
      await driver.endNormally(page, c.program);
      await page.close();
    });
  }
});

// Columns (1-based) of a step table's values row that are highlighted: four
// characters of each compared cell, not the bar between them.
function highlightedColumn(col, k) {
  const inCell = (x) => col >= 5 * x + 7 && col <= 5 * x + 10;
  return inCell(k - 1) || inCell(k);
}

// The step with this k (the first one in the transcript): both values rows
// highlighted exactly on the two compared cells, the marker in normal
// colours under them.
function checkStep(screen, k) {
  const lines = driver.texts(screen);
  const heading = lines.indexOf(`    == Perulangan ke k = ${k}`);
  assert.ok(heading >= 0, `no step with k = ${k}`);
  const firstTable = heading + 4;
  for (const valuesRow of [firstTable + 1, firstTable + 5]) {
    const want = [...Array(80)].map((_, i) => (highlightedColumn(i + 1, k) ? 'h' : 'n')).join('');
    assert.equal(screen.rows[valuesRow].colours, want, `k = ${k}: colours of "${lines[valuesRow]}"`);
  }
  assert.equal(screen.rows[firstTable + 3].colours, 'n'.repeat(80), `k = ${k}: marker row colours`);
}

describe(`${engine}: bubbletrace`, () => {
  test('count 5 ascending: the whole transcript, scrollback included, and a screenshot', async () => {
    const c = driver.caseNamed('trace_count_5_ascending');
    const page = await shared.open('#bubbletrace');
    await driver.runCase(page, c);
    const screen = await driver.readScreen(page, { colours: true });
    assert.deepEqual(driver.texts(screen), c.lines);
    checkStep(screen, 5);
    checkStep(screen, 2);
    mkdirSync(driver.settings.artefacts, { recursive: true });
    await page.screenshot(join(driver.settings.artefacts, `trace_count_5_${engine}.png`));
    await driver.endNormally(page, 'bubbletrace');
    await page.close();
  });

  // The count-12 traces are read whole from the buffer's first row: the
  // terminal's scrollback holds the longest run.
  for (const name of ['trace_count_3_ascending', 'trace_count_3_descending', 'trace_count_12_ascending',
                      'trace_count_12_descending']) {
    test(`${name}: the whole transcript and the highlights`, async () => {
      const c = driver.caseNamed(name);
      const page = await shared.open('#bubbletrace');
      await driver.runCase(page, c);
      const screen = await driver.readScreen(page, { colours: true });
      assert.deepEqual(driver.texts(screen), c.lines);
      const n = Math.min(12, Number(c.answers[0]));
      checkStep(screen, n);  // the first step, at the right edge
      checkStep(screen, 2);  // the last of the first pass
      // The whole run so far: the program's code allocated nothing after
      // start-up.
      assert.equal(await page.evaluate(() => globalThis.bubbleHeapCalls()), 0);
      await driver.endNormally(page, 'bubbletrace');
      await page.close();
    });
  }
});

describe(`${engine}: bubblequiz`, () => {
  const quizNamed = (name) => driver.reference().quiz.find((c) => c.name === name);
  async function answerAll(page, c) {
    for (const [prompt, text] of c.exchanges) await driver.answer(page, prompt, text);
  }

  test('from its menu entry: answers asked again, every guess judged, the score, the transcript exact', async () => {
    const c = quizNamed('quiz_count_3_guesses_1_0_1');
    const page = await shared.open();
    const entry = await page.evaluate(() => {
      const link = document.querySelector('a.program[href="#bubblequiz"]');
      return link && [link.textContent, document.getElementById(link.getAttribute('aria-describedby'))?.textContent];
    });
    assert.deepEqual(entry, ['bubblequiz', 'menebak setiap langkah pengurutan dan mendapat skor']);
    await page.evaluate(() => document.querySelector('a.program[href="#bubblequiz"]').click());
    await answerAll(page, c);
    await driver.waitForRow(page, c.lines.length);
    assert.deepEqual(await driver.lines(page), c.lines);
    await driver.endNormally(page, 'bubblequiz');
    await page.close();
  });

  test('index.html#bubblequiz opened from disk: typed data, descending, exact', async () => {
    const c = quizNamed('quiz_typed_descending');
    const page = await shared.open(`${pathToFileURL(driver.settings.site).href}/index.html#bubblequiz`);
    await answerAll(page, c);
    await driver.waitForRow(page, c.lines.length);
    assert.deepEqual(await driver.lines(page), c.lines);
    await driver.endNormally(page, 'bubblequiz');
    await page.close();
  });

  test('"Acak baru": data from the page\'s random source, every value 0 to 98', async () => {
    const lesson = driver.caseNamed('trace_count_12_ascending').lines.find((line) => line.startsWith('      D = |'));
    const page = await shared.open('#bubblequiz');
    await driver.answer(page, ' Jumlah data : ', '12');
    await driver.answer(page, ' Pilih : ', '2');
    // The direction's prompt, under its menu (the source's has another).
    await page.until((prompt) => {
      const buffer = globalThis.bubbleTerminal.buffer.active;
      const above = buffer.getLine(buffer.baseY + buffer.cursorY - 1)?.translateToString(true);
      return above === '   2. Descending (Tersusun Menurun)' && buffer.cursorX === prompt.length;
    }, ' Pilih : ');
    const row = (await driver.lines(page)).find((line) => line.startsWith('      D = |'));
    const values = row.slice(11).split('|').map((cell) => cell.trim()).filter((cell) => cell !== '').map(Number);
    assert.equal(values.length, 12, row);
    for (const value of values) assert.ok(Number.isInteger(value) && value >= 0 && value <= 98, row);
    assert.notEqual(row, lesson);
    await page.press('Control+C');
    assert.equal((await driver.waitForEnd(page))[0], 'interrupted');
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });
});

describe(`${engine}: keys`, () => {
  // Home, End, Backspace and a lone Esc as the browser's terminal sends them
  // (ESC [ H, ESC [ F, DEL, ESC), through the programs' own key decoder.
  test('editing an answer with Home, End, Backspace and Esc', async () => {
    const c = driver.caseNamed('worked_example');
    const page = await shared.open(`#${c.program}`);
    await driver.waitForPrompt(page, ' Jumlah data : ');
    // "12", back to the start, "5" over the "1", to the end, erase the "2".
    for (const key of ['1', '2', 'Home', '5', 'End', 'Backspace', 'Enter']) await page.press(key);
    await driver.waitForPrompt(page, ' Pilih : ');
    // A whole answer erased by a lone Esc.
    await page.type('77');
    await driver.waitForPrompt(page, ' Pilih : 77');
    await page.press('Escape');
    await driver.waitForPrompt(page, ' Pilih : ');
    await page.type('2');
    await page.press('Enter');
    await driver.waitForRow(page, c.lines.length);
    assert.deepEqual(await driver.lines(page), c.lines);
    await driver.endNormally(page, c.program);
    await page.close();
  });

  test('Esc erases the answer at once, however soon the next key comes', async () => {
    const page = await shared.open('#bubblesort');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    // The three keys in one go, as fast as the browser takes them.
    await page.keys(['9', 'Escape', '5']);
    await page.press('Enter');
    await driver.waitForPrompt(page, ' Pilih : ');
    assert.ok((await driver.lines(page)).includes(' Jumlah data : 5'));
    await page.press('Control+C');
    assert.equal((await driver.waitForEnd(page))[0], 'interrupted');
    await page.close();
  });
});

describe(`${engine}: a wrong answer`, () => {
  test('runtime error 106: the four-line report under the terminal, with places in the module', async () => {
    const page = await shared.open('#bubblesort');
    await driver.answer(page, ' Jumlah data : ', 'abc');
    assert.deepEqual(await driver.waitForEnd(page), ['error-106', 'bubblesort berhenti: runtime error 106.']);
    const report = await page.evaluate(driver.inPage.report);
    const [, place, caller] = /^Runtime error 106 at 0x([0-9A-F]{8})\n {2}0x\1\n {2}0x([0-9A-F]{8})\n\n$/.exec(report) ??
      assert.fail(report);
    assert.notEqual(place, '00000000', report);
    assert.notEqual(caller, '00000000', report);
    // What was shown stays; the report is not on the terminal.
    assert.deepEqual(await driver.lines(page), ['', '', '', ' Jumlah data : abc']);
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });
});
