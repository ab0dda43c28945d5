// The site kept for use with no network: every file is fetched from the
// network when there is one, so that a new version of the site is what the
// next visit gets, and kept; with no network the kept copy answers. The build
// fills in the site's version (a hash of its files) and the files to keep at
// once, so that the first visit keeps the whole site, both programs included.
'use strict';

const version = '@VERSION@';
const siteFiles = ['@FILES@'];
// One copy a site: caches belong to the whole origin, which may host more
// than one copy of the site in folders of their own.
const keptPrefix = `bubble-site ${self.registration.scope} `;
const keptSite = keptPrefix + version;
// How long the network may take to begin an answer before the kept copy
// answers instead: a network that neither answers nor fails (an uplink
// gone, a captive portal) would otherwise hold the page for minutes.
const patience = 3000;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(keptSite);
    // Straight from the server: the browser's own cache may hold older files.
    await cache.addAll(siteFiles.map((file) => new Request(file, { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

// The new version's copy replaces the older ones, and pages already open
// come under it without a reload.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(keptPrefix) && name !== keptSite) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The network's answer, twice: for the page and for the copy. Past the
// browser's own cache, which may hold the older version; a navigation's
// request can't be copied with other settings, its address can. An answer
// that followed a redirect is made anew, since a browser refuses one for a
// navigation, and a copy of it would fail the same way offline.
async function fromNetwork(request) {
  const fresh = request.mode === 'navigate' ? new Request(request.url, { cache: 'no-cache' })
    : new Request(request, { cache: 'no-cache' });
  let response = await fetch(fresh);
  if (response.redirected) {
    const { status, statusText, headers } = response;
    response = new Response(await response.blob(), { status, statusText, headers });
  }
  return [response, response.clone()];
}

// The copy renewed from the network's answer; with no network, or no room
// left on the device, the copy stays as it was.
async function renew(request, network) {
  try {
    const [, forCopy] = await network;
    if (forCopy.ok) await (await caches.open(keptSite)).put(request, forCopy);
  } catch {
    // Nothing to renew it with.
  }
}

async function keptCopy(request) {
  const cache = await caches.open(keptSite);
  // The address of the page itself ("/", "/?...") is index.html.
  return await cache.match(request, { ignoreSearch: true }) ??
    (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
}

// The network's answer when it comes in time; else the kept copy, when
// there is one; else whatever the network does.
async function answer(request, network) {
  let timer = 0;
  const late = new Promise((resolve) => { timer = setTimeout(resolve, patience, 'late'); });
  const first = await Promise.race([network.then(([forPage]) => forPage, () => 'failed'), late]);
  clearTimeout(timer);
  if (first instanceof Response) return first;
  const kept = await keptCopy(request);
  if (kept) return kept;
  return network.then(([forPage]) => forPage);
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const network = fromNetwork(request);
  event.waitUntil(renew(request, network));
  event.respondWith(answer(request, network));
});
