// What the two pupils' pages share: the practice page (practice.js) and the
// page that marks answers worked on paper (check.js). The history lives in
// this browser only (localStorage); nothing is sent back.

const HISTORY_KEY = 'rikomin-practice-history';
const HISTORY_LENGTH = 20;
// The cache the pupils' pages keep their files in, and those files: the
// service fills them in as it serves this script (web/assets.h).
const CACHE = /* offline cache */ '';
const OFFLINE_FILES = /* offline files */[];

export function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'text')
      node.textContent = value;
    else if (name === 'className')
      node.className = value;
    else
      node.setAttribute(name, value);
  }
  node.append(...children);
  return node;
}

const announcer = element('div', { id: 'announce', className: 'sr-only', 'aria-live': 'polite', role: 'status' });
document.body.append(announcer);
let announceTimer = 0;
export function announce(text) {
  // Emptied first, so the same words said twice are read twice.
  announcer.textContent = '';
  clearTimeout(announceTimer);
  announceTimer = setTimeout(() => { announcer.textContent = text; }, 50);
}

// 0-9, 消す and つぎ, each a button with its key in data-key: the same keys
// in the same places on both pupils' pages, three to a row as on a phone.
export function makeKeypad(keys = ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'erase', '0', 'next']) {
  const keypad = element('div', { id: 'keypad', className: 'keypad', role: 'group', 'aria-label': 'すうじのボタン' });
  for (const key of keys) {
    const label = key === 'erase' ? '消す' : key === 'next' ? 'つぎ' : key;
    keypad.append(element('button', { type: 'button', className: `key key-${key}`, 'data-key': key, text: label }));
  }
  return keypad;
}

export function duration(seconds) {
  const minutes = Math.floor(seconds / 60);
  return minutes > 0 ? `${minutes}分${seconds % 60}びょう` : `${seconds}びょう`;
}

