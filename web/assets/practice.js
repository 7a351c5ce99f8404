// The pupils' page: one sheet's problems worked as on paper, from the ones
// digit leftwards, with an on-screen keypad. The server's page lists the
// problems in data attributes (see practice.cpp); nothing is sent back.

import {queueResult} from './outbox.js';
import {announce, drawHistory, duration, element, guardLinks, keepForOffline, linkHome, makeKeypad, noteConnection, record,} from './pupil.js';

const PLACES = ['一のくらい', '十のくらい', '百のくらい', '千のくらい'];

const main = document.getElementById('practice');
const work = document.getElementById('work');

function digitsOf(number) {
  // Ones first: digits[k] is the digit worth 10^k.
  return String(number).split('').reverse().map(Number);
}

// What the written method gives, place by place: the digit to write and
// the carry that came in from the place to its right.
function expected(problem) {
  const a = digitsOf(problem.multiplicand);
  const digits = digitsOf(problem.product);
  const carries = [0];
  for (let k = 0; k < a.length; k += 1) {
    carries.push(Math.floor((a[k] * problem.multiplier + carries[k]) / 10));
  }
  return { a, digits, carries };
}

// #problems=2,5 (from the check page's ✕): only those problems of the
// sheet, by their printed numbers; none of them: the whole sheet.
const chosen = new Set((/^#problems=([0-9,]+)$/.exec(location.hash)?.[1] ?? '').split(',').filter(Boolean).map(Number));
const listed = [...document.querySelectorAll('#problem-list .problem')];
const only = listed.some((item) => chosen.has(Number(item.dataset.position)));

const problems = listed.filter((item) => !only || chosen.has(Number(item.dataset.position))).map((item, index) => {
  const problem = {
    index,
    position: Number(item.dataset.position),
    multiplicand: Number(item.dataset.multiplicand),
    multiplier: Number(item.dataset.multiplier),
    product: Number(item.dataset.product),
  };
  problem.plan = expected(problem);
  problem.written = problem.plan.digits.map(() => null);  // the pupil's product digits, ones first
  problem.noted = problem.plan.a.map(() => null);         // the pupil's carries, noted[k] above place k
  problem.first = null;                                   // right at the first check: true or false
  problem.done = false;                                   // checked and right
  return problem;
});

// The order a pupil writes in: the ones digit, then the carry noted above
// the tens, then the tens digit, and so on leftwards.
function order(problem) {
  const steps = [];
  problem.written.forEach((_, k) => {
    if (k >= 1 && k < problem.plan.a.length) steps.push({ kind: 'carry', place: k });
    steps.push({ kind: 'product', place: k });
  });
  return steps;
}

let current = 0;  // the problem shown
let step = 0;     // the cell to write in, an index into order(problem)
let started = Date.now();

// Where the pupil is on a sheet begun, kept in this browser (localStorage)
// so that a page left mid-sheet and opened again goes on from there: one
// entry per sheet, keyed by the sheet's own address (kind, count, seed and
// sheet), the newest PROGRESS_SHEETS kept; removed at the sheet's end.
const PROGRESS_KEY = 'rikomin-practice-progress';
const PROGRESS_SHEETS = 10;
const SHEET = `${main?.dataset.again}${only ? location.hash : ''}`;
const KEPT = ['written', 'noted', 'first', 'done', 'checked', 'wrong', 'firstAnswer', 'firstCarries'];

function readProgress() {
  try {
    const all = JSON.parse(localStorage.getItem(PROGRESS_KEY) ?? '{}');
    return all && typeof all === 'object' && !Array.isArray(all) ? all : {};
  } catch {
    return {};
  }
}

// This sheet's entry set (or removed, with null); the oldest dropped.
function writeProgress(entry) {
  const all = readProgress();
  delete all[SHEET];
  if (entry) all[SHEET] = entry;
  const newest = Object.entries(all).sort((a, b) => (b[1].at ?? 0) - (a[1].at ?? 0)).slice(0, PROGRESS_SHEETS);
  try {
    if (newest.length === 0)
      localStorage.removeItem(PROGRESS_KEY);
    else
      localStorage.setItem(PROGRESS_KEY, JSON.stringify(Object.fromEntries(newest)));
  } catch {
    // No room or no storage (a private window): the sheet just starts over next time.
  }
}

function keepProgress() {
  const begun = current > 0 ||
      problems.some(
          (problem) => problem.first !== null || problem.written.some((d) => d !== null) ||
              problem.noted.some((d) => d !== null));
  writeProgress(
      begun ? {
        at: Date.now(),
        current,
        step,
        seconds: Math.round((Date.now() - started) / 1000),
        problems: problems.map((problem) => Object.fromEntries(KEPT.map((name) => [name, problem[name] ?? null]))),
      } :
              null);
}

// The kept progress, if it is of these very problems; null otherwise.
function keptProgress() {
  try {
    const kept = readProgress()[SHEET];
    const fits = kept && Array.isArray(kept.problems) && kept.problems.length === problems.length &&
        Number.isInteger(kept.current) && kept.current >= 0 && kept.current < problems.length &&
        kept.problems.every(
            (saved, index) => Array.isArray(saved.written) && Array.isArray(saved.noted) &&
                saved.written.length === problems[index].written.length &&
                saved.noted.length === problems[index].noted.length);
    return fits ? kept : null;
  } catch {
    return null;
  }
}

const progress = element('p', { id: 'progress', className: 'progress' });
const title = element('h2', { id: 'problem-title', className: 'sr-only' });
const figure = element('div', { id: 'figure', className: 'figure', role: 'group', 'aria-labelledby': 'problem-title' });
const mark = element('p', { id: 'mark', className: 'mark', 'aria-hidden': 'true' });
const message = element('p', { id: 'message', className: 'message' });
const keypad = makeKeypad();
const checkButton = element('button', { type: 'button', id: 'check', className: 'action', text: 'こたえあわせ' });
const nextButton = element('button', { type: 'button', id: 'next-problem', className: 'action', text: 'つぎの問題' });
nextButton.hidden = true;
const actions = element('div', { className: 'actions' }, checkButton, nextButton);
const board = element(
    'section', { id: 'board', className: 'board', 'aria-label': '問題' }, progress,
    element('div', { className: 'paper' }, title, figure, mark), message, keypad, actions);
const result = element('section', { id: 'result', className: 'result', 'aria-labelledby': 'result-title' });
result.hidden = true;
const history = element('section', { id: 'history', className: 'history', 'aria-labelledby': 'history-title' });

function cellLabel(problem, cell) {
  const value = cell.kind === 'carry' ? problem.noted[cell.place] : problem.written[cell.place];
  const where = cell.kind === 'carry' ? `${PLACES[cell.place]}の上の くり上がり` : `こたえの ${PLACES[cell.place]}`;
  const wrong = cell.kind === 'product' && problem.wrong?.includes(cell.place);
  return `${where}、${value === null ? 'まだ 空いています' : value}${wrong ? '、ちがうよ' : ''}`;
}

// The problem's figure, made once when the problem is shown: its given
// digits, the sign, the rule and an empty button for each cell to write in.
// draw() then only changes what a tap changed, so the browser has little to
// lay out and paint again on the tap a pupil waits on.
let cells = [];
function layOut() {
  const problem = problems[current];
  progress.textContent = `${current + 1}問め ／ ${problems.length}問`;
  title.textContent = `${current + 1}問め ${problem.multiplicand} × ${problem.multiplier}`;
  const given = (digit, place, row) => element('img', {
    src: `static/digit-${digit}.png`,
    alt: '',
    className: `given place-${place} ${row}`,
  });
  cells = order(problem).map(
      (cell, index) => element('button', {
        type: 'button',
        className: `cell ${cell.kind} place-${cell.place} ${cell.kind === 'carry' ? 'row-carry' : 'row-answer'}`,
        'data-step': String(index),
        'data-kind': cell.kind,
        'data-place': String(cell.place),
      }));
  figure.replaceChildren(
      ...problem.plan.a.map((d, k) => given(d, k, 'row-top')),
      element('span', { className: 'times place-x row-bottom', 'aria-hidden': 'true', text: '×' }),
      given(problem.multiplier, 0, 'row-bottom'), element('span', { className: 'rule' }), ...cells);
}

function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

function draw() {
  const problem = problems[current];
  order(problem).forEach((cell, index) => {
    const button = cells[index];
    const value = cell.kind === 'carry' ? problem.noted[cell.place] : problem.written[cell.place];
    setText(button, value === null ? '' : String(value));
    button.setAttribute('aria-label', cellLabel(problem, cell));
    button.classList.toggle('current', index === step);
    button.classList.toggle('wrong', cell.kind === 'product' && Boolean(problem.wrong?.includes(cell.place)));
  });
  const state = problem.checked ? (problem.wrong.length === 0 ? 'right' : 'missed') : '';
  setText(mark, { right: '○', missed: '✕', '': '' }[state]);
  mark.className = `mark ${state}`;
  nextButton.hidden = !problem.checked;
  checkButton.hidden = problem.done;
  keepProgress();
}

// The cell the next key writes into, focused and in sight: on a phone the
// keypad fills the lower screen, and after a miss the cell to mend may be
// above or below what is shown.
function focusStep() {
  const cell = cells[step];
  if (!cell) return;
  cell.focus({ preventScroll: true });
  cell.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

function write(digit, fromKeyboard) {
  const problem = problems[current];
  if (problem.done) return;
  const steps = order(problem);
  const cell = steps[step];
  if (cell.kind === 'carry')
    problem.noted[cell.place] = digit;
  else {
    problem.written[cell.place] = digit;
    problem.wrong = problem.wrong?.filter((place) => place !== cell.place);
  }
  const where = cell.kind === 'carry' ? `${PLACES[cell.place]}の上に くり上がり` : `${PLACES[cell.place]}に`;
  let said = `${where} ${digit}`;
  if (step < steps.length - 1) step += 1;
  // The digit that fills the answer is checked at once, and the check draws
  // the problem with its marks: drawn once, not twice, on the tap a pupil
  // waits on.
  const checked = cell.kind === 'product' && problem.written.every((value) => value !== null);
  if (checked) {
    said += '。' + check();
  } else {
    draw();
    if (fromKeyboard) focusStep();
  }
  announce(said);
}

function erase(fromKeyboard) {
  const problem = problems[current];
  if (problem.done) return;
  const steps = order(problem);
  const valueAt = (s) => (steps[s].kind === 'carry' ? problem.noted : problem.written)[steps[s].place];
  if (valueAt(step) === null && step > 0) step -= 1;
  const cell = steps[step];
  (cell.kind === 'carry' ? problem.noted : problem.written)[cell.place] = null;
  draw();
  if (fromKeyboard) focusStep();
  announce(`${PLACES[cell.place]}${cell.kind === 'carry' ? 'の上' : ''}を 消しました`);
}

function move(by, fromKeyboard) {
  const problem = problems[current];
  const last = order(problem).length - 1;
  step = Math.max(0, Math.min(last, step + by));
  draw();
  if (fromKeyboard) focusStep();
  announce(cellLabel(problem, order(problem)[step]));
}

// Which step went wrong, in a pupil's words; the first wrong place from the
// right, since a slip there is what the places to its left build on.
function hint(problem, place) {
  const { a, carries } = problem.plan;
  const name = PLACES[place];
  const got = problem.written[place];
  if (got === null) return `${name}がまだ空いているよ。`;
  if (place >= a.length) return `${name}：さいごのくり上がりをたしかめよう。`;
  const m = problem.multiplier;
  if (carries[place] > 0 && got === (a[place] * m) % 10) return `${name}：くり上がりをたしわすれたかな？`;
  const noted = problem.noted[place];
  if (noted !== null && noted !== carries[place] && got === (a[place] * m + noted) % 10) {
    return `${name}：くり上がりの数をたしかめよう。`;
  }
  return `${name}：${a[place]} × ${m} の九九をたしかめよう。`;
}

// The answer's places still empty, ones first.
function emptyPlaces(problem) {
  return problem.plan.digits.map((_, place) => place).filter((place) => problem.written[place] === null);
}

function check() {
  const problem = problems[current];
  const empty = emptyPlaces(problem);
  if (empty.length > 0) {
    // A reminder, not a try: nothing is marked and the first try is still
    // to come; the first empty place is the one to write in next.
    const words = `こたえの ${empty.map((place) => PLACES[place]).join('と ')}が まだ 空いているよ。`;
    message.textContent = words;
    message.className = 'message reminder';
    step = order(problem).findIndex((cell) => cell.kind === 'product' && cell.place === empty[0]);
    draw();
    focusStep();
    return words;
  }
  problem.wrong = problem.plan.digits.map((digit, place) => (problem.written[place] === digit ? null : place))
                      .filter((place) => place !== null);
  problem.checked = true;
  const right = problem.wrong.length === 0;
  if (problem.first === null) {
    problem.first = right;
    // What the first try was, for the class's board: the digits as written
    // (most significant first) and the carries noted, ones place first.
    problem.firstAnswer = answerOf(problem);
    problem.firstCarries = problem.noted.map((carry) => (carry === null ? '-' : String(carry))).join('');
  }
  problem.done = right;
  const said = right ? 'せいかい！ ○' : `ちがうところが あるよ。${hint(problem, problem.wrong[0])}`;
  message.textContent = right ? 'せいかい！' : hint(problem, problem.wrong[0]);
  message.className = `message ${right ? 'right' : 'missed'}`;
  if (!right) {
    // Back to the first wrong digit, to mend it.
    step = order(problem).findIndex((cell) => cell.kind === 'product' && cell.place === problem.wrong[0]);
  }
  draw();
  if (right)
    nextButton.focus();
  else
    focusStep();
  return said;
}

// The product's digits as the pupil wrote them, most significant first.
function answerOf(problem) {
  return [...problem.written].reverse().map((digit) => (digit === null ? '' : String(digit))).join('');
}

// A sheet given to a class: each problem the pupil leaves after checking it
// goes to the server (outbox.js), which marks it again itself.
let shownAt = Date.now();
function send(problem) {
  if (!main.dataset.results || !problem.checked) return;
  queueResult(main.dataset.results, {
    p: main.dataset.pupil,
    a: main.dataset.assignment,
    position: String(problem.position),
    answer: answerOf(problem),
    first: problem.firstAnswer ?? answerOf(problem),
    carries: problem.firstCarries ?? '',
    seconds: String(Math.max(0, Math.round((Date.now() - shownAt) / 1000))),
  });
}

function show(index) {
  current = index;
  shownAt = Date.now();
  step = 0;
  message.textContent = '';
  message.className = 'message';
  layOut();
  draw();
  announce(`${current + 1}問め。${problems[current].multiplicand} かける ${problems[current].multiplier}`);
  focusStep();
}

function finish() {
  const seconds = Math.round((Date.now() - started) / 1000);
  writeProgress(null);
  const score = problems.filter((problem) => problem.first).length;
  const again = problems.filter((problem) => !problem.first);
  record({ kind: main.dataset.name, sheet: Number(main.dataset.sheet), score, total: problems.length, seconds });

  const heading = element('h2', { id: 'result-title', text: 'おわり！', tabindex: '-1' });
  const children = [
    heading,
    element('p', { id: 'score', className: 'score', text: `○ ${score} ／ ${problems.length}問` }),
    element('p', { id: 'time', text: `かかった じかん：${duration(seconds)}` }),
  ];
  if (again.length > 0) {
    children.push(
        element('h3', { text: 'もういちど やってみよう' }),
        element(
            'ul', { id: 'try-again', className: 'try-again' },
            ...again.map((p) => element('li', { text: `${p.multiplicand} × ${p.multiplier}` }))));
  } else {
    children.push(element('p', { text: 'ぜんぶ せいかい！' }));
  }
  children.push(element(
      'div', { className: 'actions' },
      element('a', { id: 'result-again', className: 'action', href: main.dataset.again, text: 'もういちど' }),
      element(
          'a', { id: 'result-another', className: 'action', href: main.dataset.another, text: 'あたらしいシート' })));
  result.replaceChildren(...children);
  board.hidden = true;
  result.hidden = false;
  drawHistory(history);
  heading.focus();
  announce(`おわり。${problems.length}問のうち ${score}問 せいかい。`);
}

function next() {
  send(problems[current]);
  if (current + 1 < problems.length)
    show(current + 1);
  else
    finish();
}

keypad.addEventListener('click', (event) => {
  const key = event.target.closest('[data-key]')?.dataset.key;
  if (key === undefined) return;
  if (key === 'erase')
    erase(false);
  else if (key === 'next')
    move(1, false);
  else
    write(Number(key), false);
});
figure.addEventListener('click', (event) => {
  const cell = event.target.closest('[data-step]');
  if (!cell) return;
  step = Number(cell.dataset.step);
  draw();
  focusStep();
});
checkButton.addEventListener('click', () => announce(check()));
nextButton.addEventListener('click', next);

document.addEventListener('keydown', (event) => {
  if (board.hidden || event.altKey || event.ctrlKey || event.metaKey) return;
  const target = event.target;
  const onCellOrPage = target === document.body || target.classList?.contains('cell');
  if (/^[0-9]$/.test(event.key)) {
    write(Number(event.key), true);
  } else if (event.key === 'Backspace' || event.key === 'Delete')
    erase(true);
  else if (event.key === 'ArrowLeft')
    move(1, true);
  else if (event.key === 'ArrowRight')
    move(-1, true);
  else if (event.key === 'Enter' && onCellOrPage) {
    // Enter checks; once right, it goes on. A focused button takes its own Enter.
    if (problems[current].done)
      next();
    else
      announce(check());
  } else
    return;
  event.preventDefault();
});

if (main && problems.length > 0) {
  document.getElementById('problem-list').hidden = true;
  document.querySelector('.links').hidden = true;
  work.append(board, result, history);
  drawHistory(history);
  if (only) {
    main.querySelector('.about').textContent = `${main.dataset.sheet}まいめの ✕だった 問題 ${problems.length}問`;
  }
  const kept = keptProgress();
  if (kept) {
    // Back mid-sheet: every problem as it was left, the same cell next.
    kept.problems.forEach((saved, index) => {
      for (const name of KEPT) problems[index][name] = saved[name] ?? problems[index][name];
      if (!Array.isArray(problems[index].wrong)) delete problems[index].wrong;
    });
    started = Date.now() - (Number(kept.seconds) || 0) * 1000;
    show(kept.current);
    step = Math.max(0, Math.min(order(problems[current]).length - 1, Number(kept.step) || 0));
    draw();
    focusStep();
  } else {
    show(0);
  }
}

// Offline after the first visit: this page under its own address and its
// seeded one (an address without a seed would give new problems).
if (main) {
  noteConnection(main);
  linkHome(main);
  guardLinks(main, ['another', 'result-another']);
  keepForOffline(main, [main.dataset.again]).catch(() => { main.dataset.offline = 'failed'; });
}
