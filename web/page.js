// The page around the two programs: a terminal to run them in, the menu and
// deep links (index.html#bubbletrace), how a run ended, and the run-time
// error report under the terminal. Each run is a fresh WebAssembly instance
// that talks to the terminal through a small host object (see the terminal
// layer's browser back end, browser_terminal.cpp).

/*** Settings ***/

const terminalOptions = {
  cols: 80,
  rows: 25,
  // A whole count-12 trace is about 1,030 rows.
  scrollback: 1100,
  screenReaderMode: true,
  cursorBlink: false,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", ui-monospace, monospace',
  fontSize: 15,
  // The sixteen colours of a PC text screen, which the programs were drawn for.
  theme: {
    // The cursor black, with the character under it light grey: it shows on
    // the programs' light grey window, where the user types.
    background: '#000000', foreground: '#aaaaaa', cursor: '#000000', cursorAccent: '#aaaaaa',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  },
};

// The status a program ends with when Ctrl+C interrupts it (128 + SIGINT, as
// a shell shows it): the program gives the terminal back itself.
const interruptedStatus = 130;

// Run-time error numbers of the WebAssembly traps, after the Linux fault
// table: 200 division by zero, 207 invalid floating-point operation, 215
// integer overflow, 216 bad memory access (stack overflow included), 217
// illegal instruction. Engines word their traps differently: the patterns
// take Chromium's wording (the one the tests see) and the other engines'
// usual words. The first match counts.
const trapNumbers = [
  [/float unrepresentable|invalid conversion|trunc/i, 207],
  [/divi(de|sion) by zero|remainder by zero/i, 200],
  [/unrepresentable|integer overflow/i, 215],
  [/out of bounds|call stack|recursion|stack overflow|signature mismatch|null function/i, 216],
  [/unreachable/i, 217],
];

/*** Page elements ***/

const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const reportArea = document.getElementById('report');
const programButtons = [...document.querySelectorAll('button[data-program]')];
const programs = new Set(programButtons.map((button) => button.dataset.program));

/*** Loading ***/

// Each program's code, compiled once: every run instantiates it afresh.
const compiled = new Map();

function compile(name) {
  if (!compiled.has(name)) {
    const module = WebAssembly.compileStreaming(fetch(`./${name}.wasm`));
    module.catch(() => compiled.delete(name));
    compiled.set(name, module);
  }
  return compiled.get(name);
}

function load(name) {
  compile(name);
  return import(`./${name}.js`);
}

// "#bubbletrace", or a program and its arguments: "#name/arg".
function chosenByHash() {
  let hash;
  try {
    hash = decodeURIComponent(location.hash.slice(1));
  } catch {
    return null;  // not a link this page made
  }
  const [name, ...args] = hash.split('/');
  return programs.has(name) ? { name, args } : null;
}

// A deep link's program loads while the terminal's code is read and set up.
const linked = chosenByHash();
if (linked) load(linked.name).catch(() => {});
const { Terminal } = await import('./xterm.mjs');

const term = new Terminal(terminalOptions);
term.open(document.getElementById('terminal'));
// For the test driver and the benchmark, which read the screen as the
// terminal holds it.
globalThis.bubbleTerminal = term;

// Instances made and instances the engine has collected, for the memory
// test: a run that ended or was abandoned must leave nothing behind. The
// registry holds its instances weakly.
const instances = { made: 0, collected: 0 };
const collector = new FinalizationRegistry(() => { instances.collected += 1; });
globalThis.bubbleInstances = instances;
// For the tests: the heap calls the program's own code made since it first
// waited for a key (none may come).
globalThis.bubbleHeapCalls = () => current?.heapCalls?.() ?? -1;

const encoder = new TextEncoder();

/*** Runs ***/

// The run the keyboard feeds; null before the first.
let current = null;

function showStatus(text, outcome) {
  statusLine.textContent = text;
  statusLine.dataset.outcome = outcome;
}

function stopWaiting(run) {
  if (!run.waiter) return;
  clearTimeout(run.waiter.timer);
  run.waiter = null;
}

// What the program sees of the page.
function terminalHost(run) {
  return {
    cols: term.cols,
    rows: term.rows,
    write(bytes) {
      if (run.ended) return;
      if (!run.wrote) performance.mark('bubble:first-output');
      run.wrote = true;
      term.write(bytes);
    },
    // Sleeps until a key comes or ms (when >= 0) pass; never polls.
    waitKey(ms) {
      if (run.keys.length > 0) return Promise.resolve(true);
      return new Promise((resolve) => {
        const timer = ms >= 0 ? setTimeout(() => { run.waiter = null; resolve(false); }, ms) : 0;
        run.waiter = { timer, wake: () => { stopWaiting(run); resolve(true); } };
      });
    },
    takeKeys(max) {
      return Uint8Array.from(run.keys.splice(0, max));
    },
  };
}

function hex8(value) {
  return (value >>> 0).toString(16).toUpperCase().padStart(8, '0');
}

function trapNumber(error) {
  if (!(error instanceof Error)) return undefined;
  const message = `${error.name}: ${error.message}`;
  return trapNumbers.find(([pattern]) => pattern.test(message))?.[1];
}

