// The pupils' page offline: the network first, so a teacher's new sheets and
// a new program are seen at once; the cache (filled by practice.js on the
// first visit, kept fresh here) when the network fails or only a proxy's
// error page comes back.
// The cache's name and the pupils' pages' files: the service fills them in
// as it serves this script, from its one table of files (web/assets.h).
const CACHE = /* offline cache */ '';
const OFFLINE_FILES = /* offline files */[];

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

// Only the pupils' page and its files; the teacher's page goes by untouched.
function ours(url) {
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return false;
  const rest = url.pathname.slice(scope.pathname.length);
  // A class's pupil pages too (me, me-work): a tablet that loses the
  // connection mid-assignment opens them again from here.
  return rest === 'practice' || rest === 'practice.webmanifest' || rest === 'me' || rest === 'me-work' ||
      OFFLINE_FILES.includes(rest);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !ours(new URL(request.url))) return;
  event.respondWith((async () => {
    try {
      const response = await fetch(request);
      if (response.ok) {
        const copy = response.clone();
        event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
      } else if (response.status >= 500) {
        // A proxy's 502 or 504 while the service is down is not our page:
        // the kept copy serves the pupil better.
        const kept = await caches.match(request);
        if (kept) return kept;
      }
      return response;
    } catch (error) {
      const kept = await caches.match(request);
      if (kept) return kept;
      throw error;
    }
  })());
});
