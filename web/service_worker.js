// The site kept for use with no network: every file is fetched from the
// network when there is one, so that a new version of the site is what the
// next visit gets, and kept; with no network the kept copy answers. The build
// fills in the site's version (a hash of its files) and the files to keep at
// once, so that the first visit keeps the whole site, both programs included.
'use strict';

const version = '@VERSION@';
const siteFiles = ['@FILES@'];
const keptSite = `bubble-site-${version}`;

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
      if (name.startsWith('bubble-site-') && name !== keptSite) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

async function fromNetworkOrKept(request) {
  const cache = await caches.open(keptSite);
  try {
    // Past the browser's own cache, which may hold the older version; a
    // navigation's request can't be copied with other settings, its address
    // can.
    const fresh = request.mode === 'navigate' ? new Request(request.url, { cache: 'no-cache' })
      : new Request(request, { cache: 'no-cache' });
    const response = await fetch(fresh);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    // The address of the page itself ("/", "/?...") is index.html.
    const kept = await cache.match(request, { ignoreSearch: true }) ??
      (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fromNetworkOrKept(request));
});