function readHistory() {
  try {
    const list = JSON.parse(localStorage.getItem(HISTORY_KEY) ?? '[]');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

// A finished sheet: { kind, sheet, score, total, seconds, check } (sheet:
// its number in the run; check: marked from paper), newest first, the
// oldest dropped past HISTORY_LENGTH.
export function record(entry) {
  const list = readHistory();
  list.unshift({ date: new Date().toISOString(), ...entry });
  localStorage.setItem(HISTORY_KEY, JSON.stringify(list.slice(0, HISTORY_LENGTH)));
}

export function drawHistory(section) {
  const list = readHistory();
  const heading = element('h2', { id: 'history-title', text: 'これまでの きろく' });
  const children = [heading];
  if (list.length === 0) {
    children.push(element('p', { id: 'history-empty', text: 'まだ きろくは ありません。' }));
  } else {
    const rows = list.map((entry) => {
      const date = new Date(entry.date);
      const when = `${date.getMonth() + 1}月${date.getDate()}日 ${date.getHours()}:${
          String(date.getMinutes()).padStart(2, '0')}`;
      return element(
          'tr', {}, element('td', { text: when }),
          element('td', { text: entry.check ? `${entry.kind}（こたえあわせ）` : entry.kind }),
          element('td', { text: Number.isInteger(entry.sheet) ? `${entry.sheet}まいめ` : '' }),
          element('td', { text: `${entry.score} ／ ${entry.total}` }),
          element('td', { text: duration(entry.seconds) }));
    });
    // Scrolls sideways on a narrow phone: a region the keyboard can scroll too.
    children.push(element(
        'div', { className: 'table-wrap', tabindex: '0', role: 'region', 'aria-label': 'きろくの ひょう' },
        element(
            'table', { id: 'history-table' },
            element(
                'thead', {},
                element(
                    'tr', {},
                    ...['日づけ', 'しゅるい', 'シート', 'てん', 'じかん'].map(
                        (text) => element('th', { scope: 'col', text })))),
            element('tbody', {}, ...rows))));
    // Asked first: a tap by mistake must not lose every record.
    const clear =
        element('button', { type: 'button', id: 'clear-history', className: 'action small', text: 'きろくを けす' });
    const sure =
        element('button', { type: 'button', id: 'confirm-clear', className: 'action small danger', text: 'けす' });
    const keep = element('button', { type: 'button', id: 'keep-history', className: 'action small', text: 'やめる' });
    const ask = element(
        'div', { id: 'clear-ask', className: 'clear-ask', role: 'group', 'aria-labelledby': 'clear-question' },
        element('p', { id: 'clear-question', text: 'きろくを ぜんぶ けしても いい？' }), sure, keep);
    ask.hidden = true;
    clear.addEventListener('click', () => {
      clear.hidden = true;
      ask.hidden = false;
      keep.focus();
      announce('きろくを ぜんぶ けしても いい？');
    });
    keep.addEventListener('click', () => {
      ask.hidden = true;
      clear.hidden = false;
      clear.focus();
    });
    sure.addEventListener('click', () => {
      localStorage.removeItem(HISTORY_KEY);
      drawHistory(section);
      announce('きろくを けしました');
      document.getElementById('history-title').focus();
    });
    children.push(clear, ask);
  }
  heading.tabIndex = -1;
  section.replaceChildren(...children);
}

// A tablet on which a pupil once opened the link on their class card keeps
// it (classwork.js), so the card is scanned only once: the pupils' pages
// then lead back to that page of their own. An assignment's page leads
// there already; a link of another address is not followed.
export function linkHome(main) {
  if (main.dataset.home) return;
  let kept = null;
  try {
    kept = new URL(localStorage.getItem('rikomin-pupil-link') ?? '');
  } catch {
    return;
  }
  if (kept.origin !== location.origin) return;
  const line = element(
      'p', { className: 'home-link' },
      element('a', { id: 'pupil-home-link', href: kept.href, text: 'じぶんの かだいへ' }));
  main.querySelector('h1').after(line);
}

// Offline needs the worker, and a browser gives one only to a secure page
// (https, or this very computer): at a plain http address of the school's
// network the page says once, calmly, that it works while connected.
export function noteConnection(main) {
  if (window.isSecureContext && 'serviceWorker' in navigator) return;
  const note = element('p', {
    id: 'connection-note',
    className: 'note',
    text: 'この ページは、つながって いる ときだけ つかえるよ。',
  });
  (main.querySelector('.about') ?? main.querySelector('h1')).after(note);
}

// A link the worker cannot answer offline (a new sheet always; any link
// when no worker looks after the page) is followed only once the service
// answers; offline, the pupil is told so calmly next to it, instead of the
// browser's error page.
export function guardLinks(main, newSheetLinks) {
  main.addEventListener('click', async (event) => {
    const link = event.target.closest('a[href]');
    if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    if (navigator.serviceWorker?.controller && !newSheetLinks.includes(link.id)) return;
    event.preventDefault();
    let reached = false;
    try {
      reached = (await fetch(new URL('healthz', document.baseURI), { cache: 'no-store' })).ok;
    } catch {
      reached = false;
    }
    if (reached) {
      location.assign(link.href);
      return;
    }
    const words = newSheetLinks.includes(link.id) ?
        'あたらしい シートは、つながって いる ときに ひらけるよ。つながったら、もういちど おしてね。' :
        'いまは つながって いないので、ひらけないよ。つながったら、もういちど おしてね。';
    const place = link.closest('.actions, .links') ?? link;
    let message = document.getElementById('network-message');
    if (!message) message = element('p', { id: 'network-message', className: 'message reminder' });
    message.textContent = words;
    place.after(message);
    announce(words);
  });
}

// Offline: the worker (sw.js) answers from its cache when the network
// fails; the pages and their files are put there now, while the network is
// up. `pages` are addresses with a seed, so that they give the very problems
// shown; the page's own address is kept as the first of them.
export async function keepForOffline(main, pages) {
  if (!window.isSecureContext || !('serviceWorker' in navigator) || !('caches' in window)) return;
  await navigator.serviceWorker.register('static/sw.js', { scope: './' });
  const cache = await caches.open(CACHE);
  const manifest = document.querySelector('link[rel="manifest"]')?.href;
  await cache.addAll(
      [...OFFLINE_FILES.map((file) => new URL(file, document.baseURI).href), ...(manifest ? [manifest] : [])]);
  for (const [index, address] of pages.entries()) {
    const seeded = new URL(address, document.baseURI).href;
    const page = await fetch(seeded);
    if (!page.ok) return;
    if (index === 0) await cache.put(location.href, page.clone());
    await cache.put(seeded, page);
  }
  main.dataset.offline = 'ready';
}
