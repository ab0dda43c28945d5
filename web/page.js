// The page around the programs: a terminal to run them in, the menu and
// deep links (index.html#bubbletrace), how a run ended, the run-time error
// report under the terminal, the run told in sentences for a screen reader,
// and the whole run printed, copied or saved. Each run is a fresh
// WebAssembly instance that talks to the terminal through a small host
// object (see the console layer's browser back end,
// console/browser/platform.cpp).
//
// Classic scripts only, and nothing fetched but the site's own files: the
// page works the same opened from disk (file://) as served. The terminal's
// code (xterm.js) comes as a deferred script after this one; each program's
// script carries its WebAssembly module and is added to the page when the
// program is first chosen. The build names every script and style sheet for
// its content (index.html names them), so a page and its files are always
// of one build; served, the page asks which build is served now and loads
// itself anew when it is another.
'use strict';

/*** Settings ***/

const terminalOptions = {
  cols: 80,
  rows: 25,
  // Rows kept above the screen, for scrolling back, printing, copying and
  // saving: a whole count-12 trace is 1,019 rows with the final wait's (the
  // count-12 transcript and print tests read it from its first row); the
  // rest is room for a program that says more a step.
  scrollback: 2000,
  // The log beside the terminal tells a screen reader the run; the
  // terminal's own screen-reader mode (its rows again in the accessibility
  // tree, measured one by one as they change, and a live region that says
  // each row or "too much output") would only say it twice, and costs a
  // phone a long pause as the page starts. A screen reader echoes typed
  // keys itself.
  screenReaderMode: false,
  cursorBlink: false,
  // As page.css's --terminal-font, which sizes the terminal's place.
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", ui-monospace, monospace',
  // The size with a mouse, which zooming the page enlarges; on a touch
  // screen the largest, and a smaller one fits its screen (fitFont).
  fontSize: 15,
  // The sixteen colours of a PC text screen, which the programs were drawn for.
  theme: {
    // The cursor black, with the character under it light grey: it shows on
    // the programs' light grey window, where the user types.
    background: '#000000', foreground: '#aaaaaa', cursor: '#000000', cursorAccent: '#aaaaaa',
    // A selection black on bright cyan, whatever it covers. The terminal
    // writes these colours into a style attribute of each selected cell,
    // which the page's policy allows by the hashes of exactly these values
    // (index.html): change them together.
    selectionBackground: '#55ffff', selectionInactiveBackground: '#55ffff', selectionForeground: '#000000',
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

// The smallest font the terminal gets on a touch screen: all 80 columns
// still fit a phone held upright, and a pinch zooms in.
const smallestFont = 5;

// The terminal's name for its input, in the page's language.
const terminalStrings = { promptLabel: 'Masukan terminal' };

// Ctrl+C as the terminal sends it: the programs end at once on it.
const interruptKey = 3;

/*** Page elements ***/

const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const reportArea = document.getElementById('report');
const terminalPlace = document.getElementById('terminal');
const lessonLog = document.getElementById('lesson');
const keepButtons = ['print', 'copy-all', 'save'].map((id) => document.getElementById(id));
const keptStatus = document.getElementById('kept');
const printout = document.getElementById('printout');
const programLinks = [...document.querySelectorAll('a.program')];
// Each program's script, as the build named it: `data-script` of its link.
const programs = new Map(programLinks.map((link) => {
  const name = link.getAttribute('href').slice(1);
  return [name, link.dataset.script ?? `${name}.js`];
}));

function showStatus(text, outcome) {
  statusLine.textContent = text;
  if (outcome === undefined) delete statusLine.dataset.outcome;
  else statusLine.dataset.outcome = outcome;
}

/*** What a screen reader hears ***/

// The log beside the terminal (index.html's #lesson: role=log, polite, there
// and empty before a run fills it) tells the run in sentences, made from the
// program's own rows as the terminal has them, once the program has gone
// past them: the page says again what a row says, in words a screen reader
// reads well (numbers as lists, no box-drawing characters or table borders),
// and never works out a verdict or an order of its own. A row it does not
// know is read as the sentence it is. Prompts are said as the program waits
// at them, answers at their Enter. The terminal's own screen-reader mode is
// off (see the settings).

// The rows of the programs' dialogue and trace that the page rephrases.
const rows = {
  blankOrDrawing: /^[\s\u2500-\u257fX]*$/,
  border: /^\s*\+(-+\+)*\s*$/,
  indexes: /^\s*indeks =[\s\d-]*$/,
  values: /^\s*(\w+) = \|([\s\d|-]*)$/,
  loop: /^\s*(?:::\s*)?Perulangan : "([^"]+)" ==> Untuk setiap (\w+) = (-?\d+) sampai \w+ = (-?\d+)$/,
  pass: /^\s*== Perulangan ke i = (-?\d+)$/,
  passEnd: /^\s*== Akhir Perulangan ke i = (-?\d+)$/,
  step: /^\s*== Perulangan ke k = (-?\d+)$/,
  stepEnd: /^\s*== Akhir Perulangan ke k = -?\d+$/,
  // "D[k] < D[k-1] ? ==> D[3] < D[2] ? ==> 15 < 7 ?": the two places, their
  // values and the operator of the direction between them.
  comparison: /^\s*:: Periksa : D\[k\] [<>] D\[k-1\] \? ==> D\[(-?\d+)\] [<>] D\[(-?\d+)\] \? ==> (-?\d+) ([<>]) (-?\d+) \?$/,
  verdict: /^\s*==> (TRUE|FALSE)\s*: \{ (Tukar|Tetap) \}(?: D\[(-?\d+)\] <==> D\[(-?\d+)\])?$/,
  // bubblequiz's judgement of a guess, under the verdict: "Salah. 15 < 7
  // tidak benar, jadi D[3] dan D[2] tetap."
  judgement: /^\s*(?:Benar|Salah)\. /,
};

