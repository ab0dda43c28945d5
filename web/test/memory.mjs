// Ten runs in a row on one page must leave its memory flat. After each run
// and a forced garbage collection this prints, through the Chrome DevTools
// Protocol, the JavaScript heap in use, the DOM nodes and event listeners,
// and how many WebAssembly memories are still alive (one per instance that
// was not collected). Odd runs go through a count-12 trace to their normal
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
// Room for the engine's own noise between two measurements.
const heapSlack = 512 * 1024;
const nodeSlack = 20;

async function liveMemories(cdp) {
  const { result: prototype } = await cdp.send('Runtime.evaluate', { expression: 'WebAssembly.Memory.prototype' });
  const { objects } = await cdp.send('Runtime.queryObjects', { prototypeObjectId: prototype.objectId });
  const { result } = await cdp.send('Runtime.callFunctionOn', {
    objectId: objects.objectId, functionDeclaration: 'function () { return this.length; }', returnByValue: true,
  });
  return result.value;
}

async function measure(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const named = Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  const usage = await cdp.send('Runtime.getHeapUsage');
  return {
    heap: usage.usedSize,
    nodes: named.Nodes,
    listeners: named.JSEventListeners,
    memories: await liveMemories(cdp),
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
  console.log('run  JS heap used  DOM nodes  listeners  live wasm memories');
  for (let index = 1; index <= runs; ++index) {
    const outcome = await oneRun(page, index);
    if (outcome !== (index % 2 === 1 ? 'normal' : 'interrupted')) throw new Error(`run ${index} ended ${outcome}`);
    const m = await measure(cdp);
    figures.push(m);
    console.log(`${String(index).padStart(3)}  ${String(m.heap).padStart(13)}  ${String(m.nodes).padStart(9)}  ` +
                `${String(m.listeners).padStart(9)}  ${String(m.memories).padStart(18)}`);
  }
  // The first run loads the program's code once; compare from the second.
  const [second, last] = [figures[1], figures.at(-1)];
  if (last.heap > second.heap + heapSlack) failures.push(`the heap grew by ${last.heap - second.heap} bytes`);
  if (last.nodes > second.nodes + nodeSlack) failures.push(`${last.nodes - second.nodes} more DOM nodes`);
  if (last.listeners > second.listeners) failures.push(`${last.listeners - second.listeners} more listeners`);
  if (figures.some((m) => m.memories > 1)) failures.push('instances of earlier runs stay alive');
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
