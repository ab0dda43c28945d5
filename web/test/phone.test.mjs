// The page on a phone (390 x 844 CSS pixels, three device pixels to one, a
// touch screen) held upright and sideways, in Chromium and Firefox
// (BUBBLE_ENGINE; WebKitGTK has only a mouse here): all 80 columns in the
// width, the whole terminal in the height held sideways with the answered
// line and the final table in view, nothing overlapping; and in Chromium,
// which can touch the page, swipes that scroll the terminal's rows and never
// the page, a tap that brings the keyboard, and text that comes with no key
// events, as voice typing and some on-screen keyboards send it.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import * as driver from './driver.mjs';

const { engine, inPage, phone } = driver;
const shared = driver.siteAndBrowser({ touch: true });

function assertFits(box) {
  assert.equal(box.cols, 80);
  assert.ok(box.left >= 0 && box.right <= box.width, `columns from ${box.left} to ${box.right} px in ${box.width} px`);
  assert.ok(box.page <= box.width, `the page is ${box.page} px wide in ${box.width} px`);
}

describe(`${engine}: a phone`, () => {
  test('nothing overlaps, the whole terminal shows', async () => {
    const page = await shared.open('#bubbletrace', { viewport: phone });
    await driver.answer(page, ' Jumlah data : ', 'x');
    await driver.waitForEnd(page);
    await driver.partsInOrder(page);
    assertFits(await page.evaluate(inPage.layout));
    assert.ok(await page.evaluate(() => {
      const place = document.querySelector('.terminal-place');
      return place.scrollWidth === place.clientWidth && place.scrollHeight === place.clientHeight;
    }), 'the whole terminal shows');
    await page.close();
  });

  test('all 80 columns fit the width, upright and sideways, where the text is larger', async () => {
    const page = await shared.open('#bubbletrace', { viewport: phone });
    await driver.answerBoth(page, '12', '1');
    await driver.waitForPrompt(page, '');
    const upright = await page.evaluate(inPage.layout);
    assertFits(upright);
    // The rightmost cells of the trace are drawn: the twelfth cell's column.
    assert.ok((await driver.lines(page)).some((line) => line.length >= 71));
    await page.setViewport(driver.sideways(phone));
    await page.until((font) => globalThis.bubbleTerminal.options.fontSize > font, upright.font);
    assertFits(await page.evaluate(inPage.layout));
    await driver.endNormally(page, 'bubbletrace');
    await page.close();
  });

  test('sideways, the whole terminal fits the screen: the answered line at each wait, the final table at the end', async () => {
    const c = driver.caseNamed('trace_count_5_ascending');
    const page = await shared.open('#bubbletrace', { viewport: driver.sideways(phone) });
    const inView = async (what) => {
      const box = await page.evaluate(inPage.layout);
      assertFits(box);
      assert.ok(box.top >= 0 && box.bottom <= box.height + 0.5,
                `${what}: the terminal from ${box.top} to ${box.bottom} px in ${box.height} px`);
      assert.ok(box.cursorTop >= 0 && box.cursorBottom <= box.height + 0.5,
                `${what}: the cursor's row from ${box.cursorTop} to ${box.cursorBottom} px in ${box.height} px`);
    };
    // The page scrolled to its top, as a learner reading the menu has it.
    for (const [prompt, reply] of [[' Jumlah data : ', c.answers[0]], [' Pilih : ', c.answers[1]]]) {
      await driver.waitForPrompt(page, prompt);
      await inView(prompt.trim());
      await page.type(reply);
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.press('Enter');
    }
    await driver.waitForRow(page, c.lines.length);
    await inView('the final table');
    assert.deepEqual(await driver.lines(page), c.lines);
    await driver.endNormally(page, 'bubbletrace');
    await page.close();
  });

  // A one-finger swipe over the terminal, from `fromY` to `toY`, in steps, as
  // the touch screen reports it.
  async function swipe(page, x, fromY, toY) {
    const steps = 12;
    const touch = await page.native.touchscreen.touchStart(x, fromY);
    for (let i = 1; i <= steps; ++i) await touch.move(x, fromY + ((toY - fromY) * i) / steps);
    await touch.end();
  }

  const view = () => {
    const buffer = globalThis.bubbleTerminal.buffer.active;
    return { top: buffer.viewportY, bottom: buffer.baseY, pageY: scrollY, same: globalThis.samePage === true };
  };

  test('a tap brings the keyboard; answers typed with no key events; a swipe scrolls the rows, not the page',
       driver.onlyIn(['chromium'], 'touches and text with no key event: the DevTools Protocol'), async () => {
    const page = await shared.open('#bubbletrace', { viewport: phone });
    await driver.waitForPrompt(page, ' Jumlah data : ');
    await page.click('h1');
    const box = await page.evaluate(inPage.layout);
    const x = (box.left + box.right) / 2;
    await page.native.touchscreen.tap(x, (box.top + box.bottom) / 2);
    assert.ok(await page.evaluate(inPage.terminalHasFocus), 'the tap gives the terminal the keyboard');
    // Voice typing: the text alone; then the on-screen keyboard's Enter, as a
    // key, and as some keyboards send it, a line break with no key event.
    await page.native.keyboard.sendCharacter('5');
    await page.press('Enter');
    await driver.waitForPrompt(page, ' Pilih : ');
    await page.native.keyboard.sendCharacter('2');
    await page.native.keyboard.sendCharacter('\n');
    await driver.waitForPrompt(page, '');
    assert.ok((await driver.lines(page)).includes(' Pilih : 2'));

    // The trace is longer than the screen: the newest rows show.
    await page.evaluate(() => { globalThis.samePage = true; });
    const before = await page.evaluate(view);
    assert.ok(before.bottom > 0 && before.top === before.bottom);
    // The finger down the screen: earlier rows, the page where it was.
    await swipe(page, x, box.top + 20, box.bottom - 20);
    const back = await page.evaluate(view);
    assert.ok(back.top < before.top, `rows from ${back.top}, as before the swipe`);
    assert.equal(back.pageY, before.pageY);
    assert.ok(back.same, 'the page was not loaded again');
    // And up again, to the newest rows.
    await swipe(page, x, box.bottom - 20, box.top - 100);
    assert.deepEqual(await page.evaluate(view), before);
    await driver.endNormally(page, 'bubbletrace');
    await page.close();
  });
});