function say(text) {
  const entry = document.createElement('p');
  entry.textContent = text;
  lessonLog.append(entry);
}

// A row as a sentence: no box-drawing characters, rules or arrows, no blank
// before a colon; null if nothing is left to read.
function asSentence(text) {
  const sentence = text
    .replace(/[\u2500-\u257f]/g, ' ')
    .replace(/<?==>/g, ':')
    .replace(/^\s*(==|::)\s/, '')
    .replace(/[=+\-_*~|]{3,}/g, ' ')
    .replace(/\s+/g, ' ')
    .replace(/ ([:;,.?!])/g, '$1')
    .trim();
  return /[\p{L}\p{N}]/u.test(sentence) ? sentence : null;
}

// A fresh lesson for a run; it reads once the terminal has been reset for it.
function newLesson() {
  return { reading: false, next: null, answer: null, pass: null, step: null, pending: [] };
}

// The sentences of one step wait until it is whole, to be said as one; a
// prompt or another sentence comes first says them as they are.
function sayPending(lesson) {
  if (lesson.pending.length === 0) return;
  say(lesson.pending.join(' ').replace(/;$/, '.'));
  lesson.pending = [];
}

function sayRow(lesson, text) {
  sayPending(lesson);
  say(text);
}

function readRow(lesson, text) {
  let m;
  if (rows.blankOrDrawing.test(text) || rows.border.test(text) || rows.indexes.test(text)) return;
  if (rows.step.test(text)) {
    sayPending(lesson);
    lesson.step = { tables: 0, comparison: null };
  } else if ((m = rows.comparison.exec(text))) {
    const [, at, before, value, op, other] = m;
    lesson.step ??= { tables: 0, comparison: null };
    lesson.step.comparison = { op, value, other };
    const where = lesson.pass === null ? 'Langkah' : `Perulangan ke i = ${lesson.pass}, langkah`;
    sayPending(lesson);
    lesson.pending.push(`${where} k = ${at}: D[${at}] = ${value} dibandingkan dengan D[${before}] = ${other};`);
  } else if ((m = rows.verdict.exec(text))) {
    const [, truth, action, one, other] = m;
    const compared = lesson.step?.comparison;
    const claim = truth === 'TRUE' ? 'benar' : 'salah';
    const deed = action === 'Tetap' ? 'tetap' : one ? `tukar D[${one}] dengan D[${other}]` : 'tukar';
    const said = compared ? `${compared.value} ${compared.op} ${compared.other} ${claim}, ${deed}.` : `${claim}, ${deed}.`;
    lesson.pending.push(said);
    if (lesson.step) lesson.step.verdict = said;
  } else if (lesson.step?.verdict && rows.judgement.test(text)) {
    // The judgement says the verdict again with its reason: said in the
    // verdict's place, not after it ("... salah, tetap. Benar. ..." would
    // say it twice, and "salah" and "Benar" of two things at once).
    if (lesson.pending.at(-1) === lesson.step.verdict) lesson.pending.pop();
    lesson.pending.push(asSentence(text));
  } else if ((m = rows.values.exec(text))) {
    const values = m[2].split('|').map((cell) => cell.trim()).filter((cell) => cell !== '');
    const list = values.length > 0 ? values.join(', ') : 'tanpa data';
    if (!lesson.step) {
      sayRow(lesson, `${m[1]} = ${list}.`);
    } else if (++lesson.step.tables > 1) {
      // The table after the step; the one before it is the comparison's.
      lesson.pending.push(`${m[1]} sekarang: ${list}.`);
      sayPending(lesson);
    }
  } else if (rows.stepEnd.test(text)) {
    sayPending(lesson);
    lesson.step = null;
  } else if ((m = rows.pass.exec(text))) {
    lesson.pass = m[1];
    sayRow(lesson, `Perulangan ke i = ${m[1]}.`);
  } else if ((m = rows.passEnd.exec(text))) {
    lesson.pass = null;
    sayRow(lesson, `Akhir perulangan ke i = ${m[1]}.`);
  } else if ((m = rows.loop.exec(text))) {
    sayRow(lesson, `Perulangan "${m[1]}": untuk setiap ${m[2]} = ${m[3]} sampai ${m[2]} = ${m[4]}.`);
  } else {
    const sentence = asSentence(text);
    if (sentence) sayRow(lesson, sentence);
  }
}

