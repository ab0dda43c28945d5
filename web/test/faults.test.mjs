// A WebAssembly trap ends the program like a processor fault on Linux, in
// every engine (BUBBLE_ENGINE), each of which words its traps its own way:
// the run-time error report under the terminal with the fault table's
// number and a place in the module, and the page says so; never a frozen
// page. The faults come from a test-only program, the real dialogue with a
// sort step that traps.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import * as driver from './driver.mjs';

const shared = driver.siteAndBrowser();

// The faults the program raises here and the error each ends with, from
// the table the Linux fault program shares (tests/support/faults.h).
const { faults } = driver.reference();
assert.ok(faults.length > 0, 'the reference lists the faults');

describe(`${driver.engine}: traps`, () => {
  for (const { name: fault, number } of faults) {
    test(`${fault}: runtime error ${number} with the report`, async () => {
      const page = await shared.open(`#fault_program/${fault}`);
      await driver.answerBoth(page, '3', '1');
      assert.deepEqual(await driver.waitForEnd(page), [`error-${number}`, `fault_program berhenti: runtime error ${number}.`]);
      const report = await page.evaluate(driver.inPage.report);
      const [, place] = new RegExp(`^Runtime error ${number} at 0x([0-9A-F]{8})\\n {2}0x\\1\\n {2}0x[0-9A-F]{8}\\n\\n$`)
        .exec(report) ?? assert.fail(report);
      assert.notEqual(place, '00000000', 'the trap has a place in the module');
      // The run stays on screen as it was when the trap came.
      assert.deepEqual((await driver.lines(page)).slice(-1), [' Pilih : 1']);
      // The engine's own message is not a console error: the page handled it.
      assert.deepEqual(await page.problems(), []);
      await page.close();
    });
  }

  test('after a trap the page runs the program again, in a fresh instance', async () => {
    const page = await shared.open('#fault_program/bad-memory');
    await driver.answerBoth(page, '3', '1');
    assert.equal((await driver.waitForEnd(page))[0], 'error-216');
    await page.click('#again');
    await driver.waitForPrompt(page, ' Jumlah data : ');
    assert.equal(await page.evaluate(driver.inPage.report), '');
    assert.deepEqual(await driver.lines(page), ['', '', '', ' Jumlah data :']);
    // The terminal has the keyboard again.
    await driver.answer(page, ' Jumlah data : ', 'x');
    assert.equal((await driver.waitForEnd(page))[0], 'error-106');
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });
});
