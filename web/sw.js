// The offline copy of the game. tools/web/package.py writes the version (a hash of every file below) and the
// file list in when it builds the page, so that each build is a new worker: the browser fetches it in the
// background, it fills a cache of its own version, and it takes over at the next launch, once no page of
// the old one is open (a running game never mixes the files of two versions). Taking over, it deletes the
// caches of older versions. The game's files come from the cache, everything else from the network.
'use strict';
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'twofold-town-' + VERSION;

self.addEventListener('install', (event) => {
  // Revalidated against the server (a 304 costs a few bytes), never an older copy of the HTTP cache.
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith('twofold-town-') && n !== CACHE).map((n) => caches.delete(n)))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== location.origin) return;
  const scope = new URL(self.registration.scope);
  const name = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  // The page itself under any query (?seed=3), and each of the game's files.
  const file = request.mode === 'navigate' && (name === '' || name === 'index.html') ? 'index.html' : name;
  if (file === null || !FILES.includes(file)) return;
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(file)).then((hit) => hit || fetch(request)));
});