// The rows the program has gone past (those above the cursor) from where the
// reading stopped; the rows of an answer being typed wait for its Enter. A
// marker keeps the place however many rows the scrollback drops.
function readRows(lesson) {
  const buffer = term.buffer.active;
  const cursorRow = buffer.baseY + buffer.cursorY;
  let row = lesson.next && !lesson.next.isDisposed ? lesson.next.line : 0;
  if (lesson.answer) {
    let end = row;
    while (buffer.getLine(end + 1)?.isWrapped) end += 1;
    if (cursorRow <= end) return;
    let answer = buffer.getLine(row).translateToString(true, lesson.answer.column);
    for (let y = row + 1; y <= end; ++y) answer += buffer.getLine(y).translateToString(true);
    answer = answer.trim();
    if (answer !== '') say(`Jawaban: ${answer}.`);
    lesson.answer = null;
    row = end + 1;
  }
  for (; row < cursorRow; ++row) readRow(lesson, buffer.getLine(row).translateToString(true));
  lesson.next?.dispose();
  lesson.next = term.registerMarker(0);
}

// The program waits for a key: unless an answer is under way, the cursor's
// row up to the cursor is a prompt.
function sayPrompt(lesson) {
  readRows(lesson);
  if (lesson.answer) return;
  sayPending(lesson);
  const buffer = term.buffer.active;
  const prompt = buffer.getLine(buffer.baseY + buffer.cursorY).translateToString(false, 0, buffer.cursorX);
  say(asSentence(prompt) ?? 'Menunggu masukan; akhiri dengan Enter.');
  lesson.answer = { column: buffer.cursorX };
}

// Once the terminal has all the run wrote: the rest of it, and how it ended.
function sayEnd(lesson, text) {
  if (lesson.reading) readRows(lesson);
  sayPending(lesson);
  say(text);
  lesson.reading = false;
  lesson.next?.dispose();
}


/*** Loading ***/

// A classic script of the site, added to the page; settles when it has run.
function addScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => {
      script.remove();
      reject(new Error(`${src} tidak dapat dimuat`));
    };
    document.head.append(script);
  });
}

// Each program's script is added once and its module compiled once: every
// run instantiates it afresh. A failed load is tried again on the next run.
const loaded = new Map();

function loadProgram(name) {
  if (!loaded.has(name)) {
    const script = programs.get(name);
    const program = addScript(script).then(async () => {
      const carried = globalThis.bubblePrograms?.[name];
      if (!carried) throw new Error(`${script} brought no program`);
      const bytes = fromBase64(carried.code);
      carried.code = null;
      // Walked only if a report needs it.
      let starts = null;
      return { create: carried.create, module: await WebAssembly.compile(bytes),
               functionStart: (index) => (starts ??= functionStarts(bytes))(index) };
    });
    program.catch(() => loaded.delete(name));
    loaded.set(name, program);
  }
  return loaded.get(name);
}

// The engine's own decoder where it has one: the module is some 120,000
// characters of base64, a visible pause for a phone to decode by hand.
function fromBase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Where each function of a module starts in its file, by the function's
// index (imported functions first, which have no code): some engines
// (JavaScriptCore) name a stack frame's function, "wasm-function[N]", but
// not its byte, and a report then gives the function's start.
function functionStarts(bytes) {
  let at = 8;  // past the magic number and the version
  const leb = () => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = bytes[at++];
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80 || at >= bytes.length) return value;
    }
  };
  const skipName = () => { const length = leb(); at += length; };
  const skipLimits = () => { const flags = bytes[at++]; leb(); if (flags & 1) leb(); };
  let imported = 0;
  const starts = [];
  while (at < bytes.length) {
    const id = bytes[at++];
    const size = leb();
    const end = at + size;
    if (id === 2) {  // imports
      for (let count = leb(); count > 0; --count) {
        skipName();
        skipName();
        const kind = bytes[at++];
        if (kind === 0) { leb(); imported += 1; }  // a function, by its type
        else if (kind === 1) { at += 1; skipLimits(); }  // a table
        else if (kind === 2) skipLimits();  // a memory
        else if (kind === 3) at += 2;  // a global: its type, mutable or not
        else { at += 1; leb(); }  // a tag
      }
    } else if (id === 10) {  // code: each body after its size
      for (let count = leb(); count > 0; --count) {
        const length = leb();
        starts.push(at);
        at += length;
      }
    }
    at = end;
  }
  return (index) => starts[index - imported] ?? 0;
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

// A deep link's program loads while the terminal's code comes in.
const linked = chosenByHash();
if (linked) loadProgram(linked.name).catch(() => {});

/*** A new build on the server ***/

// The build this page belongs to (site_files.mjs writes it into index.html);
// none in the sources as they are.
const pageVersion = document.querySelector('meta[name="bubble-version"]')?.content || null;
// The build the server has, once it is known to be another.
let newerVersion = null;

