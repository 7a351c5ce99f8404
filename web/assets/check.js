// The page that marks a sheet worked on paper (practice?…&check=1): one box
// per problem for the answer the pupil wrote, typed or given on the keypad,
// then every box marked at once with the right answer next to a miss. The
// problems come from the server's list (see practice.cpp); nothing is sent
// back.

import {queueResult} from './outbox.js';
import {announce, drawHistory, element, guardLinks, keepForOffline, linkHome, makeKeypad, noteConnection, record,} from './pupil.js';

// The longest product, 999 × 9 = 8991.
const MAX_DIGITS = 4;

const main = document.getElementById('check');
const list = document.getElementById('problem-list');
const started = Date.now();

const problems = [...list.querySelectorAll('.problem')].map((item, index) => ({
                                                              index,
                                                              item,
                                                              multiplicand: Number(item.dataset.multiplicand),
                                                              multiplier: Number(item.dataset.multiplier),
                                                              product: Number(item.dataset.product),
                                                            }));

let current = 0;  // the box the keypad writes in
let marked = false;

const keypad = makeKeypad();
const markButton = element('button', { type: 'button', id: 'mark-all', className: 'action', text: 'まるつけする' });
// Shown under the first empty box, where the pupil is taken.
const reminder = element('p', { id: 'reminder', className: 'message reminder' });
const board = element(
    'section', { id: 'board', className: 'check-board', 'aria-label': 'こたえを 入れる' }, list,
    element('div', { className: 'actions' }, markButton), keypad);
// The empty boxes last reminded of (their numbers): the same ones again mean
// the pupil left them empty on paper too, and the sheet is marked as it is.
let reminded = null;
const result = element('section', { id: 'result', className: 'result', 'aria-labelledby': 'result-title' });
result.hidden = true;
const history = element('section', { id: 'history', className: 'history', 'aria-labelledby': 'history-title' });

// Each problem gets its box: a text field whose label is the problem, and a
// place for its mark that the field names as its description.
function addBoxes() {
  for (const problem of problems) {
    const number = problem.index + 1;
    const question = problem.item.querySelector('.question');
    const label = element('label', { for: `answer-${number}`, className: 'question'
    }, element('span', { className: 'sr-only', text: `${number}問め ` }), question.textContent);
    question.replaceWith(label);
    problem.item.querySelector('.answer')?.remove();
    // inputmode none: the keypad on the page, not the tablet's own keyboard
    // over half the problems; a real keyboard types as usual.
    problem.input = element('input', {
      type: 'text',
      id: `answer-${number}`,
      className: 'answer-box',
      inputmode: 'none',
      autocomplete: 'off',
      maxlength: String(MAX_DIGITS),
      'data-index': String(problem.index),
      'aria-describedby': `verdict-${number}`,
    });
    problem.verdict = element('span', { id: `verdict-${number}`, className: 'verdict' });
    problem.item.append(problem.input, problem.verdict);
  }
}

function say(problem) {
  const value = problem.input.value;
  announce(`${problem.index + 1}問め ${value === '' ? 'から' : value}`);
}

function highlight(index) {
  problems[current].item.classList.remove('current');
  current = index;
  problems[current].item.classList.add('current');
}

// Focused and in sight above the keypad (the page's scroll-padding).
function bringTo(target) {
  target.focus({ preventScroll: true });
  target.scrollIntoView({ block: 'nearest' });
}

// To the next box, or after the last to the button that marks them.
function next() {
  if (current + 1 < problems.length) {
    highlight(current + 1);
    bringTo(problems[current].input);
  } else {
    bringTo(markButton);
  }
}

function write(digit) {
  const problem = problems[current];
  if (problem.input.value.length >= MAX_DIGITS) return;
  problem.input.value += digit;
  say(problem);
}

function erase() {
  const problem = problems[current];
  problem.input.value = problem.input.value.slice(0, -1);
  say(problem);
}

// Boxes still empty: a reminder that names them, not a mark. Marked only
// when the pupil asks again with the same boxes empty.
function remindOfEmpty() {
  const empty = problems.filter((problem) => problem.input.value === '');
  const numbers = empty.map((problem) => problem.index + 1).join(',');
  if (empty.length === 0 || numbers === reminded) return false;
  reminded = numbers;
  // At most five named, so the words stay short next to a long sheet.
  const named = empty.slice(0, 5).map((p) => `(${p.index + 1})`).join('、') +
      (empty.length > 5 ? ` ほか ${empty.length - 5}こ` : '');
  const words = `まだ 入れていない こたえが あるよ：${named}。` +
      '入れてから「まるつけする」を おしてね。このままで よければ、もういちど おしてね。';
  reminder.textContent = words;
  empty[0].item.append(reminder);
  highlight(empty[0].index);
  empty[0].input.focus({ preventScroll: true });
  reminder.scrollIntoView({ block: 'nearest' });
  empty[0].input.scrollIntoView({ block: 'nearest' });
  announce(words);
  return true;
}

