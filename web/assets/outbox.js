// A class's results on their way to the server. Each finished problem is
// kept in this browser (localStorage) until the server has taken it, so a
// tablet without a connection keeps its results and sends them when the
// server can be reached again. The server keeps one result per pupil,
// assignment and problem, so sending one again after a lost answer stores
// nothing twice.

const OUTBOX_KEY = 'rikomin-outbox';
const RETRY_MS = 10000;

function read() {
  try {
    const list = JSON.parse(localStorage.getItem(OUTBOX_KEY) ?? '[]');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

function write(list) {
  localStorage.setItem(OUTBOX_KEY, JSON.stringify(list));
}

const listeners = new Set();
function changed() {
  const waiting = read().length;
  for (const listener of listeners) listener(waiting);
}

// Calls `listener(waiting)` with the number of results not yet sent, now
// and whenever it changes.
export function watchOutbox(listener) {
  listeners.add(listener);
  listener(read().length);
}

// `url`: where the page posts results (relative to the page, made absolute
// here so that any page can send it later); `fields`: the form's fields.
export function queueResult(url, fields) {
  const list = read();
  const key = `${fields.p}:${fields.a}:${fields.position}`;
  // A problem is sent once: the first time it is finished.
  if (!list.some((entry) => entry.key === key)) {
    list.push({ key, url: new URL(url, location.href).href, fields });
    write(list);
  }
  changed();
  flush();
}

let sending = false;
export async function flush() {
  if (sending) return;
  sending = true;
  try {
    for (const entry of read()) {
      let response;
      try {
        response = await fetch(entry.url, {
          method: 'POST',
          headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
          body: new URLSearchParams(entry.fields),
          credentials: 'omit',
        });
      } catch {
        break;  // no connection: the rest waits too
      }
      // Kept for a later try while the server is busy or away; a refusal
      // (the assignment closed, a link no longer valid) will not change.
      if (response.status === 429 || response.status >= 500) break;
      write(read().filter((kept) => kept.key !== entry.key));
      changed();
    }
  } finally {
    sending = false;
  }
}

addEventListener('online', () => flush());
setInterval(() => flush(), RETRY_MS);
flush();
