// New builds and the offline copy, in one browser engine (BUBBLE_ENGINE),
// with a real browser profile kept across restarts where the engine's driver
// can keep one (Chromium, Firefox): over plain HTTP from a classroom server
// (python3 -m http.server, files dated a month back, no service worker on an
// address that is not secure) a returning visitor gets the new build on the
// next visit, never a page of one build with a program of another; served
// from the machine itself, the service worker keeps one whole build however
// short the visit that saw a new one, and the site runs with no network or
// one that never answers; and it is installable.
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { networkInterfaces, tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as driver from './driver.mjs';

const { engine, inPage } = driver;
const scratch = mkdtempSync(join(tmpdir(), 'bubble-builds-'));
after(() => rmSync(scratch, { recursive: true, force: true }));
// The engine's browser with a profile of its own, for the tests that need no
// profile kept.
const shared = {};
before(async () => { shared.browser = await driver.launch(engine); });
after(async () => { await shared.browser?.close(); });
// The engine's browser with a profile of its own, for the tests that need no
// profile kept.

// Two builds of the test site: the one the build made, and one after it with
// another heading and another bubblesort (a comment added), so that every
// file a page loads tells which build it is of.
const builds = {};
before(() => {
  builds.old = join(scratch, 'old');
  cpSync(driver.settings.site, builds.old, { recursive: true });
  const changes = join(scratch, 'changes');
  mkdirSync(changes);
  writeFileSync(join(changes, 'index.html'), readFileSync(driver.stagedFile('index.html'), 'utf8')
    .replace('<h1>Belajar Bubble Sort</h1>', '<h1>Belajar Bubble Sort 2</h1>'));
  writeFileSync(join(changes, 'bubblesort.js'), `${readFileSync(driver.stagedFile('bubblesort.js'), 'utf8')}// the next build\n`);
  builds.new = join(scratch, 'new');
  driver.assembleSite(builds.new, changes);
  for (const which of ['old', 'new']) {
    builds[`${which}Version`] = JSON.parse(readFileSync(join(builds[which], 'version.json'), 'utf8')).version;
    builds[`${which}Files`] = readdirSync(builds[which]);
  }
  assert.notEqual(builds.oldVersion, builds.newVersion);
});

// The folder the server serves, holding one build or the other, every file
// dated a month back, as a teacher's copy may be.
function holding(directory, which) {
  rmSync(directory, { recursive: true, force: true });
  cpSync(builds[which], directory, { recursive: true });
  const monthAgo = new Date(Date.now() - 30 * 24 * 3600 * 1000);
  for (const name of readdirSync(directory)) utimesSync(join(directory, name), monthAgo, monthAgo);
}

// The build of the page, and whether every script and style sheet it has
// (its own and the program's it loaded) are that build's files.
async function pageBuild(page) {
  const seen = await page.evaluate(() => ({
    version: document.querySelector('meta[name="bubble-version"]').content,
    heading: document.querySelector('h1').textContent,
    files: [...document.querySelectorAll('script[src], link[rel=stylesheet]')]
      .map((element) => new URL(element.src || element.href).pathname.slice(1)),
  }));
  const which = seen.version === builds.newVersion ? 'new' : seen.version === builds.oldVersion ? 'old' : 'neither';
  const strangers = seen.files.filter((file) => !builds[`${which}Files`]?.includes(file));
  assert.deepEqual(strangers, [], `a page of the ${which} build loaded files of another`);
  assert.equal(seen.heading, which === 'new' ? 'Belajar Bubble Sort 2' : 'Belajar Bubble Sort');
  return which;
}

// The worked example to its end on a page whose terminal is in, with no
// problem on the page but those `expected`.
async function runsWorkedExample(page, expected = () => false) {
  await page.until(inPage.terminalIn);
  const c = driver.caseNamed('worked_example');
  await driver.runCase(page, c);
  assert.deepEqual(await driver.lines(page), c.lines);
  await page.press('Enter');
  assert.deepEqual(await driver.waitForEnd(page), ['normal', 'bubblesort selesai.']);
  assert.deepEqual((await page.problems()).filter((problem) => !expected(problem)), []);
}

// The engine's browser on a profile kept between its launches; `visit` runs
// with a page of it, the browser closed afterwards, as a learner closes it.
function keptBrowser(options = {}) {
  const profile = mkdtempSync(join(scratch, `${engine}-profile-`));
  return async (visit) => {
    const browser = await driver.launch(engine, { ...options, profile });
    try {
      const page = await browser.newPage();
      return await visit(page, browser);
    } finally {
      await browser.close();
    }
  };
}

// An address of this machine that is not the loopback: a page served there
// is no secure context, so it has no service worker, as in a classroom.
const classroomHost = Object.values(networkInterfaces()).flat()
  .find((address) => address.family === 'IPv4' && !address.internal)?.address;

describe(`${engine}: a new build on a classroom server`, () => {
  const kept = driver.onlyIn(['chromium', 'firefox'], 'a profile kept across restarts: WebKit\'s automation keeps none');
  const reachable = classroomHost ? {} : { skip: 'no network address but the loopback' };

  test('the next visit gets the new build, page and program alike, and so does a reload', { ...kept, ...reachable }, async () => {
    const directory = join(scratch, 'classroom-next-visit');
    holding(directory, 'old');
    const server = await driver.serveSite(directory, { host: classroomHost });
    const address = `${server.url}index.html#bubblesort`;
    const visit = keptBrowser();
    try {
      await visit(async (page) => {
        await page.goto(address);
        await driver.waitForPrompt(page, ' Jumlah data : ');
        assert.equal(await pageBuild(page), 'old');
      });
      holding(directory, 'new');
      await visit(async (page) => {
        await page.goto(address);
        await page.until((version) => document.querySelector('meta[name="bubble-version"]')?.content === version,
                         builds.newVersion);
        await driver.waitForPrompt(page, ' Jumlah data : ');
        assert.equal(await pageBuild(page), 'new');
        await runsWorkedExample(page);
        await page.reload();
        await driver.waitForPrompt(page, ' Jumlah data : ');
        assert.equal(await pageBuild(page), 'new');
      });
    } finally {
      server.close();
    }
  });

  test('a program first chosen after the update comes with the new page, not under the old one', reachable, async () => {
    const directory = join(scratch, 'classroom-open-page');
    holding(directory, 'old');
    const server = await driver.serveSite(directory, { host: classroomHost });
    try {
      const page = await shared.browser.newPage();
      await page.goto(`${server.url}index.html`);
      await driver.waitForStatus(page, 'Pilih program untuk memulai.');
      assert.equal(await pageBuild(page), 'old');
      // The folder replaced while the page is open; then bubblesort chosen.
      holding(directory, 'new');
      await page.click('a[href="#bubblesort"]');
      await page.until((version) => document.querySelector('meta[name="bubble-version"]')?.content === version,
                       builds.newVersion);
      // The old page's ask for its program, which the server has no more,
      // is how it learnt of the new build.
      const oldScript = builds.oldFiles.find((file) => file.startsWith('bubblesort.'));
      await runsWorkedExample(page, (problem) => problem.includes(oldScript) || /404/.test(problem));
      assert.equal(await pageBuild(page), 'new');
      await page.close();
    } finally {
      server.close();
    }
  });
});


describe(`${engine}: the offline copy`, () => {
  const kept = driver.onlyIn(['chromium', 'firefox'], 'a profile kept across restarts: WebKit\'s automation keeps none');

  // The one copy the worker keeps: its build, and whether it is whole.
  // Waited for inside the page, where the caches answer in promises.
  async function keptBuild(page, which) {
    return page.until(async (version, files) => {
      const names = await caches.keys();
      if (!navigator.serviceWorker.controller || names.length !== 1 || !names[0].endsWith(` ${version}`)) return false;
      const keys = (await (await caches.open(names[0])).keys()).map((request) => new URL(request.url).pathname.slice(1));
      return files.every((file) => keys.includes(file));
    }, builds[`${which}Version`], builds[`${which}Files`].filter((file) => /\.(html|js|css|png|ico|webmanifest)$/.test(file) &&
                                                                   file !== 'service_worker.js'));
  }

  // A network that takes connections and never answers (an uplink gone, a
  // captive portal), on the port the site was served from; listening as
  // soon as the server before it has let the port go.
  async function silentNetwork(port) {
    const sockets = [];
    const server = createServer((socket) => sockets.push(socket));
    for (;;) {
      const error = await new Promise((resolve) => {
        server.once('error', resolve);
        server.listen(port, '127.0.0.1', () => resolve(null));
      });
      if (!error) break;
      if (error.code !== 'EADDRINUSE') throw error;
      await new Promise((resolve) => setImmediate(resolve));
    }
    return {
      close: () => new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(resolve);
      }),
    };
  }

  test('one whole build kept, however short the visit that saw the next: it runs with no network or one that never answers, and the next build replaces it',
       kept, async () => {
    const directory = join(scratch, 'served-here');
    holding(directory, 'old');
    let server = await driver.serveSite(directory);
    const { port } = server;
    const address = `${server.url}#bubblesort`;
    const visit = keptBrowser({ workers: true });
    try {
      await visit(async (page) => {
        await page.goto(address);
        await driver.waitForPrompt(page, ' Jumlah data : ');
        await keptBuild(page, 'old');
      });
      server.close();
      // No server at all, then one that never answers: the kept copy.
      await visit(async (page) => {
        await page.goto(address);
        assert.equal(await pageBuild(page), 'old');
        await runsWorkedExample(page);
        const silent = await silentNetwork(port);
        try {
          await page.reload();
          await runsWorkedExample(page);
        } finally {
          await silent.close();
        }
      });

      // The next build, seen for as long as the page takes to appear.
      holding(directory, 'new');
      server = await driver.serveSite(directory, { port });
      await visit(async (page) => {
        await page.goto(address);
      });
      server.close();
      // Offline: one build or the other, whole, never a mixture.
      await visit(async (page) => {
        await page.goto(address);
        const which = await pageBuild(page);
        await runsWorkedExample(page);
        await keptBuild(page, which);
      });

      // A whole visit: the next build is kept, and offline it is what runs.
      server = await driver.serveSite(directory, { port });
      await visit(async (page) => {
        await page.goto(address);
        await driver.waitForPrompt(page, ' Jumlah data : ');
        await keptBuild(page, 'new');
      });
      server.close();
      await visit(async (page) => {
        await page.goto(address);
        assert.equal(await pageBuild(page), 'new');
        await runsWorkedExample(page);
        assert.deepEqual(await page.problems(), []);
      });
    } finally {
      server.close();
    }
  });

  test('installable: the manifest in Indonesian with its icons, and no installability error',
       driver.onlyIn(['chromium'], 'the manifest as the browser reads it: the DevTools Protocol'), async () => {
    const server = await driver.serveSite();
    const browser = await driver.launch(engine, { workers: true });
    try {
      const page = await browser.newPage();
      await page.goto(server.url);
      await driver.waitForStatus(page, 'Pilih program untuk memulai.');
      await page.until(() => navigator.serviceWorker.controller !== null);
      const cdp = await page.native.createCDPSession();
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      const parsed = JSON.parse(manifest.data);
      assert.equal(parsed.name, 'Belajar Bubble Sort');
      assert.equal(parsed.lang, 'id');
      assert.deepEqual(parsed.icons.map((icon) => icon.sizes).sort(), ['192x192', '512x512']);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      assert.deepEqual(await page.problems(), []);
    } finally {
      await browser.close();
      server.close();
    }
  });
});
