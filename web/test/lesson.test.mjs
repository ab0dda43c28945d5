// The lesson for every learner and every teacher, in one browser engine
// (BUBBLE_ENGINE): what a screen reader hears of a run (the log's sentences,
// made from the program's rows) and the whole run printed on A4, copied and
// saved as a text file, with the compared cells bracketed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import * as driver from './driver.mjs';

const { engine, inPage } = driver;
const downloads = mkdtempSync(join(tmpdir(), 'bubble-downloads-'));
const shared = driver.siteAndBrowser({ downloads });
process.on('exit', () => rmSync(downloads, { recursive: true, force: true }));

const log = () => [...document.querySelectorAll('#lesson > *')].map((entry) => entry.textContent);
const logEndsWith = (text) => document.querySelector('#lesson')?.lastElementChild?.textContent === text;

// A run typed answer by answer, each once the log has said its prompt: the
// log as it stands when the page says how the run ended.
async function heardRun(page, steps, ending) {
  for (const [prompt, said, answer] of steps) {
    await driver.waitForPrompt(page, prompt);
    await page.until(logEndsWith, said);
    await page.type(answer);
    await page.press('Enter');
  }
  const [, status] = await driver.waitForEnd(page);
  assert.equal(status, ending);
  await page.until(logEndsWith, ending);
  return page.evaluate(log);
}

const count = [' Jumlah data : ', 'Jumlah data:'];
const direction = [' Pilih : ', 'Pilih:'];
const last = ['', 'Menunggu masukan; akhiri dengan Enter.', ''];
const guess = ['       Tebakanmu (1 = Tukar, 0 = Tetap) : ', 'Tebakanmu (1 = Tukar, 0 = Tetap):'];
const menu = ['Data akan disusun secara:', '1. Ascending (Tersusun Menaik)', '2. Descending (Tersusun Menurun)', 'Pilih:'];

