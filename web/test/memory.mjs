// Ten runs in a row on one page must leave its memory flat. After each run
// and a forced garbage collection this prints, through the Chrome DevTools
// Protocol, the JavaScript heap in use, the DOM nodes and event listeners,
// and how many program instances are still alive (the page counts those the
// engine collected; the protocol's own object query crashes the renderer
// while an instance lives). Odd runs go through a count-12 trace to their normal
// end, even ones are interrupted by Ctrl+C while the program sleeps waiting
// for a key. The keys go in through the terminal's own input (what it does
// with a key press) from a script inside the page: the test driver's
// polling from outside keeps a few DOM nodes of its own alive per wait,
// which would blur the page's figures.
//
//   node web/test/memory.mjs            prints the figures
//   node web/test/memory.mjs --check    and fails when they grow
import * as driver from './driver.mjs';

const runs = Number(process.argv.find((a) => a.startsWith('--runs='))?.slice(7) ?? 10);
const check = process.argv.includes('--check');
// The engine's heap settles over the first runs and wavers by a few hundred
// KiB from run to run; a leak of a run's worth of objects (a transcript is
// about 50 KiB of text) grows it by much more over seven runs.
const heapSlack = 1024 * 1024;
const nodeSlack = 20;

async function liveInstances(page) {
  // Finalizers run in a task of their own after the collection.
  await page.waitForTimeout(100);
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

// One run, started by the button after the first, driven from inside the
// page; returns how it ended.
function oneRun(page, index) {
  return page.evaluate(async ([first, toTheEnd]) => {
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
    if (!first) document.getElementById('again').click();
    await waitsBehind(' Jumlah data : ');
    if (toTheEnd) {
      term.input('12\r');
      await waitsBehind(' Pilih : ');
      term.input('1\r');
      await waitsBehind('');
      term.input('\r');
    } else {
      term.input('\x03');
    }
    await until(() => !['loading', 'running'].includes(status.dataset.outcome));
    return status.dataset.outcome;
  }, [index === 1, index % 2 === 1]);
}

const server = await driver.serveSite();
const browser = await driver.launchBrowser();
let failures = [];
try {
  const { page, problems } = await driver.openPage(browser.context, `${server.url}#bubbletrace`);
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const figures = [];
  console.log('run  JS heap used  DOM nodes  listeners  live instances');
  for (let index = 1; index <= runs; ++index) {
    const outcome = await oneRun(page, index);
    if (outcome !== (index % 2 === 1 ? 'normal' : 'interrupted')) throw new Error(`run ${index} ended ${outcome}`);
    const m = await measure(page, cdp);
    figures.push(m);
    console.log(`${String(index).padStart(3)}  ${String(m.heap).padStart(13)}  ${String(m.nodes).padStart(9)}  ` +
                `${String(m.listeners).padStart(9)}  ${String(m.instances).padStart(14)}`);
  }
  // The first run loads the program's code once, and the two kinds of run
  // leave different screens behind: compare run 2 with the last even run,
  // run 3 with the last odd one.
  const lastEven = figures.length - (figures.length % 2 === 0 ? 1 : 2);
  for (const [from, to] of [[1, lastEven], [2, lastEven - 1]]) {
    const [a, b] = [figures[from], figures[to]];
    const runs = `from run ${from + 1} to run ${to + 1}`;
    if (b.heap > a.heap + heapSlack) failures.push(`${runs} the heap grew by ${b.heap - a.heap} bytes`);
    if (b.nodes > a.nodes + nodeSlack) failures.push(`${runs} ${b.nodes - a.nodes} more DOM nodes`);
    if (b.listeners > a.listeners) failures.push(`${runs} ${b.listeners - a.listeners} more listeners`);
  }
  if (figures.some((m) => m.instances > 1)) failures.push('instances of earlier runs stay alive');
  if (problems.length > 0) failures.push(...problems);
} finally {
  await browser.close();
  server.close();
}
if (check && failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(failures.length > 0 ? failures.join('\n') : 'flat');