// Asks the server which build it has, past every cache: a browser may show a
// page it kept without asking (a server that sends no cache rules, such as
// python3 -m http.server, leaves it days to guess). Nothing to ask from disk,
// and no answer when there is no network. True when it is another build.
async function newerBuildServed() {
  if (!pageVersion || !location.protocol.startsWith('http')) return false;
  try {
    const served = (await (await fetch('version.json', { cache: 'no-store' })).json()).version;
    if (served && served !== pageVersion) newerVersion = served;
  } catch {
    // No network, or no such file: the page goes on as it is.
  }
  return newerVersion !== null;
}

// Not while a learner is answering: then at the next run.
async function checkVersion() {
  if (await newerBuildServed() && !current?.typed) loadNewerBuild();
}

// The page anew, once a visit for each build: its own address fetched past
// the browser's cache, which a reload then finds; a cache that still gives
// the old page gets a new address (the build's) instead. Every file the new
// page names is the new build's. False when both have been tried.
function loadNewerBuild() {
  const tried = sessionValue('bubble-new-build');
  if (tried === `${newerVersion} address`) return false;
  const address = location.href.replace(/#.*/, '');
  if (tried === newerVersion) {
    sessionValue('bubble-new-build', `${newerVersion} address`);
    const fresh = new URL(address);
    fresh.searchParams.set('build', newerVersion);
    location.replace(`${fresh.href}${location.hash}`);
    return true;
  }
  sessionValue('bubble-new-build', newerVersion);
  fetch(address, { cache: 'reload' }).catch(() => {}).finally(() => location.reload());
  return true;
}

// The session's note, read or written; none where storage is refused.
function sessionValue(key, value) {
  try {
    if (value === undefined) return sessionStorage.getItem(key);
    sessionStorage.setItem(key, value);
  } catch {
    // The page reloads at most once a build without it.
  }
  return null;
}

checkVersion();

/*** Offline and on a home screen ***/

// Served over HTTPS or from localhost (the secure contexts that may have a
// service worker), the site is kept for use with no network (a service
// worker) and can be installed to a home screen (the manifest, the icon for
// Apple's home screen). Opened from disk, neither: a file:// page can have no
// service worker and could not even fetch the manifest. The worker starts
// keeping the site once the page and a linked program have loaded, so that
// it never competes with them for the network.
if (location.protocol === 'http:' || location.protocol === 'https:') {
  for (const [rel, href] of [['manifest', 'manifest.webmanifest'], ['apple-touch-icon', 'icon-180.png']]) {
    const link = document.createElement('link');
    Object.assign(link, { rel, href });
    document.head.append(link);
  }
  window.addEventListener('load', () => {
    const first = linked ? loaded.get(linked.name) : undefined;
    Promise.resolve(first).catch(() => {}).finally(() => {
      // Where the browser offers none (an address that is not secure), the
      // page works as before.
      navigator.serviceWorker?.register('service_worker.js').catch(() => {});
    });
  }, { once: true });
  // A worker of a new build has taken the page over: is the page the new
  // build's?
  navigator.serviceWorker?.addEventListener('controllerchange', checkVersion);
}

/*** The terminal ***/

let term = null;

// Settles once the terminal's code has run (it is the deferred script after
// this one, so it has by DOMContentLoaded) and the terminal is on the page:
// made in a task of its own, not in the one that ran the terminal's code, so
// that the page can paint and answer between the two.
const terminalReady = new Promise((resolve, reject) => {
  document.addEventListener('DOMContentLoaded', () => setTimeout(() => {
    try {
      if (typeof globalThis.Terminal !== 'function') throw new Error('xterm.js tidak dapat dimuat');
      resolve(openTerminal());
    } catch (error) {
      reject(error);
    }
  }), { once: true });
});
terminalReady.then(() => {
  if (!current) showStatus('Pilih program untuk memulai.');
}, (error) => {
  console.error(error);
  if (current) return;
  showStatus('Terminal tidak dapat dimuat. Muat ulang halaman.', 'page-load-failed');
  say(statusLine.textContent);
});

function openTerminal() {
  Object.assign(globalThis.Terminal.strings, terminalStrings);
  term = new globalThis.Terminal({ ...terminalOptions, fontSize: fittedFont() });
  term.open(terminalPlace);
  term.textarea.setAttribute('aria-describedby', 'keys');
  term.attachCustomKeyEventHandler(pageKeys);
  term.onData(feedRun);
  term.onWriteParsed(() => {
    if (current?.lesson.reading && !current.ended) readRows(current.lesson);
  });
  takeLineBreaksWithoutKeys(term.textarea);
  scrollByTouch(terminalPlace);
  fitFont();
  // In the next frame: the fit resizes the terminal inside what is observed.
  let fitting = 0;
  const fitSoon = () => { fitting ||= requestAnimationFrame(() => { fitting = 0; fitFont(); }); };
  new ResizeObserver(fitSoon).observe(placeOfTerminal());
  window.visualViewport?.addEventListener('resize', fitSoon);
  touchScreen.addEventListener('change', fitSoon);
  // For the test driver and the benchmark, which read the screen as the
  // terminal holds it.
  globalThis.bubbleTerminal = term;
  return term;
}

// Until the terminal is in, its place holds the keyboard for the run being
// loaded, and the keys go to the run as the terminal would send them. Tab
// is left to the browser, so the page's controls stay in reach.
const keysBeforeTerminal = {
  Enter: '\r', Backspace: '\x7f', Escape: '\x1b',
  ArrowLeft: '\x1b[D', ArrowRight: '\x1b[C', Home: '\x1b[H', End: '\x1b[F',
};
terminalPlace.tabIndex = -1;
terminalPlace.addEventListener('keydown', (event) => {
  if (term || !running() || event.ctrlKey || event.altKey || event.metaKey) return;
  const data = event.key.length === 1 ? event.key : keysBeforeTerminal[event.key];
  if (data === undefined) return;
  event.preventDefault();
  feedRun(data);
});

function running() {
  return current !== null && !current.ended;
}

// Keys the page takes before the terminal does. Returning false leaves the
// key to the browser, which then copies or moves the focus.
//   Ctrl+C over a selection, and Ctrl+Shift+C always: copy; Ctrl+C alone
//   stays the program's interrupt.
//   Ctrl+V (Cmd+V on a Mac), as in every text field, and Ctrl+Shift+V and
//   Shift+Insert: the browser pastes, and the terminal sends the pasted text
//   as typed; Ctrl+V never types its control character.
//   Shift+Tab, and Tab when no program runs: the page's controls; during a
//   run Tab is a blank in an answer.
function pageKeys(event) {
  const plainCtrl = event.ctrlKey && !event.altKey && !event.metaKey;
  const plainMeta = event.metaKey && !event.altKey && !event.ctrlKey;
  if (plainCtrl && event.keyCode === 67 && (event.shiftKey || term.hasSelection())) {
    if (event.type === 'keydown') copySelection(event);
    return false;
  }
  if ((plainCtrl || plainMeta) && event.keyCode === 86) return false;
  // WebKitGTK names Shift+Tab's key "Unidentified"; its code is Tab's.
  const tab = event.key === 'Tab' || event.keyCode === 9;
  if (tab && !event.ctrlKey && !event.altKey && !event.metaKey) return !(event.shiftKey || !running());
  return true;
}

// The copy command sends a copy event to the terminal, whose own handler
// puts the selection in; it works on a page served over plain HTTP too,
// where the asynchronous clipboard is missing.
function copySelection(event) {
  event.preventDefault();
  if (!term.hasSelection()) return;
  if (!document.execCommand('copy')) navigator.clipboard?.writeText(term.getSelection()).catch(() => {});
}

// Text that arrives with no key pressed (voice typing, handwriting, some
// on-screen keyboards) comes only as an input event: the terminal sends its
// text, but not a line break (some keyboards' Enter), which is taken here.
// While a key is down its input event is that key's, which the terminal has
// already sent.
function takeLineBreaksWithoutKeys(textarea) {
  let keyDown = false;
  textarea.addEventListener('keydown', (event) => {
    keyDown = !(event.isComposing || event.keyCode === 229 || event.key === 'Unidentified' || event.key === 'Process');
  }, true);
  textarea.addEventListener('keyup', () => { keyDown = false; }, true);
  textarea.addEventListener('input', (event) => {
    if (keyDown || event.isComposing) return;
    if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') term.input('\r');
  });
}

// A swipe scrolls the terminal's scrollback, row by row, and never the page
// (page.css keeps the browser's own panning off the terminal, so no pull to
// refresh either).
function scrollByTouch(place) {
  let lastY = null;
  let carried = 0;
  place.addEventListener('touchstart', (event) => {
    lastY = event.touches.length === 1 ? event.touches[0].clientY : null;
    carried = 0;
  }, { passive: true });
  place.addEventListener('touchmove', (event) => {
    if (lastY === null || event.touches.length !== 1) return;
    event.preventDefault();
    const y = event.touches[0].clientY;
    carried += y - lastY;
    lastY = y;
    const rowHeight = term.element.querySelector('.xterm-screen').offsetHeight / term.rows;
    const rows = Math.trunc(carried / rowHeight);
    if (rows !== 0) {
      term.scrollLines(-rows);
      carried -= rows * rowHeight;
    }
  }, { passive: false });
  place.addEventListener('touchend', () => { lastY = null; });
  place.addEventListener('touchcancel', () => { lastY = null; });
}

// The terminal's size in CSS pixels at a font size, as the terminal itself
// works it out: a cell is the width of a "W" and the font's full height in
// whole device pixels, measured on a canvas; the screen is the cells, rounded
// to CSS pixels. No layout is involved, so trying a size costs next to nothing.
const measuring = typeof OffscreenCanvas === 'function'
  ? new OffscreenCanvas(1, 1).getContext('2d') : document.createElement('canvas').getContext('2d');

function screenAt(size) {
  const dpr = window.devicePixelRatio || 1;
  measuring.font = `${size}px ${terminalOptions.fontFamily}`;
  const w = measuring.measureText('W');
  const cellHeight = Math.ceil((w.fontBoundingBoxAscent + w.fontBoundingBoxDescent) * dpr);
  // An older engine without the font's box measures no height: the width
  // alone is fitted then.
  const height = Number.isFinite(cellHeight) ? Math.round((cellHeight * terminalOptions.rows) / dpr) : 0;
  return { width: Math.round(w.width * dpr * terminalOptions.cols / dpr), height };
}

// A touch screen (a phone, a tablet) rather than a mouse: there the terminal
// is fitted to the screen, and a pinch zooms.
const touchScreen = matchMedia('(pointer: coarse)');

// The place page.css reserves for the terminal before it is drawn.
function placeOfTerminal() {
  return terminalPlace.closest('.terminal-place');
}

// The room for the terminal's screen in its place. With a mouse, the height
// the place keeps for the settings' font, and no limit across: the place
// scrolls sideways in a narrow window, so that zooming the page enlarges
// the text. On a touch screen, the place's width and height, and at most
// the visible screen (with an on-screen keyboard open, what it leaves; a
// pinch zoom left out, so that zooming in never shrinks the text). What the
// frame and the terminal's padding take comes off.
function roomForScreen() {
  const place = placeOfTerminal();
  const frameStyle = getComputedStyle(terminalPlace.parentElement);
  const placeStyle = getComputedStyle(terminalPlace);
  const sum = (style, ...names) => names.reduce((total, name) => total + parseFloat(style[name]), 0);
  const aroundX = sum(frameStyle, 'borderLeftWidth', 'borderRightWidth') + sum(placeStyle, 'paddingLeft', 'paddingRight');
  const aroundY = sum(frameStyle, 'borderTopWidth', 'borderBottomWidth') + sum(placeStyle, 'paddingTop', 'paddingBottom');
  if (!touchScreen.matches) {
    return { width: Infinity, height: parseFloat(getComputedStyle(place).minHeight) - aroundY };
  }
  const viewport = window.visualViewport;
  const visible = viewport ? viewport.height * viewport.scale : window.innerHeight;
  return { width: place.clientWidth - aroundX, height: Math.min(place.clientHeight, visible) - aroundY };
}

// The largest font, at most the one of the settings, that shows all 80
// columns across the room and all 25 rows in its height. Cells grow
// in proportion to the font but for the rounding to pixels: one measurement
// at the largest size gives the size, which is then checked, and taken a
// quarter pixel smaller while the rounding makes it too large (at most a
// step or two). Worked out before the terminal exists, so that it is made
// at its size; then each time its room changes.
function fittedFont() {
  const room = roomForScreen();
  const largest = screenAt(terminalOptions.fontSize);
  const scale = Math.min(1, room.width / largest.width, room.height / largest.height);
  let size = Math.max(smallestFont, Math.floor(terminalOptions.fontSize * scale * 4) / 4);
  for (let at = screenAt(size); size > smallestFont && (at.width > room.width || at.height > room.height);
       at = screenAt(size)) {
    size -= 0.25;
  }
  return size;
}

function fitFont() {
  const size = fittedFont();
  if (size !== term.options.fontSize) term.options.fontSize = size;
  keepAnswerInView();
}

// While a program waits for a key typed in the terminal, the line being
// answered shows: the whole terminal, where it fits the visible screen, is
// brought into it (a phone held sideways has room for the terminal alone);
// else, on a page zoomed in, the cursor's cell.
function keepAnswerInView() {
  if (!running() || document.activeElement !== term.textarea) return;
  const viewport = window.visualViewport;
  // Zoomed in by a pinch, the learner has put the view where it is.
  if (viewport && viewport.scale > 1.01) return;
  const frame = terminalPlace.parentElement;
  const box = frame.getBoundingClientRect();
  const top = viewport ? viewport.offsetTop : 0;
  const bottom = top + (viewport ? viewport.height : window.innerHeight);
  const place = placeOfTerminal();
  const shown = place.getBoundingClientRect();
  if (box.height <= bottom - top && box.width <= shown.width + 0.5) {
    if (box.top < top - 0.5 || box.bottom > bottom + 0.5) frame.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    return;
  }
  const screen = term.element.querySelector('.xterm-screen').getBoundingClientRect();
  const cell = { width: screen.width / term.cols, height: screen.height / term.rows };
  const buffer = term.buffer.active;
  const left = screen.left + buffer.cursorX * cell.width;
  const rowTop = screen.top + buffer.cursorY * cell.height;
  if (left < shown.left || left + cell.width > shown.right) place.scrollLeft += left - (shown.left + shown.right) / 2;
  if (rowTop < top) window.scrollBy(0, rowTop - top);
  else if (rowTop + cell.height > bottom) window.scrollBy(0, rowTop + cell.height - bottom);
}

/*** Keeping the lesson: print, copy, save ***/

// The whole run as the terminal holds it, scrollback included, for paper and
// for text: its rows to the last that is not blank, each a list of pieces.
// The compared cells (reverse video) are `marked`, with brackets where their
// outer blanks were, so that the columns and the marks under them stay in
// place without colours.
function keptRows() {
  const buffer = term.buffer.active;
  const cell = buffer.getNullCell();
  const kept = [];
  let last = -1;
  for (let y = 0; y < buffer.length; ++y) {
    const line = buffer.getLine(y);
    const pieces = [];
    for (let x = 0; x < term.cols; ++x) {
      line.getCell(x, cell);
      // The second half of a wide character has nothing of its own.
      if (cell.getWidth() === 0) continue;
      const marked = cell.isInverse() !== 0;
      const chars = cell.getChars() || ' ';
      if (pieces.at(-1)?.marked === marked) pieces.at(-1).text += chars;
      else pieces.push({ text: chars, marked });
    }
    for (const piece of pieces) {
      if (piece.marked) piece.text = `[${piece.text.replace(/^ /, '').replace(/ $/, '')}]`;
    }
    while (pieces.length > 0 && !pieces.at(-1).marked && pieces.at(-1).text.trimEnd() === '') pieces.pop();
    if (pieces.length > 0 && !pieces.at(-1).marked) pieces.at(-1).text = pieces.at(-1).text.trimEnd();
    if (pieces.length > 0) last = y;
    kept.push(pieces);
  }
  return kept.slice(0, last + 1);
}

function keptText() {
  return keptRows().map((pieces) => pieces.map((piece) => piece.text).join('')).join('\n') + '\n';
}

// For paper (page.css prints it alone): how the run stands, then every row,
// the compared cells bold.
function writePrintout() {
  if (!term) return;
  const heading = document.createElement('p');
  heading.textContent = statusLine.textContent;
  const text = document.createDocumentFragment();
  for (const pieces of keptRows()) {
    for (const piece of pieces) {
      if (!piece.marked) {
        text.append(piece.text);
        continue;
      }
      const strong = document.createElement('strong');
      strong.textContent = piece.text;
      text.append(strong);
    }
    text.append('\n');
  }
  printout.replaceChildren(heading, text);
}

function showKept(text) {
  keptStatus.textContent = text;
}

// Through the copy command, which works served over plain HTTP and from
// disk, where the asynchronous clipboard may be missing; that otherwise.
function copyAll() {
  const text = keptText();
  const rowCount = text.split('\n').length - 1;
  let put = false;
  const fill = (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
    put = true;
  };
  document.addEventListener('copy', fill);
  const copied = document.execCommand('copy') && put;
  document.removeEventListener('copy', fill);
  if (copied) {
    showKept(`${rowCount} baris disalin.`);
    return;
  }
  (navigator.clipboard?.writeText(text) ?? Promise.reject(new Error('no clipboard')))
    .then(() => showKept(`${rowCount} baris disalin.`), () => showKept('Tidak dapat menyalin.'));
}

// A UTF-8 text file named for the program, with the mark of UTF-8 in front
// and Windows' line ends, so that every editor of a school's computers opens
// it right.
function saveAll() {
  const name = `${current?.name ?? 'bubble'}.txt`;
  const file = new Blob(['\ufeff', keptText().replaceAll('\n', '\r\n')], { type: 'text/plain;charset=utf-8' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(file);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has its copy once the click has been handled.
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
  showKept(`Disimpan sebagai ${name}.`);
}

// Written before the browser is asked to print, and for Ctrl+P or the
// browser's menu as printing begins; gone again after.
const [printButton, copyButton, saveButton] = keepButtons;
printButton.addEventListener('click', () => {
  writePrintout();
  window.print();
});
copyButton.addEventListener('click', copyAll);
saveButton.addEventListener('click', saveAll);
window.addEventListener('beforeprint', () => {
  if (!printout.hasChildNodes()) writePrintout();
});
window.addEventListener('afterprint', () => printout.replaceChildren());

/*** Runs ***/

// The run the keyboard feeds; null before the first.
let current = null;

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

// The bytes typed or pasted and not yet read: chunks as they came, read
// through an index, so that neither a long paste nor reading it byte by
// byte costs more than its length. Each chunk is one key's bytes (or one
// paste): `keyEnded` says whether the last byte taken was its chunk's last.
class ByteQueue {
  #chunks = [];
  #first = 0;   // the chunk being read
  #offset = 0;  // the next byte in it
  length = 0;
  keyEnded = true;

  push(bytes) {
    if (bytes.length === 0) return;
    this.#chunks.push(bytes);
    this.length += bytes.length;
  }

  take(max) {
    const out = new Uint8Array(Math.max(0, Math.min(max, this.length)));
    let filled = 0;
    while (filled < out.length) {
      const chunk = this.#chunks[this.#first];
      const part = chunk.subarray(this.#offset, this.#offset + out.length - filled);
      out.set(part, filled);
      filled += part.length;
      this.#offset += part.length;
      if (this.#offset === chunk.length) {
        this.#chunks[this.#first++] = undefined;
        this.#offset = 0;
      }
    }
    this.length -= out.length;
    if (out.length > 0) this.keyEnded = this.#offset === 0;
    // The chunks read are dropped once they are half the list.
    if (this.#first > 0 && this.#first * 2 >= this.#chunks.length) {
      this.#chunks = this.#chunks.slice(this.#first);
      this.#first = 0;
    }
    return out;
  }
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
    // Sleeps until a key comes or ms (when >= 0) pass; never polls. A wait
    // with no time limit is the line editor's: once the terminal has what
    // came before it, the line being answered is brought into view, and the
    // log may have a prompt to say.
    waitKey(ms) {
      if (run.keys.length > 0) return Promise.resolve(true);
      if (ms < 0) {
        term.write('', () => {
          if (run.ended) return;
          keepAnswerInView();
          if (run.lesson.reading) sayPrompt(run.lesson);
        });
      }
      return new Promise((resolve) => {
        const timer = ms >= 0 ? setTimeout(() => { run.waiter = null; resolve(false); }, ms) : 0;
        run.waiter = { timer, wake: () => { stopWaiting(run); resolve(true); } };
      });
    },
    takeKeys(max) {
      return run.keys.take(max);
    },
    // Whether the last key byte taken ended its key: the page hands each
    // key over whole, so a key's sequence never goes on past it.
    keyEnded() {
      return run.keys.keyEnded;
    },
  };
}

function feedRun(data) {
  const run = current;
  if (!run || run.ended) return;
  run.typed = true;
  run.keys.push(encoder.encode(data));
  if (run.keys.length > 0) run.waiter?.wake();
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
// WebAssembly frame, as the engine's stack trace gives it; from an engine
// that gives only the function, the function's start.
function trapLocation(error, functionStart) {
  const frame = /wasm-function\[(\d+)\](?::0x([0-9a-f]+))?/.exec(error.stack ?? '');
  if (!frame) return 0;
  return frame[2] !== undefined ? parseInt(frame[2], 16) : functionStart(Number(frame[1]));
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

async function runMain(run, module, functionStart) {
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
    return endAfterTrap(run, module, stackBase, number, trapLocation(error, functionStart));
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
  // After the last of what the run wrote has reached the terminal.
  if (term) term.write('', () => sayEnd(run.lesson, text));
  else sayEnd(run.lesson, text);
}

// A run left for another one. A program asleep in its wait for a key gets
// Ctrl+C and ends itself, as it would on the key: nothing of it stays
// waiting, and its instance can go.
function abandon(run) {
  if (run.ended) return;
  run.keys.push(Uint8Array.of(interruptKey));
  run.waiter?.wake();
  finish(run, { kind: 'interrupted' });
}

async function start(name, args) {
  // A page of an older build than the server's loads itself anew first, the
  // program chosen kept in its address.
  if (newerVersion && loadNewerBuild()) return;
  if (current) abandon(current);
  const run = { name, args, keys: new ByteQueue(), waiter: null, ended: false, wrote: false, reported: false,
                typed: false, lesson: newLesson() };
  current = run;
  reportArea.value = '';
  againButton.hidden = true;
  showStatus(`Memuat ${name}…`, 'loading');
  // The keyboard to the terminal at once (to its place while its code is
  // still on the way): keys typed while the program loads are its first
  // answers, as keys typed ahead are on Linux.
  (term ?? terminalPlace).focus();

  let program;
  try {
    [, program] = await Promise.all([terminalReady, loadProgram(name)]);
  } catch (error) {
    // A page of an older build names files the server may have no more.
    if (await newerBuildServed() && loadNewerBuild()) return;
    console.error(error);
    finish(run, { kind: 'load-failed' });
    return;
  }
  if (run.ended) return;
  // A full reset, queued behind whatever the last run still has queued; the
  // log starts afresh then, and so does the reading of the run's rows.
  term.write('\x1bc', () => {
    lessonLog.replaceChildren();
    say(`${name} berjalan.`);
    run.lesson.reading = true;
  });
  for (const button of keepButtons) button.disabled = false;
  showKept('');
  term.focus();

  let module;
  try {
    module = await program.create({
      terminalHost: terminalHost(run),
      // For the program's own report of where it was called from.
      functionStart: program.functionStart,
      print: (line) => report(run, line),
      printErr: (line) => report(run, line),
      instantiateWasm(imports, receiveInstance) {
        WebAssembly.instantiate(program.module, imports).then(receiveInstance, (error) => {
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
    outcome = await runMain(run, module, program.functionStart);
  } catch (error) {
    console.error(error);
    outcome = { kind: 'unexpected' };
  }
  finish(run, outcome);
}

/*** Choosing a program ***/

function startFromHash() {
  const chosen = chosenByHash();
  if (chosen) start(chosen.name, chosen.args);
}

// The links set the address; choosing the program already in it starts it
// again.
for (const link of programLinks) {
  link.addEventListener('click', () => {
    if (location.hash === link.getAttribute('href')) startFromHash();
  });
}

againButton.addEventListener('click', () => {
  if (current) start(current.name, current.args);
});

window.addEventListener('hashchange', startFromHash);
startFromHash();
