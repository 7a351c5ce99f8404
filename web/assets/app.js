// The live preview. Without script the form is sent and the server draws the
// whole page; with it, a changed setting fetches that same page in the
// background and its parts are carried over: the sheets made (previews,
// download, share link, QR code), the errors at their fields and the error
// summary, the title, and the print form's hidden settings. So the page
// shows the same thing either way, and nothing is drawn twice.
const form = document.getElementById('sheet-form');

// The names the form sends, in the form's order.
const NAMES = ['kind', 'sheets', 'problems', 'paper', 'name', 'answers', 'teacher', 'qr', 'seed'];
// How long typing in a box may pause before the preview follows, ms.
const TYPING_PAUSE = 600;

let pending = null;  // the request under way: its AbortController and what it is for
let typingTimer = 0;
let lastShown = '';      // the form's query when its sheets were last shown
let revealNext = false;  // a kind was tapped: its sheets are brought into sight

function formQuery() {
  const data = new FormData(form);
  const params = new URLSearchParams();
  for (const name of NAMES) {
    const value = data.get(name);
    // An empty seed is no seed: the server draws a fresh one. An empty
    // count is sent as it is, so the server names the mistake.
    if (value === null || (name === 'seed' && value.trim() === '')) continue;
    params.set(name, name === 'seed' ? value.trim() : value);
  }
  return params;
}

// Tells a screen reader what changed (a polite live region). Emptied first,
// so the same words twice are read twice. A failure is shown on the screen
// too, above the sheets; the next update hides it again.
function say(text, { failed = false } = {}) {
  const status = document.getElementById('status');
  if (!status) return;
  status.textContent = '';
  status.classList.toggle('visually-hidden', !failed);
  status.classList.toggle('update-failed', failed);
  setTimeout(() => { status.textContent = text; }, 50);
}

// The server's own page for the form, or null for anything else: a proxy's
// error page (502, 504), the server's plain 503 when it is full, a login
// page of the school's network. Our page answers 200, or 400 with the
// mistake shown at its field, always with the settings form.
function ourPage(response, text) {
  if (!response.ok && response.status !== 400) return null;
  if (!(response.headers.get('Content-Type') ?? '').startsWith('text/html')) return null;
  const page = new DOMParser().parseFromString(text, 'text/html');
  const theirForm = page.getElementById('sheet-form');
  if (!theirForm?.hasAttribute('data-max-sheets')) return null;
  if (!page.getElementById('result') && !page.getElementById('result-empty')) return null;
  return page;
}

// What was there stays, no longer marked busy, and the teacher is told.
function updateFailed() {
  document.getElementById('result')?.removeAttribute('aria-busy');
  say('プレビューを更新できませんでした。表示しているのは前のプリントのままです。少し待ってから、' +
          'もう一度ためしてください。',
      { failed: true });
}

function replaceOrRemove(current, fresh, insert) {
  if (current && fresh)
    current.replaceWith(fresh);
  else if (current)
    current.remove();
  else if (fresh)
    insert(fresh);
}

// The errors: the summary above the two panes, and each field's message,
// aria-invalid and aria-describedby as the server's page has them.
function carryErrors(page) {
  replaceOrRemove(document.getElementById('error-summary'), page.getElementById('error-summary'), (summary) => {
    // Focus moves to it only when the form is sent, never while typing.
    summary.removeAttribute('autofocus');
    document.querySelector('.workspace').before(summary);
  });
  for (const box of form.querySelectorAll('[data-field]')) {
    const fresh = page.querySelector(`[data-field="${box.dataset.field}"]`);
    if (!fresh) continue;
    const heading = box.querySelector(':scope > label, :scope > legend');
    replaceOrRemove(
        box.querySelector(':scope > .field-error'), fresh.querySelector(':scope > .field-error'),
        (message) => heading.after(message));
    for (const element of [box, ...box.querySelectorAll('input[id], select[id]')]) {
      const twin = element === box ? fresh : fresh.querySelector(`#${CSS.escape(element.id)}`);
      if (!twin) continue;
      for (const attribute of ['aria-invalid', 'aria-describedby']) {
        if (twin.hasAttribute(attribute))
          element.setAttribute(attribute, twin.getAttribute(attribute));
        else
          element.removeAttribute(attribute);
      }
    }
  }
}