// What a screen reader hears of short runs of each program, whole.
const heard = [
  {
    name: 'bubblesort, 5 numbers descending',
    program: 'bubblesort',
    steps: [[...count, '5'], [...direction, '2'], last],
    ending: 'bubblesort selesai.',
    sentences: [
      'bubblesort berjalan.', 'Jumlah data:', 'Jawaban: 5.', 'D = 70, 50, 6, 77, 37.', ...menu, 'Jawaban: 2.',
      'Hasil Pengurutan dengan BUBBLE SORT (Descending):', 'D = 77, 70, 50, 37, 6.',
      'Menunggu masukan; akhiri dengan Enter.', 'bubblesort selesai.',
    ],
  },
  {
    name: 'bubbletrace, 3 numbers ascending: every step exchanges',
    program: 'bubbletrace',
    steps: [[...count, '3'], [...direction, '1'], last],
    ending: 'bubbletrace selesai.',
    sentences: [
      'bubbletrace berjalan.', 'Jumlah data:', 'Jawaban: 3.', 'D = 70, 50, 6.', ...menu, 'Jawaban: 1.', 'Tracing:',
      'Perulangan "for i:=1 to n-1": untuk setiap i = 1 sampai i = 2.',
      'Perulangan ke i = 1.',
      'Perulangan "for k:=n downto i+1": untuk setiap k = 3 sampai k = 2.',
      'Perulangan ke i = 1, langkah k = 3: D[3] = 6 dibandingkan dengan D[2] = 50; 6 < 50 benar, tukar D[3] dengan D[2]. D sekarang: 70, 6, 50.',
      'Perulangan ke i = 1, langkah k = 2: D[2] = 6 dibandingkan dengan D[1] = 70; 6 < 70 benar, tukar D[2] dengan D[1]. D sekarang: 6, 70, 50.',
      'Akhir perulangan ke i = 1.',
      'Perulangan ke i = 2.',
      'Perulangan "for k:=n downto i+1": untuk setiap k = 3 sampai k = 3.',
      'Perulangan ke i = 2, langkah k = 3: D[3] = 50 dibandingkan dengan D[2] = 70; 50 < 70 benar, tukar D[3] dengan D[2]. D sekarang: 6, 50, 70.',
      'Akhir perulangan ke i = 2.',
      'Hasil Pengurutan dengan BUBBLE SORT (Ascending):', 'D = 6, 50, 70.',
      'Menunggu masukan; akhiri dengan Enter.', 'bubbletrace selesai.',
    ],
  },
  {
    name: 'bubbletrace, 3 numbers descending: every step keeps',
    program: 'bubbletrace',
    steps: [[...count, '3'], [...direction, '2'], last],
    ending: 'bubbletrace selesai.',
    sentences: [
      'bubbletrace berjalan.', 'Jumlah data:', 'Jawaban: 3.', 'D = 70, 50, 6.', ...menu, 'Jawaban: 2.', 'Tracing:',
      'Perulangan "for i:=1 to n-1": untuk setiap i = 1 sampai i = 2.',
      'Perulangan ke i = 1.',
      'Perulangan "for k:=n downto i+1": untuk setiap k = 3 sampai k = 2.',
      'Perulangan ke i = 1, langkah k = 3: D[3] = 6 dibandingkan dengan D[2] = 50; 6 > 50 salah, tetap. D sekarang: 70, 50, 6.',
      'Perulangan ke i = 1, langkah k = 2: D[2] = 50 dibandingkan dengan D[1] = 70; 50 > 70 salah, tetap. D sekarang: 70, 50, 6.',
      'Akhir perulangan ke i = 1.',
      'Perulangan ke i = 2.',
      'Perulangan "for k:=n downto i+1": untuk setiap k = 3 sampai k = 3.',
      'Perulangan ke i = 2, langkah k = 3: D[3] = 6 dibandingkan dengan D[2] = 50; 6 > 50 salah, tetap. D sekarang: 70, 50, 6.',
      'Akhir perulangan ke i = 2.',
      'Hasil Pengurutan dengan BUBBLE SORT (Descending):', 'D = 70, 50, 6.',
      'Menunggu masukan; akhiri dengan Enter.', 'bubbletrace selesai.',
    ],
  },
  {
    // The question comes after the comparison is said and before its
    // verdict; a guess that is no guess is asked again. The judgement says
    // the verdict with its reason, once, and the values after the step.
    name: 'bubblequiz, 2 numbers ascending: the question, a guess asked again, the verdict, the score',
    program: 'bubblequiz',
    steps: [[...count, '2'], [' Pilih : ', 'Pilih:', '1'], [...direction, '1'], [...guess, '2'], [...guess, '0'], last],
    ending: 'bubblequiz selesai.',
    sentences: [
      'bubblequiz berjalan.', 'Jumlah data:', 'Jawaban: 2.',
      'Data yang diurutkan:', '1. Sama dengan bubbletrace', '2. Acak baru', '3. Ketik sendiri', 'Pilih:', 'Jawaban: 1.',
      'D = 70, 50.', ...menu, 'Jawaban: 1.', 'Tracing:',
      'Perulangan "for i:=1 to n-1": untuk setiap i = 1 sampai i = 1.',
      'Perulangan ke i = 1.',
      'Perulangan "for k:=n downto i+1": untuk setiap k = 2 sampai k = 2.',
      'Perulangan ke i = 1, langkah k = 2: D[2] = 50 dibandingkan dengan D[1] = 70.',
      'Tebakanmu (1 = Tukar, 0 = Tetap):', 'Jawaban: 2.', 'Tebakanmu (1 = Tukar, 0 = Tetap):', 'Jawaban: 0.',
      'Salah. 50 < 70 benar, jadi D[2] dan D[1] ditukar. D sekarang: 50, 70.',
      'Akhir perulangan ke i = 1.',
      'Tebakan benar: 0 dari 1',
      'Hasil Pengurutan dengan BUBBLE SORT (Ascending):', 'D = 50, 70.',
      'Menunggu masukan; akhiri dengan Enter.', 'bubblequiz selesai.',
    ],
  },
  {
    // A program the page knows nothing of, as a quiz would be: its prompt
    // inside the trace and its lines read as the sentences they are,
    // without the box-drawing characters.
    name: 'a program with rows the page does not know: a guess, its verdict, a score between bars',
    program: 'guess_program',
    steps: [[...count, '3'], [...direction, '1'],
            ['       Tebakanmu (1 = Tukar, 0 = Tetap) : ', 'Tebakanmu (1 = Tukar, 0 = Tetap):', '1'], last],
    ending: 'guess_program selesai.',
    sentences: [
      'guess_program berjalan.', 'Jumlah data:', 'Jawaban: 3.', 'D = 70, 50, 6.', ...menu, 'Jawaban: 1.',
      'Tebakanmu (1 = Tukar, 0 = Tetap):', 'Jawaban: 1.', 'Benar. D[2] dan D[1] bertukar tempat.',
      'Tebakan benar: 1 dari 1', 'Hasil Pengurutan dengan BUBBLE SORT (Ascending):', 'D = 70, 50, 6.',
      'Menunggu masukan; akhiri dengan Enter.', 'guess_program selesai.',
    ],
  },
  {
    name: 'a wrong answer: the answer and how the run ended',
    program: 'bubblesort',
    steps: [[...count, 'abc']],
    ending: 'bubblesort berhenti: runtime error 106.',
    sentences: ['bubblesort berjalan.', 'Jumlah data:', 'Jawaban: abc.', 'bubblesort berhenti: runtime error 106.'],
  },
];

