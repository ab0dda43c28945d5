// Both programs in the page's terminal, typed at key by key and read back
// from the terminal's buffer: whole transcripts against the shared reference,
// the highlighted cells of the trace, line editing through the keys a
// browser terminal sends, and a wrong answer with its report.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as driver from './driver.mjs';

const expected = driver.reference();
const rows = expected.rows;
const shared = driver.siteAndBrowser();

function caseNamed(name) {
  return expected.cases.find((c) => c.name === name);
}

// A run of one reference case up to the final table and the wait for Enter
// below it; on failure the screen goes into the message.
async function runToEnd(c) {
  const { page, problems } = await driver.openPage(shared.browser.context, `${shared.server.url}#${c.program}`);
  await driver.answerBoth(page, ...c.answers);
  const last = c.lines.length;  // the cursor waits on the row after the final table
  try {
    await driver.waitForRow(page, last);
  } catch (error) {
    throw new Error(`${error.message}\n${await driver.dump(page)}`);
  }
  return { page, problems };
}

async function endNormally(page, problems) {
  await page.keyboard.press('Enter');
  assert.deepEqual(await driver.waitForEnd(page), ['normal', `${await programName(page)} selesai.`]);
  assert.deepEqual(problems, []);
}

async function programName(page) {
  return page.evaluate(() => decodeURIComponent(location.hash.slice(1)));
}

describe('bubblesort', () => {
  for (const name of ['worked_example', 'count_0', 'count_13_any_direction_but_1']) {
    test(`${name}: every cell of the screen, then a normal end`, async () => {
      const c = caseNamed(name);
      const { page, problems } = await runToEnd(c);
      const screen = await driver.readScreen(page, { colours: true });
      assert.deepEqual(driver.texts(screen), c.lines);
      assert.equal(screen.screenTop, 0, 'nothing scrolled away');
      // The cleared screen is black on light grey, every cell of it.
      const shown = await driver.readScreen(page, { colours: true, rows });
      assert.deepEqual(shown.rows.map((row) => row.colours), Array(rows).fill('n'.repeat(80)));
      await endNormally(page, problems);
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

describe('bubbletrace', () => {
  test('count 5 ascending: the whole transcript, scrollback included, and a screenshot', async () => {
    const c = caseNamed('trace_count_5_ascending');
    const { page, problems } = await runToEnd(c);
    const screen = await driver.readScreen(page, { colours: true });
    assert.deepEqual(driver.texts(screen), c.lines);
    checkStep(screen, 5);
    checkStep(screen, 2);
    mkdirSync(driver.settings.artefacts, { recursive: true });
    await page.screenshot({ path: join(driver.settings.artefacts, 'trace_count_5.png'), fullPage: true });
    await endNormally(page, problems);
    await page.close();
  });

  for (const name of ['trace_count_3_ascending', 'trace_count_3_descending', 'trace_count_12_ascending',
                      'trace_count_12_descending']) {
    test(`${name}: the whole transcript and the highlights`, async () => {
      const c = caseNamed(name);
      const { page, problems } = await runToEnd(c);
      const screen = await driver.readScreen(page, { colours: true });
      assert.deepEqual(driver.texts(screen), c.lines);
      const n = Number(c.answers[0]) > 12 ? 12 : Number(c.answers[0]);
      checkStep(screen, n);  // the first step, at the right edge
      checkStep(screen, 2);  // the last of the first pass
      // The whole run so far: the program's code allocated nothing after
      // start-up.
      assert.equal(await page.evaluate(() => globalThis.bubbleHeapCalls()), 0);
      await endNormally(page, problems);
      await page.close();
    });
  }
});

describe('keys', () => {
  // Home, End, Backspace and a lone Esc as the browser's terminal sends them
  // (ESC [ H, ESC [ F, DEL, ESC), through the programs' own key decoder.
  test('editing an answer with Home, End, Backspace and Esc', async () => {
    const c = caseNamed('worked_example');
    const { page, problems } = await driver.openPage(shared.browser.context, `${shared.server.url}#${c.program}`);
    await driver.waitForPrompt(page, ' Jumlah data : ');
    const press = async (...keys) => { for (const key of keys) await page.keyboard.press(key); };
    // "12", back to the start, "5" over the "1", to the end, erase the "2".
    await press('1', '2', 'Home', '5', 'End', 'Backspace', 'Enter');
    await driver.waitForPrompt(page, ' Pilih : ');
    // A whole answer erased by a lone Esc.
    await press('7', '7');
    await driver.waitForPrompt(page, ' Pilih : 77');
    await press('Escape');
    await driver.waitForPrompt(page, ' Pilih : ');
    await press('2', 'Enter');
    await page.waitForFunction((row) => globalThis.bubbleTerminal.buffer.active.cursorY === row,
                               c.lines.length);
    assert.deepEqual(driver.texts(await driver.readScreen(page)), c.lines);
    await endNormally(page, problems);
    await page.close();
  });
});

describe('wrong answer', () => {
  test('ends with the four-line report under the terminal and runtime error 106', async () => {
    const { page, problems } = await driver.openPage(shared.browser.context, `${shared.server.url}#bubblesort`);
    await driver.answer(page, ' Jumlah data : ', 'abc');
    assert.deepEqual(await driver.waitForEnd(page), ['error-106', 'bubblesort berhenti: runtime error 106.']);
    assert.match(await driver.reportText(page), /^Runtime error 106 at 0x([0-9A-F]{8})\n {2}0x\1\n {2}0x[0-9A-F]{8}\n\n$/);
    // What was shown stays; the report is not on the terminal.
    assert.deepEqual(driver.texts(await driver.readScreen(page)), ['', '', '', ' Jumlah data : abc']);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