// The print form prints what the page shows: its hidden settings follow; a
// passphrase being typed stays.
function carryPrintForm(page) {
  const current = document.getElementById('print');
  const fresh = page.getElementById('print');
  if (!current || !fresh) {
    replaceOrRemove(current, fresh, (section) => document.querySelector('.output').append(section));
    return;
  }
  for (const hidden of fresh.querySelectorAll('input[type="hidden"]')) {
    const mine = current.querySelector(`input[type="hidden"][name="${hidden.name}"]`);
    if (mine) mine.value = hidden.value;
  }
  // The question before a large run comes and goes with the count.
  replaceOrRemove(
      current.querySelector('#print-confirm'), fresh.querySelector('#print-confirm'),
      (question) => current.querySelector('form .actions').before(question));
}

function apply(page, { focusResult, download, reveal }) {
  document.title = page.title;
  carryErrors(page);
  const before = document.getElementById('result') ?? document.getElementById('result-empty');
  const focusedId = before?.contains(document.activeElement) ? document.activeElement.id : '';
  const after = page.getElementById('result') ?? page.getElementById('result-empty');
  if (before && after) before.replaceWith(document.adoptNode(after));
  carryPrintForm(page);

  const summary = document.getElementById('error-summary');
  if (summary) {
    say(summary.textContent);
    if (focusResult || download) summary.focus();
    return;
  }
  const result = document.getElementById('result');
  if (!result) return;
  showCopyButton();
  // The seed the sheets were made with is the box's from now on, as after
  // a page sent without script; not while someone is typing in it.
  const seed = document.getElementById('seed-shown').textContent;
  if (document.activeElement !== form.elements.seed) form.elements.seed.value = seed;
  // The address names exactly these sheets, as the page without script does.
  const link = new URL(document.getElementById('download').href);
  history.replaceState(null, '', './' + link.search);
  lastShown = formQuery().toString();
  say(`プレビューを更新しました。${document.getElementById('result-summary').textContent}、問題の番号 ${seed}`);
  const refocus = focusedId && document.getElementById(focusedId);
  if (refocus)
    refocus.focus();
  else if (focusedId || focusResult)
    showTitle(document.getElementById('result-title'));
  else if (reveal)
    bringIntoSight(result);
  // The file of exactly the sheets now shown: the page's own link.
  if (download) document.getElementById('download').click();
}

// A kind tapped on one column (a phone, a tablet upright): the sheets it
// makes are below every setting, out of sight; they are brought up, the
// focus left where it is.
function bringIntoSight(result) {
  const top = result.getBoundingClientRect().top;
  if (top > window.innerHeight * 0.6) result.scrollIntoView({ block: 'start' });
}

// The share link's copy button, shown where script runs. Copying goes by the
// clipboard where the page is a secure context (https, this computer), else
// by selecting the link's text.
function showCopyButton() {
  const button = document.getElementById('copy-share');
  if (button) button.hidden = false;
}

async function copyShareLink(button) {
  const link = document.getElementById('share-link');
  let copied = false;
  try {
    if (navigator.clipboard && window.isSecureContext) {
      await navigator.clipboard.writeText(link.href);
      copied = true;
    }
  } catch (error) {
    copied = false;
  }
  if (!copied) {
    const range = document.createRange();
    range.selectNodeContents(link);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    copied = document.execCommand('copy');
    selection.removeAllRanges();
  }
  const words = copied ? '共有リンクをコピーしました。' :
                         'コピーできませんでした。リンクを長おしか右クリックでコピーしてください。';
  button.textContent = copied ? 'コピーしました' : 'コピーできませんでした';
  say(words, { failed: !copied });
  setTimeout(() => { button.textContent = 'リンクをコピー'; }, 3000);
}

