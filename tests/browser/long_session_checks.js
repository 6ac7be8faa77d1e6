// The page of long sessions in headless Chromium: a 120-column session of
// 3000 records fits the window; a 250-column one keeps its text at 10 px and
// scrolls sideways; a time clicked deep in a table moves the player there
// and into view; the search finds a line and moves the player to it; #t=
// and #q= open where they say; the keys and the controls work; markup in
// the header, the file name, the tag, the received and the typed data
// stays text. Screenshots go to OUTPUT_DIR.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { withPage } = require('../../web/chromium');

const makeSession = path.join(__dirname, '../../scripts/make_session.py');
const MARKUP = '<img src=x onerror="window.planted=1"><script>window.planted=2</script>&amp;';
// The header line ends within its first 100 bytes.
const HEADER_MARKUP = '<img src=x onerror=planted=3>&amp;';

function exportPage(trc, recording, page, extra) {
  fs.rmSync(page, { force: true });
  execFileSync(trc, ['export', recording, '--format', 'html', '--output', page,
                     ...(extra || [])]);
  return page;
}

// A recording of a few records whose every field holds markup: the
// header's version text, the tag, received and typed data.
function markupRecording(file) {
  const record = (tag, direction, data, second) => {
    const bytes = Buffer.from(data);
    return Buffer.concat([Buffer.from([0xfe, 0xff]),
      Buffer.from(`${tag}${direction}-${bytes.length}-00:${String(second).padStart(2, '0')}\n`),
      bytes, Buffer.from('\n\n')]);
  };
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from(`TIME=2026-12-24 10:00:00|TRVERSION=${HEADER_MARKUP}|ENCRYPT=0\n\n`),
    record('<i>', 'R', `plain line ${MARKUP}\r\n`, 1),
    record('<i>', 'S', `typed ${MARKUP}\r`, 2),
    record('<i>', 'R', `after ${MARKUP}\r\n`, 3),
  ]));
}

async function open(page, file, hash) {
  await page.goto('file://' + path.resolve(file) + (hash || ''));
  await page.waitForSelector('.ap-term-text .ap-line');
  await page.waitForSelector('#records .row');
  await page.waitForFunction(() => window.trcPlayer !== undefined &&
      document.querySelector('.ap-term').style.getPropertyValue('--term-cols') !== '',
      null, { timeout: 30000, polling: 50 });
}

const playerTime = (page) => page.evaluate(() => window.trcPlayer.getCurrentTime());
// Reads again until the value is as wanted or 30 s have passed: a loaded
// machine can take longer than a fixed wait to seek or draw.
async function settled(page, read, wanted) {
  const end = Date.now() + 30000;
  let value = await read();
  while (!wanted(value) && Date.now() < end) {
    await page.waitForTimeout(100);
    value = await read();
  }
  return value;
}
const inView = (page) => page.evaluate(() => {
  const box = document.querySelector('#player .ap-player').getBoundingClientRect();
  return box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 &&
      box.right <= window.innerWidth;
});
const screenText = (page) => page.evaluate(() =>
  Array.from(document.querySelectorAll('.ap-term-text .ap-line'), (l) => l.textContent).join('\n'));