describe(`${engine}: what a screen reader hears`, () => {
  test('the log: there and empty before a run, a polite log named "Jalannya program" in Indonesian; the terminal has no live region of its own', async () => {
    const page = await shared.open();
    await driver.waitForStatus(page, 'Pilih program untuk memulai.');
    assert.deepEqual(await page.evaluate(() => {
      const lesson = document.getElementById('lesson');
      return { entries: lesson.childElementCount, live: lesson.getAttribute('aria-live'), lang: lesson.lang,
               // Reached by reading on from the terminal: next in the page's order.
               follows: lesson.compareDocumentPosition(document.querySelector('.terminal-frame')) ===
                 Node.DOCUMENT_POSITION_PRECEDING,
               terminalLive: [...document.querySelectorAll('.xterm [aria-live]')]
                 .map((region) => [region.getAttribute('aria-live'), region.getAttribute('aria-hidden')]) };
    }), { entries: 0, live: 'polite', lang: 'id', follows: true, terminalLive: [] });
    // In the engine's accessibility tree, by its driver.
    assert.ok(await page.hasRole('#lesson', 'log', 'Jalannya program'), 'the log in the accessibility tree');
    assert.ok(await page.hasRole('.xterm-helper-textarea', 'textbox', 'Masukan terminal'), 'the terminal\'s input');
    for (const [id, name] of [['print', 'Cetak'], ['copy-all', 'Salin semua'], ['save', 'Simpan']]) {
      assert.ok(await page.hasRole(`#${id}`, 'button', name), name);
    }
    await page.close();
  });

  for (const c of heard) {
    test(`${c.name}: each prompt as it waits, each answer, the rows in sentences, the end`, async () => {
      const page = await shared.open(`#${c.program}`);
      assert.deepEqual(await heardRun(page, c.steps, c.ending), c.sentences);
      assert.deepEqual(await page.problems(), []);
      await page.close();
    });
  }

  test('a count-12 trace: each of its 66 steps one sentence, the sorted list last, and no "too much output"', async () => {
    const page = await shared.open('#bubbletrace');
    const sentences = await heardRun(page, [[...count, '12'], [...direction, '1'], last], 'bubbletrace selesai.');
    assert.equal(sentences.filter((s) => /^Perulangan ke i = \d+, langkah k = \d+: /.test(s)).length, 66);
    assert.equal(sentences.at(-3), 'D = 6, 12, 37, 47, 50, 58, 70, 75, 75, 77, 81, 94.');
    // Nothing is said but the log: every other live region on the page is
    // silent or holds no such message.
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('[aria-live]')]
      .filter((region) => region.getAttribute('aria-live') !== 'off')
      .map((region) => [region.id, /Terlalu banyak|Too much output/.test(region.textContent)])),
    [['lesson', false]]);
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });
});

/*** Keeping the lesson ***/

// The reference case's rows as they are kept: each compared cell (reverse
// video, cells k-1 and k of both tables of step k) between brackets in
// place of its outer blanks.
function keptLines(c) {
  const lines = [...c.lines];
  const bracket = (row, cell) => {
    const at = 5 * cell + 6;  // the cell's first column, 0-based
    const text = lines[row];
    lines[row] = `${text.slice(0, at)}[${text.slice(at + 1, at + 3)}]${text.slice(at + 4)}`;
  };
  lines.forEach((line, heading) => {
    const step = /^ {4}== Perulangan ke k = (\d+)$/.exec(line);
    if (!step) return;
    const k = Number(step[1]);
    for (const row of [heading + 5, heading + 9]) {
      bracket(row, k - 1);
      bracket(row, k);
    }
  });
  return lines;
}

const squeezed = (text) => text.replace(/\s+/g, ' ').trim();

