// Twelve runs in a row on one page must leave its memory flat. After each
// run and a forced garbage collection this prints, through the Chrome
// DevTools Protocol, the JavaScript heap in use, the DOM nodes and event
// listeners, and how many program instances are still alive (the page counts
// those the engine collected; the protocol's own object query crashes the
// renderer while an instance lives). The runs take turns in three ways of
// ending: a count-12 trace to its normal end; Ctrl+C while the program
// sleeps waiting for a key; and, while it sleeps, the other program chosen
// from the menu, which is then ended by Ctrl+C: the run left waiting must go
// with its instance. The keys go in through the terminal's own input (what
// it does with a key press) from a script inside the page: the test
// driver's polling from outside keeps a few DOM nodes of its own alive per
// wait, which would blur the page's figures.
//
//   node web/test/memory.mjs            prints the figures
//   node web/test/memory.mjs --check    and fails when they grow
import * as driver from './driver.mjs';

const ways = ['normal', 'interrupted', 'left'];
const runs = Math.max(3 * ways.length, Number(process.argv.find((a) => a.startsWith('--runs='))?.slice(7) ?? 12));
const check = process.argv.includes('--check');
// The engine's heap settles over the first runs and wavers by a few hundred
// KiB from run to run; a leak of a run's worth of objects (a transcript is
// about 50 KiB of text) grows it by much more over seven runs.
const heapSlack = 1024 * 1024;
// The DOM node count includes detached nodes the engine has not freed yet,
// even after the forced collections: on a loaded machine it wavers by a
// screen's worth of rows (25) with the page's own tree unchanged. Six runs
// lie between the two runs compared: runs that each kept a screen's rows
// alive would add 150.
const nodeSlack = 60;

async function liveInstances(page) {
  // Finalizers run in a task of their own after the collection.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
  return page.evaluate(() => globalThis.bubbleInstances.made - globalThis.bubbleInstances.collected);
}

async function measure(page, cdp) {
  // Twice: what the first collection frees may hold more.
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const named = Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  const usage = await cdp.send('Runtime.getHeapUsage');
  return {
    heap: usage.usedSize,
    nodes: named.Nodes,
    listeners: named.JSEventListeners,
    instances: await liveInstances(page),
  };
}

// One run of bubbletrace, started from the menu, ending in one of the
// `ways`; returns how the page says the last program ended.
function oneRun(page, way) {
  return page.evaluate(async (how) => {
    const term = globalThis.bubbleTerminal;
    const status = document.getElementById('status');
    const until = async (done) => {
      for (let tries = 0; !done(); ++tries) {
        if (tries > 2000) throw new Error(`stuck: ${status.textContent}`);
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
    };
    const cursorRow = () => {
      const buffer = term.buffer.active;
      return buffer.getLine(buffer.baseY + buffer.cursorY).translateToString(true);
    };
    const waitsBehind = (prompt) => until(() => cursorRow() === prompt && term.buffer.active.cursorX === prompt.length);
    const choose = async (name) => {
      document.querySelector(`a[href="#${name}"]`).click();
      await until(() => status.textContent === `${name} berjalan.`);
      await waitsBehind(' Jumlah data : ');
    };
    await choose('bubbletrace');
    if (how === 'normal') {
      term.input('12\r');
      await waitsBehind(' Pilih : ');
      term.input('1\r');
      await waitsBehind('');
      term.input('\r');
    } else {
      if (how === 'left') await choose('bubblesort');
      term.input('\x03');
    }
    await until(() => !['loading', 'running'].includes(status.dataset.outcome));
    // The terminal has parsed all it was sent and drawn it: the rows on the
    // page are those of the final screen, however slow the machine.
    await new Promise((resolve) => term.write('', resolve));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return status.dataset.outcome;
  }, way);
}

const server = await driver.serveSite();
const browser = await driver.launch('chromium');
let failures = [];
try {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.until(driver.inPage.terminalIn);
  const cdp = await page.native.createCDPSession();
  await cdp.send('Performance.enable');
  const figures = [];
  console.log('run  way          JS heap used  DOM nodes  listeners  live instances');
  for (let index = 0; index < runs; ++index) {
    const way = ways[index % ways.length];
    const outcome = await oneRun(page, way);
    if (outcome !== (way === 'normal' ? 'normal' : 'interrupted')) throw new Error(`run ${index + 1} ended ${outcome}`);
    const m = await measure(page, cdp);
    figures.push(m);
    console.log(`${String(index + 1).padStart(3)}  ${way.padEnd(11)}  ${String(m.heap).padStart(13)}  ` +
                `${String(m.nodes).padStart(9)}  ${String(m.listeners).padStart(9)}  ${String(m.instances).padStart(14)}`);
  }
  // The first runs load the programs' code once, and each way of ending
  // leaves its own screen behind: each way's second run against its last.
  for (let way = 0; way < ways.length; ++way) {
    const from = way + ways.length;
    const to = runs - 1 - ((runs - 1 - way) % ways.length);
    const [a, b] = [figures[from], figures[to]];
    const span = `${ways[way]}: from run ${from + 1} to run ${to + 1}`;
    if (b.heap > a.heap + heapSlack) failures.push(`${span} the heap grew by ${b.heap - a.heap} bytes`);
    if (b.nodes > a.nodes + nodeSlack) failures.push(`${span} ${b.nodes - a.nodes} more DOM nodes`);
    if (b.listeners > a.listeners) failures.push(`${span} ${b.listeners - a.listeners} more listeners`);
  }
  if (figures.some((m) => m.instances > 1)) failures.push('instances of earlier runs stay alive');
  failures.push(...(await page.problems()));
} finally {
  await browser.close();
  server.close();
}
if (check && failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(failures.length > 0 ? failures.join('\n') : 'flat');