// The trap's place: the offset in the module file of the innermost
// WebAssembly frame, as the engine's stack trace gives it.
function trapLocation(error) {
  const match = /wasm-function\[\d+\]:0x([0-9a-f]+)/.exec(error.stack ?? '');
  return match ? parseInt(match[1], 16) : 0;
}

function pushArguments(module, args) {
  const pointers = args.map((arg) => {
    const bytes = encoder.encode(`${arg}\0`);
    const pointer = module.stackAlloc(bytes.length);
    module.HEAPU8.set(bytes, pointer);
    return pointer;
  });
  const argv = module.stackAlloc(4 * (pointers.length + 1));
  module.HEAPU32.set([...pointers, 0], argv / 4);
  return argv;
}

// After a trap the instance still runs: with its stack pointer back where
// main started, the program's own run-time services end it with the report.
// Only if that fails too does the page write the report in their place.
function endAfterTrap(run, module, stackBase, number, location) {
  module.stackRestore(stackBase);
  try {
    module._browser_fault(number, location);
  } catch (error) {
    if (error?.name === 'ExitStatus') return { kind: 'exit', status: error.status };
    console.error(error);
  }
  const where = `0x${hex8(location)}`;
  run.reported = true;
  reportArea.value += `Runtime error ${number} at ${where}\n  ${where}\n  ${where}\n\n`;
  return { kind: 'exit', status: number };
}

async function runMain(run, module) {
  const argv = [run.name, ...run.args];
  const argvPointer = pushArguments(module, argv);
  const stackBase = module.stackSave();
  try {
    const status = await module.ccall('main', 'number', ['number', 'number'], [argv.length, argvPointer],
                                      { async: true });
    return { kind: 'exit', status };
  } catch (error) {
    // The programs end through exit(), which throws this.
    if (error?.name === 'ExitStatus') return { kind: 'exit', status: error.status };
    const number = trapNumber(error);
    if (number === undefined) throw error;
    return endAfterTrap(run, module, stackBase, number, trapLocation(error));
  }
}

// Standard output and error: the run-time error report, a line at a time.
function report(run, line) {
  if (run.ended) return;
  run.reported = true;
  reportArea.value += `${line.replaceAll('\r', '')}\n`;
}

function describe(run, outcome) {
  const name = run.name;
  switch (outcome.kind) {
    case 'exit':
      if (outcome.status === 0) return [`${name} selesai.`, 'normal'];
      if (outcome.status === interruptedStatus && !run.reported) return [`${name} dihentikan dengan Ctrl+C.`, 'interrupted'];
      if (run.reported) return [`${name} berhenti: runtime error ${outcome.status}.`, `error-${outcome.status}`];
      return [`${name} berhenti dengan status ${outcome.status}.`, `status-${outcome.status}`];
    case 'interrupted':
      return [`${name} dihentikan dengan Ctrl+C.`, 'interrupted'];
    case 'load-failed':
      return [`${name} tidak dapat dimuat.`, 'load-failed'];
    default:
      return [`${name} berhenti karena kesalahan tak terduga.`, 'unexpected'];
  }
}

function finish(run, outcome) {
  if (run.ended) return;
  run.ended = true;
  stopWaiting(run);
  const [text, tag] = describe(run, outcome);
  showStatus(text, tag);
  againButton.hidden = false;
}

async function start(name, args) {
  if (current) finish(current, { kind: 'interrupted' });
  const run = { name, args, keys: [], waiter: null, ended: false, wrote: false, reported: false };
  current = run;
  // A full reset, queued behind whatever the last run still has queued.
  term.write('\x1bc');
  reportArea.value = '';
  againButton.hidden = true;
  showStatus(`Memuat ${name}…`, 'loading');
  term.focus();

  let module;
  try {
    const { default: createModule } = await load(name);
    module = await createModule({
      terminalHost: terminalHost(run),
      print: (line) => report(run, line),
      printErr: (line) => report(run, line),
      instantiateWasm(imports, receiveInstance) {
        compile(name).then((code) => WebAssembly.instantiate(code, imports)).then(receiveInstance, (error) => {
          console.error(error);
          finish(run, { kind: 'load-failed' });
        });
        return {};
      },
    });
  } catch (error) {
    console.error(error);
    finish(run, { kind: 'load-failed' });
    return;
  }
  instances.made += 1;
  collector.register(module, name);
  run.heapCalls = () => module._heap_calls_after_start_up();
  if (run.ended) return;
  showStatus(`${name} berjalan.`, 'running');
  let outcome;
  try {
    outcome = await runMain(run, module);
  } catch (error) {
    console.error(error);
    outcome = { kind: 'unexpected' };
  }
  finish(run, outcome);
}

term.onData((data) => {
  const run = current;
  if (!run || run.ended) return;
  run.keys.push(...encoder.encode(data));
  if (run.keys.length > 0) run.waiter?.wake();
});

/*** Choosing a program ***/

function startFromHash() {
  const chosen = chosenByHash();
  if (chosen) start(chosen.name, chosen.args);
}

for (const button of programButtons) {
  button.addEventListener('click', () => {
    const hash = `#${button.dataset.program}`;
    if (location.hash === hash) startFromHash();
    else location.hash = hash;
  });
}

againButton.addEventListener('click', () => {
  if (current) start(current.name, current.args);
});

window.addEventListener('hashchange', startFromHash);
startFromHash();
