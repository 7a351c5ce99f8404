// Runs the pupils' page's own hint() (web/assets/practice.js) on problems
// read from a file and prints the kind of slip it names, one line a problem.
// Usage: node hint_kinds.mjs practice.js cases.txt
// A case line: "multiplicand multiplier written noted", written most
// significant first, noted one character a place from the ones, '-' for none.
import {readFileSync} from 'node:fs';

const [source, casesFile] = process.argv.slice(2);
const page = readFileSync(source, 'utf8');

// The text of a top-level declaration that starts with `head`: up to its
// closing brace or bracket, matched by counting.
function declaration(head) {
  const start = page.indexOf(head);
  if (start < 0) throw new Error(`${head} not found in ${source}`);
  const open = page.slice(start).search(/[[{]/) + start;
  const close = page[open] === '{' ? '}' : ']';
  let depth = 0;
  for (let i = open; i < page.length; i += 1) {
    if (page[i] === page[open]) depth += 1;
    if (page[i] === close) depth -= 1;
    if (depth === 0) return page.slice(start, i + 1);
  }
  throw new Error(`${head} does not end`);
}

const hintOf = new Function([
  declaration('const PLACES ='),
  declaration('function digitsOf('),
  declaration('function expected('),
  declaration('function hint('),
  'return { expected, hint };',
].join('\n'))();

const KINDS = [
  ['くり上がりをたしわすれ', 'carry-forgotten'],
  ['くり上がりの数', 'carry-wrong'],
  ['さいごのくり上がり', 'last-carry'],
  ['九九', 'times-table'],
  ['まだ空いて', 'empty'],
];

const out = [];
for (const line of readFileSync(casesFile, 'utf8').split('\n')) {
  if (!line) continue;
  const [multiplicand, multiplier, written, noted] = line.split(' ');
  const problem = { multiplicand: Number(multiplicand), multiplier: Number(multiplier) };
  problem.product = problem.multiplicand * problem.multiplier;
  problem.plan = hintOf.expected(problem);
  problem.written = written.split('').reverse().map(Number);
  problem.noted = problem.plan.a.map((_, k) => (/[0-9]/.test(noted[k] ?? '-') ? Number(noted[k]) : null));
  const wrong = problem.plan.digits.findIndex((digit, place) => problem.written[place] !== digit);
  const words = hintOf.hint(problem, wrong);
  out.push(`${wrong} ${KINDS.find(([text]) => words.includes(text))?.[1] ?? 'unknown'}`);
}
process.stdout.write(out.join('\n') + '\n');