describe(`${engine}: keeping the lesson`, () => {
  const trace12 = driver.caseNamed('trace_count_12_ascending');
  const trace5 = driver.caseNamed('trace_count_5_ascending');

  test('printed (Ctrl+P, or Cetak): the whole count-12 trace on A4 pages, the compared cells bold and bracketed, the marks in place',
       driver.onlyIn(['chromium', 'firefox'], 'printing to a PDF file: puppeteer'), async () => {
    const page = await shared.open('#bubbletrace');
    await driver.runCase(page, trace12);
    const pdf = join(downloads, `print-${engine}.pdf`);
    writeFileSync(pdf, await page.native.pdf({ format: 'A4' }));
    const info = execFileSync('pdfinfo', [pdf]).toString();
    assert.match(info, /Page size: +59[56](\.\d+)? x 84[12](\.\d+)? pts \(A4\)/);
    assert.ok(Number(/Pages: +(\d+)/.exec(info)[1]) >= 15, info);
    // Every row, in order, as the terminal has it (blanks squeezed, as the
    // PDF's text comes out), after the page's title and the run's status.
    const text = execFileSync('pdftotext', ['-layout', pdf, '-']).toString().split('\n').map(squeezed).filter((l) => l !== '');
    const want = keptLines(trace12).map(squeezed).filter((l) => l !== '');
    assert.deepEqual(text, ['Belajar Bubble Sort', 'bubbletrace berjalan.', ...want]);
    // The brackets' cells in a bold face.
    assert.match(execFileSync('pdffonts', [pdf]).toString(), /Mono-Bold/);
    if (engine === 'chromium') {
      // On paper: the trace alone, the compared cells bold, nothing on a
      // background.
      await page.native.emulateMediaType('print');
      await page.evaluate(() => dispatchEvent(new Event('beforeprint')));
      assert.deepEqual(await page.evaluate(() => {
        const strong = [...document.querySelectorAll('#printout strong')];
        return { main: getComputedStyle(document.querySelector('main')).display,
                 shown: getComputedStyle(document.getElementById('printout')).display,
                 bold: strong.every((cell) => Number(getComputedStyle(cell).fontWeight) >= 700),
                 background: strong.every((cell) => getComputedStyle(cell).backgroundColor === 'rgba(0, 0, 0, 0)'),
                 marked: strong.length, first: strong.slice(0, 2).map((cell) => cell.textContent) };
      }), { main: 'none', shown: 'block', bold: true, background: true, marked: 66 * 4, first: ['[75]', '[47]'] });
      await page.native.emulateMediaType(null);
      // Cetak asks the browser to print what it has just written for paper
      // (the browser's own printing stood in for: the PDF above is that).
      await page.evaluate(() => {
        window.print = () => { globalThis.printedRows = document.getElementById('printout').textContent.split('\n').length; };
      });
      await page.click('#print');
      assert.ok((await page.until(() => globalThis.printedRows)) > trace12.lines.length);
      // Back to the terminal, for the run's last Enter.
      await page.click('.xterm-screen');
    }
    await driver.endNormally(page, 'bubbletrace');
    await page.close();
  });

  // The served page and the page from disk alike.
  const places = () => [['served', shared.server.url], ['from disk', `${pathToFileURL(driver.settings.site).href}/index.html`]];

  test('Salin semua: the whole trace as text, served and from disk', async () => {
    for (const [where, address] of places()) {
      const page = await shared.browser.newPage();
      await page.goto(`${address}#bubbletrace`);
      await driver.runCase(page, trace5);
      await page.click('#copy-all');
      await page.until((text) => document.getElementById('kept').textContent === text, `${trace5.lines.length} baris disalin.`);
      // Read where the clipboard may be read: a page of the served site.
      if (where === 'from disk') await page.goto(shared.server.url);
      assert.equal(await page.evaluate(inPage.readClipboard), `${keptLines(trace5).join('\n')}\n`, where);
      assert.deepEqual(await page.problems(), [], where);
      await page.close();
    }
  });

  test('Simpan: a UTF-8 text file of the whole trace, served and from disk',
       driver.onlyIn(['chromium', 'firefox'], 'a download where the test can read it: puppeteer'), async () => {
    for (const [where, address] of places()) {
      const file = join(downloads, 'bubbletrace.txt');
      rmSync(file, { force: true });
      const page = await shared.browser.newPage();
      await page.goto(`${address}#bubbletrace`);
      await driver.runCase(page, trace5);
      await page.click('#save');
      await page.until(() => document.getElementById('kept').textContent === 'Disimpan sebagai bubbletrace.txt.');
      const want = `\ufeff${keptLines(trace5).join('\r\n')}\r\n`;
      // The download is whole once it has its name and all its bytes.
      for (const started = Date.now(); !(existsSync(file) && readFileSync(file, 'utf8') === want);) {
        assert.ok(Date.now() - started < driver.deadline, `${where}: ${existsSync(file) ? readFileSync(file, 'utf8').slice(0, 200) : 'no file'}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      assert.deepEqual(await page.problems(), [], where);
      await page.close();
    }
  });
});
