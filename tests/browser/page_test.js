// The page trc export --format html writes, looked at as a person would: in
// headless Chromium, from a real session recorded by trc record. Checks that
// it loads with no console errors, that the player shows the terminal at the
// recorded size, and that the text the player shows at a chosen time is
// what trc screen shows at that time; then, on long sessions made by
// scripts/make_session.py and on one with markup in every field, that the
// player fits the window, stays in view and moves where a time, a search
// hit or the address says, that the keys and controls work and that no
// recorded text becomes markup, and that the player stays in view while
// the tables scroll on windows of 1280x900 and 1920x1080. Writes
// screenshots of the pages.
//
// Usage: node page_test.js TRC OUTPUT_DIR
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { withPage, seekPlayer } = require('../../web/chromium');
const { lookAtLongSessions } = require('./long_session_checks');
const { lookAtPlayerInView } = require('./player_in_view_checks');

const [trc, outputDir] = process.argv.slice(2);
let failures = 0;
function check(ok, what, detail) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) {
    failures++;
    if (detail !== undefined) console.log(detail);
  }
}

// A session on a 100x30 terminal that is resized to 72x20 while it runs:
// colours, UTF-8 text, a part that scrolls off, a full-screen program's
// alternate screen, a last line. script(1) gives trc record its terminal;
// its input is empty, so that nothing script passes on is echoed. The
// resize comes after the first line and before the numbers, in that order
// however slow the machine: the session makes a file once it printed its
// first line, the resize waits for it and a second more (so that the two
// lie in different seconds of the records' clock), and the session waits
// until its own terminal has the new size (trc record stores the resize
// before it reads what the session prints after).
function recordSession(directory) {
  const printed = path.join(path.dirname(directory), 'first-line-printed');
  const quote = (text) => `'${text.replace(/'/g, `'\\''`)}'`;
  const session = [
    "printf '\\033[1;31mred\\033[0m \\033[30;42mgreen\\033[0m 中文 é\\n'",
    `: > ${quote(printed)}`,
    'while [ "$(stty size)" != "20 72" ]; do sleep 0.05; done',
    'sleep 2.2',
    'seq 1 40',
    "printf '\\033[?1049h\\033[2J\\033[Hfull screen\\033[?1049l'",
    'sleep 2.2',
    "printf 'done\\n'",
    // The last line's exact time is stored: the session ends a second
    // after it, so that half a second after it lies within the session.
    'sleep 1',
  ].join('; ');
  const inner = `stty cols 100 rows 30; ` +
      `(while [ ! -e ${quote(printed)} ]; do sleep 0.05; done; sleep 1.2; ` +
      `stty cols 72 rows 20 </dev/tty) & ` +
      `${quote(trc)} record --dir ${quote(directory)} -- sh -c ${quote(session)} </dev/null; wait`;
  const run = spawnSync('script', ['-qec', inner, '/dev/null'], {
    env: { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' },
    stdio: ['pipe', 'ignore', 'inherit'],
    timeout: 240000,
  });
  if (run.status !== 0) throw new Error(`recording the session failed: ${run.status}`);
  return path.join(directory, 'GR000000.trc');
}

async function main() {
  fs.mkdirSync(outputDir, { recursive: true });
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'trc-page-'));
  const recording = recordSession(path.join(scratch, 'rec'));
  const pagePath = path.join(outputDir, 'session.html');
  fs.rmSync(pagePath, { force: true });
  execFileSync(trc, ['export', recording, '--format', 'html', '--output', pagePath]);

  // The facts trc record stored: the start size and the resize.
  const facts = execFileSync(trc, ['cat', recording, '--tag', '~TF']).toString();
  check(/columns=100 rows=30 encoding=UTF-8/.test(facts) &&
        /columns=72 rows=20/.test(facts), 'the recording holds its sizes', facts);

  // Times inside the session, each taken from the recording: between the
  // first line in colour and the resize (trc record stores exact times, so
  // the two may lie within one second), half a second after the part that
  // scrolled off after the resize, and after the end.
  const cast = execFileSync(trc, ['export', recording, '--format', 'asciicast'])
      .toString().trim().split('\n').slice(1).map((line) => JSON.parse(line));
  const output = cast.filter((event) => event[1] === 'o');
  const seq = output.find((event) => event[2].includes('40'));
  check(seq !== undefined, 'the session printed its numbers');
  const resize = cast.find((event) => event[1] === 'r' && event[2] === '72x20');
  check(resize !== undefined && resize[0] > output[0][0] && resize[0] < seq[0],
        'the resize lies between the first line and the numbers', JSON.stringify(resize));
  const firstMoment = (output[0][0] + resize[0]) / 2;
  const moments = [
    { at: firstMoment, cols: '100', rows: '30' },
    { at: seq[0] + 0.5, cols: '72', rows: '20' },
    { at: output[output.length - 1][0] + 0.5, cols: '72', rows: '20' },
  ];
  for (const moment of moments) {
    moment.expected = execFileSync(trc, ['screen', recording, '--at', String(moment.at)])
        .toString().replace(/\n$/, '').split('\n');
  }

  // A recording whose data opens an HTML comment and a script element.
  const markupRecording = path.join(scratch, 'GR000001.trc');
  const data = '<!--<script>markup\r\n';
  fs.writeFileSync(markupRecording, Buffer.concat([
    Buffer.from('TIME=2024-03-01 07:59:58|TRVERSION=fixture|ENCRYPT=0\n\n'),
    Buffer.from([0xFE, 0xFF]),
    Buffer.from(`1R-${data.length}-59:58\n${data}\n\n`),
  ]));
  const markupPage = path.join(scratch, 'markup.html');
  execFileSync(trc, ['export', markupRecording, '--format', 'html', '--output', markupPage]);

  // A prompt at +1 s, a command typed on its row at +6 s and +7 s, and
  // café whose accent (U+0301) came a record after its e, at +9 s.
  const grownRecording = path.join(scratch, 'GR000002.trc');
  const record = (data, time) => {
    const bytes = Buffer.from(data);
    return Buffer.concat([Buffer.from([0xFE, 0xFF]),
                          Buffer.from(`1R-${bytes.length}-${time}\n`), bytes,
                          Buffer.from('\n\n')]);
  };
  fs.writeFileSync(grownRecording, Buffer.concat([
    Buffer.from('TIME=2024-03-01 07:59:58|TRVERSION=fixture|ENCRYPT=0\n\n'),
    record('$ ', '59:59'), record('rm -rf /srv/', '00:04'), record('x', '00:05'),
    record('\r\ncafe', '00:06'), record('\u0301 ok\r\n', '00:07'),
  ]));
  const grownPage = path.join(scratch, 'grown.html');
  execFileSync(trc, ['export', grownRecording, '--format', 'html', '--output', grownPage]);

  try {
    await withPage((page) => lookAtPage(page, pagePath, moments));
    await withPage((page) => lookAtMarkupPage(page, markupPage));
    await withPage((page) => lookAtGrownLines(page, grownPage));
    await lookAtLongSessions(trc, scratch, outputDir, check);
    await lookAtPlayerInView(trc, scratch, outputDir, check);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

async function lookAtPage(page, pagePath, moments) {
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  // Nothing may come from the network: the page is whole.
  const requests = [];
  page.on('request', (request) => {
    if (!request.url().startsWith('file:') && !request.url().startsWith('data:')) {
      requests.push(request.url());
    }
  });
  await page.goto('file://' + path.resolve(pagePath));
  await page.waitForSelector('.ap-term-text .ap-line');

  const size = () => page.evaluate(() => {
    const term = document.querySelector('.ap-term');
    return { cols: term.style.getPropertyValue('--term-cols'),
             rows: term.style.getPropertyValue('--term-rows'),
             lines: document.querySelectorAll('.ap-term-text .ap-line').length };
  });
  const start = await size();
  check(start.cols === '100' && start.rows === '30' && start.lines === 30,
        'the player starts at the recorded 100x30', JSON.stringify(start));

  for (const moment of moments) {
    await seekPlayer(page, moment.at);
    // Until the player draws the moment, up to 30 s on a loaded machine.
    await page.waitForFunction((wanted) => {
      const term = document.querySelector('.ap-term');
      const lines = Array.from(document.querySelectorAll('.ap-term-text .ap-line'),
                               (line) => line.textContent.replace(/\s+$/, ''));
      return term.style.getPropertyValue('--term-cols') === wanted.cols &&
          term.style.getPropertyValue('--term-rows') === wanted.rows &&
          JSON.stringify(lines) === JSON.stringify(wanted.expected);
    }, moment, { timeout: 30000, polling: 50 }).catch(() => {});
    const now = await size();
    check(now.cols === moment.cols && now.rows === moment.rows,
          `the player is ${moment.cols}x${moment.rows} at ${moment.at} s`,
          JSON.stringify(now));
    const shown = await page.evaluate(() =>
        Array.from(document.querySelectorAll('.ap-term-text .ap-line'),
                   (line) => line.textContent.replace(/\s+$/, '')));
    check(JSON.stringify(shown) === JSON.stringify(moment.expected),
          `the player shows what trc screen --at ${moment.at} shows`,
          `player:\n${shown.join('\n')}\ntrc screen:\n${moment.expected.join('\n')}`);
  }
  check(moments[0].expected[0] === 'red green 中文 é',
        'the first screen holds the coloured UTF-8 line', moments[0].expected[0]);

  // A record's link moves the player to its time.
  const link = Number(await page.locator('#records a[data-time]').first()
      .getAttribute('data-time'));
  await page.click('#records a[data-time]');
  // Read again until the seek shows, up to 30 s: a loaded machine is slow.
  let moved = await page.evaluate(() => window.trcPlayer.getCurrentTime());
  for (const end = Date.now() + 30000; Math.abs(moved - link) >= 0.01 && Date.now() < end;) {
    await page.waitForTimeout(100);
    moved = await page.evaluate(() => window.trcPlayer.getCurrentTime());
  }
  check(Math.abs(moved - link) < 0.01, 'a record link seeks the player',
        `${moved} for ${link}`);

  const damaged = await page.locator('tr.damaged').count();
  check(damaged === 0, 'a sound recording marks no damage');
  check(errors.length === 0, 'no console errors', errors.join('\n'));
  check(requests.length === 0, 'nothing fetched from the network', requests.join('\n'));

  await seekPlayer(page, moments[0].at);
  const shot = path.join(outputDir, 'session.png');
  await page.screenshot({ path: shot, fullPage: true });
  check(fs.statSync(shot).size > 0, `screenshot written to ${shot}`);
}

// Recorded "<!--<script>" leaves the player and the rest of the page whole.
async function lookAtMarkupPage(page, pagePath) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto('file://' + path.resolve(pagePath));
  const shown = await page.waitForSelector('.ap-term-text .ap-line', { timeout: 30000 })
      .then(() => true, () => false);
  check(shown, 'a recording that holds "<!--<script>" still shows the player');
  if (shown) await seekPlayer(page, 0.5);
  const read = () => page.evaluate(() =>
      Array.from(document.querySelectorAll('.ap-term-text .ap-line'),
                 (line) => line.textContent).join('\n'));
  let text = await read();
  for (const end = Date.now() + 30000; !text.includes('<!--<script>markup') && Date.now() < end;) {
    await page.waitForTimeout(100);
    text = await read();
  }
  check(text.includes('<!--<script>markup'), 'the player shows the markup as text', text);
  check(errors.length === 0, 'no errors on the page with markup', errors.join('\n'));
}

// The page's search gives a hit the moment its match appeared on the row,
// and compares text in NFC: é typed as one character finds e and U+0301.
async function lookAtGrownLines(page, pagePath) {
  await page.goto('file://' + path.resolve(pagePath));
  const cases = [
    { query: '$', time: '1.5', label: '0:01' },
    { query: 'rm -rf', time: '6.5', label: '0:06' },
    { query: '/srv/x', time: '7.5', label: '0:07' },
    { query: 'caf\u00e9', time: '9.5', label: '0:09' },
    { query: 'cafe\u0301', time: '9.5', label: '0:09' },
    { query: 'caf', time: '8.5', label: '0:08' },
  ];
  for (const c of cases) {
    // Each search starts from none, so that no hit of the one before counts.
    await page.fill('#q', '');
    await page.waitForFunction(() => document.querySelectorAll('#hits li').length === 0,
                               null, { timeout: 30000, polling: 50 }).catch(() => {});
    await page.fill('#q', c.query);
    const found = await page.waitForFunction((wanted) => {
      const link = document.querySelector('#hits li a');
      return link !== null && document.querySelectorAll('#hits li').length === 1 &&
          link.getAttribute('data-time') === wanted.time &&
          link.textContent === wanted.label;
    }, c, { timeout: 30000, polling: 50 }).then(() => true, () => false);
    const hits = await page.evaluate(() => Array.from(
        document.querySelectorAll('#hits li'),
        (hit) => hit.querySelector('a').getAttribute('data-time') + ' ' + hit.textContent));
    check(found, `the page's search finds '${c.query}' at ${c.time} s`, hits.join('\n'));
  }
}

main().then(() => process.exit(failures ? 1 : 0), (error) => {
  console.log(`FAILED: ${error.stack || error}`);
  process.exit(1);
});