// Focuses the sheets' heading and, where it is out of sight or low on the
// screen (below the form on a tablet or phone), brings it to the top.
function showTitle(title) {
  const top = title.getBoundingClientRect().top;
  if (top < 0 || top > window.innerHeight / 2) title.scrollIntoView({ block: 'start' });
  title.focus({ preventScroll: true });
}

// Fetches the server's page for the form as it is and shows its parts.
// focusResult: the sheets' heading (or the error summary) takes the focus;
// download: the PDF of the sheets shown is downloaded once they are shown.
async function update({ focusResult = false, download = false } = {}) {
  clearTimeout(typingTimer);
  const params = formQuery();
  if (!params.has('kind')) return;  // nothing is made before a kind is chosen
  if (!focusResult && !download && !pending && params.toString() === lastShown) return;  // shown already
  // A request replaced by a newer one hands on what it was asked to do.
  const request = {
    controller: new AbortController(),
    focusResult: focusResult || Boolean(pending?.focusResult),
    download: download || Boolean(pending?.download),
    reveal: revealNext || Boolean(pending?.reveal),
  };
  revealNext = false;
  pending?.controller.abort();
  pending = request;
  document.getElementById('result')?.setAttribute('aria-busy', 'true');
  try {
    const response = await fetch('./?' + params.toString(), {
      headers: { Accept: 'text/html' },
      signal: request.controller.signal,
      credentials: 'same-origin',
    });
    const text = await response.text();
    if (pending !== request) return;  // a newer change is on its way
    pending = null;
    const page = ourPage(response, text);
    if (page)
      apply(page, request);
    else
      updateFailed();
  } catch (error) {
    if (request.controller.signal.aborted) return;
    pending = null;
    updateFailed();
  }
}

function isTyped(element) {
  return element instanceof HTMLInputElement && (element.type === 'number' || element.type === 'text');
}

// True when the form shows other settings than the sheets on the page, as
// after the browser restores a form on going back.
function differsFromPage() {
  const download = document.getElementById('download');
  const params = formQuery();
  if (!params.has('kind')) return false;
  if (!download) return !document.getElementById('error-summary');
  const shown = new URL(download.href).searchParams;
  return NAMES.some(
      (name) => name !== 'seed' && params.has(name) &&
          params.get(name).toLowerCase() !== (shown.get(name) ?? '').toLowerCase());
}

if (form) {
  // A kind chosen by a tap or a click (a key gives a click of detail 0:
  // the keyboard's focus stays with the kinds and nothing scrolls).
  form.addEventListener('click', (event) => {
    if (event.detail > 0 && event.target.closest?.('.kinds')) revealNext = true;
  });
  form.addEventListener('change', () => update());
  form.addEventListener('input', (event) => {
    if (!isTyped(event.target)) return;
    clearTimeout(typingTimer);
    // An empty box waits for the change (leaving it, or Enter): the
    // count being typed anew is no mistake yet.
    if (event.target.value.trim() === '') return;
    typingTimer = setTimeout(() => update(), TYPING_PAUSE);
  });
  form.addEventListener('submit', (event) => {
    // The browser has checked the form already (a kind chosen, the count
    // in range); the server checks it again.
    event.preventDefault();
    const download = event.submitter?.id === 'direct-download';
    update({ focusResult: !download, download });
  });
  document.addEventListener('click', (event) => {
    const button = event.target.closest?.('#copy-share');
    if (button) copyShareLink(button);
  });
  // 別の問題にする: the same settings with a fresh seed, without leaving the page.
  document.addEventListener('click', (event) => {
    const link = event.target.closest?.('#reseed');
    if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey) return;
    event.preventDefault();
    form.elements.seed.value = '';
    update();
  });
  showCopyButton();
  if (differsFromPage())
    update();
  else if (document.getElementById('result'))
    lastShown = formQuery().toString();
}
