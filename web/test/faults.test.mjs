// A WebAssembly trap ends the program like a processor fault on Linux: the
// run-time error report under the terminal with the fault table's number,
// and the page says so; never a frozen page. The faults come from a
// test-only program, the real dialogue with a sort step that traps.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as driver from './driver.mjs';

const shared = driver.siteAndBrowser();

const faults = [
  { fault: 'memory', number: 216 },            // a store beyond the memory
  { fault: 'stack-overflow', number: 216 },    // the program's stack runs off its start
  { fault: 'call-stack', number: 216 },        // the engine's call stack runs out
  { fault: 'integer-division', number: 200 },
  { fault: 'integer-overflow', number: 215 },  // the smallest integer divided by -1
  { fault: 'unreachable', number: 217 },
];

for (const { fault, number } of faults) {
  test(`${fault}: runtime error ${number} with the report`, async () => {
    const { page, problems } = await driver.openPage(shared.browser.context, `${shared.server.url}#fault_program/${fault}`);
    await driver.answerBoth(page, '3', '1');
    assert.deepEqual(await driver.waitForEnd(page), [`error-${number}`, `fault_program berhenti: runtime error ${number}.`]);
    const report = await driver.reportText(page);
    assert.match(report, new RegExp(`^Runtime error ${number} at 0x([0-9A-F]{8})\\n {2}0x\\1\\n {2}0x[0-9A-F]{8}\\n\\n$`));
    assert.notEqual(report.slice(23, 31), '00000000', 'the trap has a place in the module');
    // The run stays on screen as it was when the trap came.
    const lines = driver.texts(await driver.readScreen(page));
    assert.deepEqual(lines.slice(-1), [' Pilih : 1']);
    // The engine's own message is not a console error: the page handled it.
    assert.deepEqual(problems, []);
    await page.close();
  });
}

test('after a trap the page runs the program again, in a fresh instance', async () => {
  const { page, problems } = await driver.openPage(shared.browser.context, `${shared.server.url}#fault_program/memory`);
  await driver.answerBoth(page, '3', '1');
  assert.equal((await driver.waitForEnd(page))[0], 'error-216');
  await page.getByRole('button', { name: 'Jalankan lagi' }).click();
  await driver.waitForPrompt(page, ' Jumlah data : ');
  assert.equal(await driver.reportText(page), '');
  assert.deepEqual(driver.texts(await driver.readScreen(page)), ['', '', '', ' Jumlah data :']);
  // The terminal has the keyboard again.
  await driver.answer(page, ' Jumlah data : ', 'x');
  assert.equal((await driver.waitForEnd(page))[0], 'error-106');
  assert.deepEqual(problems, []);
  await page.close();
});
