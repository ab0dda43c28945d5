// The site kept for use with no network, one build at a time. A worker
// belongs to one build: it installs every file of it into a cache named for
// that build, all of them or none, and takes over at its activation, when
// the older builds' caches go; so the kept copy is always one whole build,
// however short the visit that saw a new one. The build fills in its version
// and the files to keep; the scripts and style sheets carry their content's
// hash in their names, so a file of the build is the same wherever it comes
// from.
//
// The page itself comes from the network when there is one, so that a new
// build is what the next visit shows (its worker then installs it), and from
// the kept copy when there is none or it does not answer in time. Every
// other file of the build comes from the kept copy; a file of another build
// from the network. version.json, which the page asks for past every cache,
// comes from the network, and with none says this worker's build.
'use strict';

const version = '@VERSION@';
const siteFiles = ['@FILES@'];
// One copy a site: caches belong to the whole origin, which may host more
// than one copy of the site in folders of their own.
const keptPrefix = `bubble-site ${self.registration.scope} `;
const keptSite = keptPrefix + version;
// How long the network may take to begin an answer for the page before the
// kept copy answers instead: a network that neither answers nor fails (an
// uplink gone, a captive portal) would otherwise hold the page for minutes.
const patience = 3000;

// Straight from the server (the browser's own cache may hold older files),
// and only a whole build: should the server change while this runs, the
// page it gave is another build's, and the worker is not installed.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    try {
      const cache = await caches.open(keptSite);
      await cache.addAll(siteFiles.map((file) => new Request(file, { cache: 'reload' })));
      const page = await (await cache.match('index.html')).text();
      if (!page.includes(`<meta name="bubble-version" content="${version}">`)) throw new Error('a page of another build');
    } catch (error) {
      await caches.delete(keptSite);
      throw error;
    }
    await self.skipWaiting();
  })());
});

// This build's copy replaces the older ones, and pages already open come
// under it (the page then asks whether it is of this build).
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(keptPrefix) && name !== keptSite) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

async function keptCopy(request) {
  const cache = await caches.open(keptSite);
  // The address of the page itself ("/", "/?...") is index.html.
  return await cache.match(request, { ignoreSearch: true }) ??
    (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
}

// The network's answer for the page, past the browser's own cache, when it
// comes in time; else the kept copy; else whatever the network does. A
// navigation's request can't be copied with other settings, its address
// can; an answer that followed a redirect is made anew, since a browser
// refuses one for a navigation.
async function page(request) {
  const network = fetch(new Request(request.url, { cache: 'no-cache' })).then(async (response) => {
    if (!response.redirected) return response;
    const { status, statusText, headers } = response;
    return new Response(await response.blob(), { status, statusText, headers });
  });
  let timer = 0;
  const late = new Promise((resolve) => { timer = setTimeout(resolve, patience, 'late'); });
  const first = await Promise.race([network.catch(() => 'failed'), late]);
  clearTimeout(timer);
  if (first instanceof Response) return first;
  return await keptCopy(request) ?? network;
}

async function file(request) {
  return await keptCopy(request) ?? fetch(request);
}

// Which build the server has: the network's answer, past every cache; with
// no network, this worker's own build, which is what the pages it answers
// are of.
async function served(request) {
  try {
    return await fetch(request);
  } catch {
    return new Response(JSON.stringify({ version }), { headers: { 'Content-Type': 'application/json' } });
  }
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  if (url.pathname.endsWith('/version.json')) event.respondWith(served(request));
  else event.respondWith(request.mode === 'navigate' ? page(request) : file(request));
});