function markAll() {
  if (marked || remindOfEmpty()) return;
  marked = true;
  reminder.remove();
  const missed = [];
  const empty = [];
  for (const problem of problems) {
    const written = problem.input.value;
    const right = written !== '' && Number(written) === problem.product;
    problem.item.classList.remove('current');
    problem.item.classList.add(right ? 'right' : written === '' ? 'empty' : 'missed');
    problem.input.readOnly = true;
    if (right) {
      problem.verdict.replaceChildren(
          element('span', { className: 'mark', 'aria-hidden': 'true', text: '○' }),
          element('span', { className: 'sr-only', text: 'せいかい' }));
    } else if (written === '') {
      // Not worked: no ✕, and no answer given away.
      empty.push(problem.index + 1);
      problem.verdict.replaceChildren(element('span', { className: 'not-yet', text: 'まだ 入れていないよ' }));
    } else {
      missed.push(problem.index + 1);
      problem.verdict.replaceChildren(
          element('span', { className: 'mark', 'aria-hidden': 'true', text: '✕' }),
          element('span', { className: 'sr-only', text: 'ちがうよ。' }),
          element('span', { className: 'right-answer', text: `こたえは ${problem.product}` }));
    }
  }
  const score = problems.length - missed.length - empty.length;
  const seconds = Math.round((Date.now() - started) / 1000);
  // A sheet given to a class: every answer typed goes to the server, which
  // marks it again itself; an empty box is not an answer.
  if (main.dataset.results) {
    for (const problem of problems) {
      if (problem.input.value === '') continue;
      queueResult(main.dataset.results, {
        p: main.dataset.pupil,
        a: main.dataset.assignment,
        position: problem.item.dataset.position,
        answer: problem.input.value,
        first: problem.input.value,
        carries: '',
        seconds: String(seconds),
      });
    }
  }
  record({
    kind: main.dataset.name,
    sheet: Number(main.dataset.sheet),
    score,
    total: problems.length,
    seconds,
    check: true
  });

  const heading = element('h2', { id: 'result-title', text: 'まるつけ できたよ', tabindex: '-1' });
  result.replaceChildren(
      heading, element('p', { id: 'score', className: 'score', text: `○ ${score} ／ ${problems.length}問` }),
      element('p', {
        id: 'result-words',
        text: score === problems.length ? 'ぜんぶ せいかい！' :
            missed.length > 0           ? '✕の 問題は、ひっ算で 1問ずつ たしかめよう。' :
                                          'のこりの 問題も やってみよう。',
      }),
      element(
          'div', { className: 'actions' },
          // The ✕ problems only (their places, after #: the server never sees them).
          element('a', {
            id: 'result-practice',
            className: 'action',
            text: 'ひっ算で れんしゅう',
            href: main.dataset.practice +
                (missed.length > 0 ? `#problems=${
                                         problems.filter((p) => missed.includes(p.index + 1))
                                             .map((p) => p.item.dataset.position)
                                             .join(',')}` :
                                     ''),
          }),
          element('a', {
            id: 'result-again',
            className: 'action secondary',
            href: main.dataset.again,
            text: 'もういちど 入れる'
          })));
  result.hidden = false;
  document.getElementById('how').hidden = true;
  keypad.hidden = true;
  markButton.hidden = true;
  board.classList.add('marked');
  drawHistory(history);
  heading.focus();
  const listed = (numbers) => numbers.map((n) => `${n}問め`).join('、');
  announce(
      `まるつけ できたよ。${problems.length}問のうち ${score}問 せいかい。` +
      (score === problems.length ? 'ぜんぶ せいかい！' : '') + (missed.length > 0 ? `✕は ${listed(missed)}。` : '') +
      (empty.length > 0 ? `まだ 入れていないのは ${listed(empty)}。` : ''));
}

function start() {
  addBoxes();
  document.getElementById('how').textContent =
      'かみに かいた こたえを、(1)から じゅんに 入れてね。ぜんぶ 入れたら「まるつけする」を おそう。';
  document.querySelector('.links').hidden = true;
  document.getElementById('work').append(result, board, history);
  drawHistory(history);
  highlight(0);

  list.addEventListener('focusin', (event) => {
    if (event.target.matches('.answer-box')) highlight(Number(event.target.dataset.index));
  });
  // Only digits stay in a box, whatever was typed or pasted; a Japanese
  // keyboard's full-width ones (０-９) count as digits.
  list.addEventListener('input', (event) => {
    const box = event.target;
    if (!box.matches('.answer-box')) return;
    const digits = box.value.replace(/[０-９]/g, (d) => String.fromCharCode(d.charCodeAt(0) - 0xfee0))
                       .replace(/[^0-9]/g, '')
                       .slice(0, MAX_DIGITS);
    if (digits !== box.value) box.value = digits;
    say(problems[Number(box.dataset.index)]);
  });
  list.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || !event.target.matches('.answer-box') || marked) return;
    event.preventDefault();
    next();
  });
  // A key pressed with a finger or the mouse leaves the focus in the box,
  // so a real keyboard can go on there too.
  keypad.addEventListener('mousedown', (event) => {
    if (event.target.closest('[data-key]')) event.preventDefault();
  });
  keypad.addEventListener('click', (event) => {
    const key = event.target.closest('[data-key]')?.dataset.key;
    if (key === undefined || marked) return;
    if (key === 'erase')
      erase();
    else if (key === 'next')
      next();
    else
      write(key);
  });
  markButton.addEventListener('click', markAll);
}

if (main && problems.length > 0) {
  start();
  noteConnection(main);
  linkHome(main);
  guardLinks(main, []);
  // Offline after the first visit: this page, and the sheet's practice page
  // its link leads to.
  keepForOffline(main, [main.dataset.again, main.dataset.practice]).catch(() => { main.dataset.offline = 'failed'; });
}
