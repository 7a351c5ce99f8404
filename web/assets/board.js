// The teacher's side of classes. On a board: the part that changes is
// fetched again every few seconds (the same HTML the server makes for the
// whole page, so the page works alike without script: 「最新にする」), and
// the pupils' names the teacher types are kept in this browser only and
// shown in the table; the class is remembered here for the classes page.
// On the classes page: the classes this browser opened, each with a link
// that gives it the teacher's page's settings as an assignment.

const CLASSES_KEY = 'rikomin-classes';
const REFRESH_MS = 3000;

function readJson(key, fallback) {
  try {
    const value = JSON.parse(localStorage.getItem(key) ?? 'null');
    return value ?? fallback;
  } catch {
    return fallback;
  }
}

function namesKey(classId) {
  return `rikomin-names-${classId}`;
}

function showNames(board) {
  const names = readJson(namesKey(board.dataset.class), {});
  for (const cell of board.querySelectorAll('td.name[data-pupil]')) cell.textContent = names[cell.dataset.pupil] ?? '';
}

function nameFields(board) {
  const section = document.getElementById('names');
  const fields = document.getElementById('name-fields');
  if (!section || !fields) return;
  const names = readJson(namesKey(board.dataset.class), {});
  const pupils = Number(board.dataset.pupils);
  for (let n = 1; n <= pupils; n += 1) {
    const id = `name-${n}`;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = `${n}番`;
    const input = document.createElement('input');
    input.id = id;
    input.value = names[n] ?? '';
    input.maxLength = 20;
    input.autocomplete = 'off';
    input.addEventListener('input', () => {
      const kept = readJson(namesKey(board.dataset.class), {});
      kept[n] = input.value;
      localStorage.setItem(namesKey(board.dataset.class), JSON.stringify(kept));
      showNames(board);
    });
    const field = document.createElement('div');
    field.className = 'name-field';
    field.append(label, input);
    fields.append(field);
  }
  section.hidden = false;
}

function remember(board) {
  const link = new URL(location.href);
  link.searchParams.delete('new');
  link.searchParams.delete('said');
  const name = document.querySelector('h1')?.firstChild?.textContent?.trim() ?? '';
  const list = readJson(CLASSES_KEY, []).filter((entry) => entry.id !== board.dataset.class);
  list.unshift({ id: board.dataset.class, name, url: link.href });
  localStorage.setItem(CLASSES_KEY, JSON.stringify(list.slice(0, 20)));
}

// What the board says while it cannot be brought up to date; empty when it is.
const CONNECTION_WORDS = {
  ok: '',
  lost: 'サーバーにつながりません。つながると、また自動で最新になります。',
  away: 'データベースにつながりません。児童の結果はタブレットに保存され、つながると送られます。',
};

function say(board, state) {
  board.dataset.connection = state;
  const line = document.getElementById('connection');
  if (!line) return;
  line.textContent = CONNECTION_WORDS[state];
  line.hidden = state === 'ok';
}

async function refresh(board) {
  let response;
  try {
    response = await fetch(board.dataset.live, { credentials: 'same-origin', cache: 'no-store' });
  } catch {
    say(board, 'lost');
    return true;
  }
  if (response.status === 403 || response.status === 404) return false;  // logged out or deleted: stop
  if (!response.ok) {
    say(board, response.status === 503 ? 'away' : 'lost');
    return true;
  }
  const html = await response.text();
  const fresh = new DOMParser().parseFromString(html, 'text/html').getElementById('live');
  const live = document.getElementById('live');
  // Not while the teacher is in one of its forms.
  if (fresh && live && !live.contains(document.activeElement)) {
    live.replaceWith(fresh);
    showNames(board);
  }
  say(board, 'ok');
  return true;
}

function forget(board) {
  const list = readJson(CLASSES_KEY, []).filter((entry) => entry.id !== board.dataset.class);
  localStorage.setItem(CLASSES_KEY, JSON.stringify(list));
  localStorage.removeItem(namesKey(board.dataset.class));
}

const board = document.getElementById('board');
if (board) {
  remember(board);
  nameFields(board);
  showNames(board);
  document.getElementById('delete-form')?.addEventListener('submit', () => forget(board));
  const tick = async () => {
    if (await refresh(board)) setTimeout(tick, REFRESH_MS);
  };
  setTimeout(tick, REFRESH_MS);
}

const classesPage = document.getElementById('classes');
if (classesPage) {
  const list = readJson(CLASSES_KEY, []);
  const known = document.getElementById('known');
  const items = document.getElementById('known-classes');
  const { kind, problems } = classesPage.dataset;
  for (const entry of list) {
    const item = document.createElement('li');
    const open = document.createElement('a');
    open.href = entry.url;
    open.textContent = entry.name || 'クラス';
    item.append(open);
    if (kind) {
      const assign = new URL(entry.url);
      assign.pathname = assign.pathname.replace(/class$/, 'class-assign');
      assign.searchParams.set('kind', kind);
      if (problems) assign.searchParams.set('problems', problems);
      const link = document.createElement('a');
      link.href = assign.href;
      link.className = 'assign-link';
      link.textContent = 'この設定で課題を出す';
      item.append(' ', link);
    }
    items.append(item);
  }
  known.hidden = list.length === 0;
}
