// The page on a phone held upright (390 x 844 CSS pixels, touch, three
// device pixels to one) and sideways: all 80 columns in the width, the whole
// terminal in the height held sideways, swipes that scroll the
// terminal's rows and never the page, a tap that brings the keyboard, and
// text that comes with no key events, as voice typing and some on-screen
// keyboards send it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as driver from './driver.mjs';

const upright = { width: 390, height: 844 };
const shared = driver.siteAndBrowser({ viewport: upright, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });

async function open(hash) {
  const opened = await driver.openPage(shared.browser.context, `${shared.server.url}${hash}`);
  await opened.page.setViewportSize(upright);
  return opened;
}

// Where the terminal's 80 columns are, and how wide the page is.
function layout(page) {
  return page.evaluate(() => {
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    return {
      cols: globalThis.bubbleTerminal.cols, font: globalThis.bubbleTerminal.options.fontSize,
      left: screen.left, right: screen.right, top: screen.top, bottom: screen.bottom,
      window: innerWidth, page: document.documentElement.scrollWidth,
    };
  });
}

function assertFits(box) {
  assert.equal(box.cols, 80);
  assert.ok(box.left >= 0 && box.right <= box.window, `columns from ${box.left} to ${box.right} px in ${box.window} px`);
  assert.ok(box.page <= box.window, `the page is ${box.page} px wide in ${box.window} px`);
}

test('all 80 columns fit the width, upright and sideways, where the text is larger', async () => {
  const { page, problems } = await open('#bubbletrace');
  await driver.answerBoth(page, '12', '1');
  await driver.waitForPrompt(page, '');
  const tall = await layout(page);
  assertFits(tall);
  // The rightmost cells of the trace are drawn: the twelfth cell's column.
  assert.ok(driver.texts(await driver.readScreen(page)).some((line) => line.length >= 71));
  await page.setViewportSize({ width: upright.height, height: upright.width });
  await page.waitForFunction((font) => globalThis.bubbleTerminal.options.fontSize > font, tall.font);
  assertFits(await layout(page));
  assert.deepEqual(problems, []);
  await page.close();
});

// A one-finger swipe over the terminal, from `fromY` to `toY`, in steps, as
// the touch screen reports it.
async function swipe(page, x, fromY, toY) {
  const cdp = await shared.browser.context.newCDPSession(page);
  const steps = 12;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y: fromY }] });
  for (let i = 1; i <= steps; ++i) {
    await cdp.send('Input.dispatchTouchEvent',
                   { type: 'touchMove', touchPoints: [{ x, y: fromY + ((toY - fromY) * i) / steps }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

function view(page) {
  return page.evaluate(() => {
    const buffer = globalThis.bubbleTerminal.buffer.active;
    return { top: buffer.viewportY, bottom: buffer.baseY, pageY: scrollY, same: globalThis.samePage === true };
  });
}

test('a tap brings the keyboard; answers typed with no key events; a swipe scrolls the rows, not the page', async () => {
  const { page, problems } = await open('#bubbletrace');
  await driver.waitForPrompt(page, ' Jumlah data : ');
  await page.locator('h1').click();
  const box = await layout(page);
  const x = (box.left + box.right) / 2;
  await page.touchscreen.tap(x, (box.top + box.bottom) / 2);
  assert.ok(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')),
            'the tap gives the terminal the keyboard');
  // Voice typing: the text alone; then the on-screen keyboard's Enter, as a
  // key, and as some keyboards send it, a line break with no key event.
  await page.keyboard.insertText('5');
  await page.keyboard.press('Enter');
  await driver.waitForPrompt(page, ' Pilih : ');
  await page.keyboard.insertText('2');
  await page.keyboard.insertText('\n');
  await driver.waitForPrompt(page, '');
  assert.ok(driver.texts(await driver.readScreen(page)).includes(' Pilih : 2'));

  // The trace is longer than the screen: the newest rows show.
  await page.evaluate(() => { globalThis.samePage = true; });
  const before = await view(page);
  assert.ok(before.bottom > 0 && before.top === before.bottom);
  // The finger down the screen: earlier rows, the page where it was.
  await swipe(page, x, box.top + 20, box.bottom - 20);
  const back = await view(page);
  assert.ok(back.top < before.top, `rows from ${back.top}, as before the swipe`);
  assert.equal(back.pageY, before.pageY);
  assert.ok(back.same, 'the page was not loaded again');
  // And up again, to the newest rows.
  await swipe(page, x, box.bottom - 20, box.top - 100);
  assert.deepEqual(await view(page), before);

  await page.keyboard.press('Enter');
  assert.deepEqual(await driver.waitForEnd(page), ['normal', 'bubbletrace selesai.']);
  assert.deepEqual(problems, []);
  await page.close();
});

// The terminal's rows and the cursor's row against the visible screen.
function visible(page) {
  return page.evaluate(() => {
    const term = globalThis.bubbleTerminal;
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const row = screen.height / term.rows;
    const cursor = screen.top + term.buffer.active.cursorY * row;
    const view = visualViewport;
    return { top: screen.top - view.offsetTop, bottom: screen.bottom - view.offsetTop,
             cursorTop: cursor - view.offsetTop, cursorBottom: cursor + row - view.offsetTop, height: view.height,
             right: screen.right, width: view.width };
  });
}

test('sideways, the whole terminal fits the screen: the answered line at each wait, the final table at the end', async () => {
  const sideways = { width: upright.height, height: upright.width };
  const { page, problems } = await open('#bubbletrace');
  await page.setViewportSize(sideways);
  const c = driver.reference().cases.find((each) => each.name === 'trace_count_5_ascending');
  const inView = async (what) => {
    const box = await visible(page);
    assert.ok(box.top >= 0 && box.bottom <= box.height + 0.5 && box.right <= box.width,
              `${what}: the terminal from ${box.top} to ${box.bottom} px, ${box.right} px wide, in ${box.width}x${box.height}`);
    assert.ok(box.cursorTop >= 0 && box.cursorBottom <= box.height + 0.5, `${what}: the cursor's row`);
  };
  // The page scrolled to its top, as a learner reading the menu has it.
  for (const [prompt, reply] of [[' Jumlah data : ', c.answers[0]], [' Pilih : ', c.answers[1]]]) {
    await driver.waitForPrompt(page, prompt);
    await inView(prompt.trim());
    await page.keyboard.type(reply);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.keyboard.press('Enter');
  }
  await driver.waitForRow(page, c.lines.length);
  await inView('the final table');
  const screen = await driver.readScreen(page);
  assert.deepEqual(driver.texts(screen), c.lines);
  await page.keyboard.press('Enter');
  assert.deepEqual(await driver.waitForEnd(page), ['normal', 'bubbletrace selesai.']);
  assert.deepEqual(problems, []);
  await page.close();
});