async function lookAtLongSessions(trc, scratch, outputDir, check) {
  const wide = path.join(scratch, 'wide.trc');
  execFileSync('python3', [makeSession, wide, '3000', '120']);
  const widePage = exportPage(trc, wide, path.join(outputDir, 'wide.html'));
  const wider = path.join(scratch, 'wider.trc');
  execFileSync('python3', [makeSession, wider, '30', '250']);
  const widerPage = exportPage(trc, wider, path.join(outputDir, 'wider.html'));
  const planted = path.join(scratch, `${MARKUP.replace(/\//g, '_')}.trc`);
  markupRecording(planted);
  const plantedPage = path.join(outputDir, 'markup.html');
  fs.rmSync(plantedPage, { force: true });
  execFileSync(trc, ['export', planted, '--format', 'html', '--input', '--output', plantedPage]);

  await withPage(async (page) => {
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('dialog', (dialog) => { errors.push(`dialog: ${dialog.message()}`); dialog.dismiss(); });

    // A 120-column session fits the window, its text 10 px or more.
    await open(page, widePage);
    const fits = (fit) => fit.cols === '120' && fit.page <= fit.window &&
        fit.right <= fit.window && fit.font >= 10;
    const fit = await settled(page, () => page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      window: window.innerWidth,
      right: document.querySelector('#player .ap-player').getBoundingClientRect().right,
      font: parseFloat(getComputedStyle(document.querySelector('.ap-term')).fontSize),
      cols: document.querySelector('.ap-term').style.getPropertyValue('--term-cols'),
    })), fits);
    check(fits(fit), 'a 120-column session fits the window', JSON.stringify(fit));

    // Nothing covers the paused screen; the controls show on hover.
    const start = await page.evaluate(() => {
      const overlay = document.querySelector('#player .ap-overlay-start');
      return overlay ? getComputedStyle(overlay).display : 'none';
    });
    check(start === 'none', 'nothing covers the paused screen', start);
    await page.hover('#player .ap-term');
    const shown = await settled(page, () => page.evaluate(() =>
      getComputedStyle(document.querySelector('#player .ap-control-bar')).opacity),
      (opacity) => opacity === '1');
    check(shown === '1', 'the controls show on hover', shown);
    await page.mouse.move(5, 5);

    // A time deep in the table: the player moves there and is in view.
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await page.evaluate(() => {
      const box = document.querySelector('#records .box');
      box.scrollTop = box.scrollHeight * 0.8;
    });
    // Until the rows there are built.
    await settled(page, () => page.evaluate(() => {
      const link = document.querySelectorAll('#records .box a[data-time]')[3];
      return link ? Number(link.getAttribute('data-time')) : 0;
    }), (time) => time > 100);
    // The link's time is read and the link clicked in one step: the rows
    // are built as they scroll, so a second look may find another row there.
    const wanted = await page.evaluate(() => {
      const link = document.querySelectorAll('#records .box a[data-time]')[3];
      link.click();
      return Number(link.getAttribute('data-time'));
    });
    const clicked = await settled(page, () => playerTime(page),
                                  (time) => Math.abs(time - wanted) < 0.01);
    check(Math.abs(clicked - wanted) < 0.01 && wanted > 100,
          `a time clicked deep in the table moves the player to ${wanted} s`, String(clicked));
    check(await inView(page), 'the player is in view after the click',
          String(await page.evaluate(() => window.scrollY)));
    await page.screenshot({ path: path.join(outputDir, 'wide.png') });

    // The usual keys work from the page: the right arrow moves on 5 s.
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    const before = await playerTime(page);
    await page.keyboard.press('ArrowRight');
    const after = await settled(page, () => playerTime(page),
                                (time) => Math.abs(time - before - 5) < 0.6);
    check(Math.abs(after - before - 5) < 0.6, 'the right arrow moves the player on 5 s',
          `${before} -> ${after}`);

    // The search finds a line and moves the player to it.
    await page.fill('#q', 'item002501');
    await page.waitForSelector('#hits li');
    const hits = await page.locator('#hits li').allTextContents();
    check(hits.length >= 1 && hits.every((hit) => hit.includes('item002501')),
          'the search lists the lines that hold the text', hits.join('\n'));
    await page.click('#hits li a');
    const found = await settled(page, () => screenText(page),
                                (text) => text.includes('item002501'));
    check(found.includes('item002501'), 'a hit moves the player to the line', found);
    const address = new URLSearchParams(new URL(page.url()).hash.slice(1));
    check(address.get('q') === 'item002501' && Number(address.get('t')) > 0,
          'the address carries the search and the moment', page.url());
    await page.screenshot({ path: path.join(outputDir, 'search.png') });

    // #t= and #q= open where they say.
    await open(page, widePage, '#t=123.5');
    const opening = await settled(page, () => playerTime(page),
                                  (time) => Math.abs(time - 123.5) < 0.01);
    check(Math.abs(opening - 123.5) < 0.01, '#t=123.5 opens at 123.5 s', String(opening));
    await open(page, widePage, '#q=item001000');
    await page.waitForSelector('#hits li');
    const query = await page.inputValue('#q');
    const opened = await settled(page, () => screenText(page),
                                 (text) => text.includes('item001000'));
    check(query === 'item001000' && opened.includes('item001000'),
          '#q=item001000 opens with the search and the player at its first hit',
          `${query}\n${opened}`);

    // Too wide to fit at 10 px: the text stays 10 px and the player scrolls.
    await open(page, widerPage);
    const side = await page.evaluate(() => {
      const frame = document.getElementById('player-frame');
      return { font: parseFloat(getComputedStyle(document.querySelector('.ap-term')).fontSize),
               scrolls: frame.scrollWidth > frame.clientWidth,
               page: document.documentElement.scrollWidth, window: window.innerWidth };
    });
    check(side.font === 10 && side.scrolls && side.page <= side.window,
          'a 250-column player keeps 10 px text and scrolls sideways', JSON.stringify(side));

    // Markup in every field stays text.
    await open(page, plantedPage);
    await page.fill('#q', 'onerror');
    await page.waitForSelector('#hits li');
    await settled(page, () => page.locator('#hits li').count(), (count) => count >= 3);
    const markup = await page.evaluate((text) => ({
      planted: window.planted,
      elements: document.querySelectorAll('img, i, b').length +
          document.querySelectorAll('script:not([id])').length - 2,
      title: document.title,
      heading: document.querySelector('h1').textContent,
      header: document.querySelector('table.facts code').textContent,
      tables: Array.from(document.querySelectorAll('#records h3'), (h) => h.textContent),
      rows: Array.from(document.querySelectorAll('#records .row'), (r) => r.textContent),
      hits: Array.from(document.querySelectorAll('#hits li'), (h) => h.textContent),
      text,
    }), MARKUP);
    check(markup.planted === undefined && markup.elements === 0,
          'no planted markup became an element or ran', JSON.stringify(markup));
    check(markup.heading.includes(MARKUP.replace(/\//g, '_')) &&
          markup.header.includes(HEADER_MARKUP) &&
          markup.tables.every((title) => title.includes('<i>')) &&
          markup.rows.filter((row) => row.includes(MARKUP)).length === 3 &&
          markup.hits.length === 3 && markup.hits.every((hit) => hit.includes(MARKUP)),
          'the planted markup shows as text in the file name, header, tags, rows and hits',
          JSON.stringify(markup, null, 1));
    await page.screenshot({ path: path.join(outputDir, 'markup.png'), fullPage: true });
    check(errors.length === 0, 'no errors on the long pages', errors.join('\n'));
  });
}

module.exports = { lookAtLongSessions };
