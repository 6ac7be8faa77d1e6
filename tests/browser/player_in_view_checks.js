// The page's player stays in view while its tables scroll: on windows of
// 1280x900 and 1920x1080, for a 100x30 terminal (taller than most of the
// lower window at full size) and a 120-column one, with and without a
// search's hits, the player's box lies within the window after the page
// and a table are scrolled to their ends, with the tables' rows showing
// below it; a 100x80 terminal, too tall even at the least text, keeps its
// frame in view, and the frame scrolls down to the player's last row.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { withPage } = require('../../web/chromium');

const makeSession = path.join(__dirname, '../../scripts/make_session.py');
const WINDOWS = [{ width: 1280, height: 900 }, { width: 1920, height: 1080 }];

// A session on a COLUMNSxROWS terminal: 600 lines of output, ten a second.
function tallRecording(file, columns, rows) {
  const record = (tag, data, seconds) => {
    const bytes = Buffer.from(data);
    const minute = String(Math.floor(seconds / 60) % 60).padStart(2, '0');
    const second = String(seconds % 60).padStart(2, '0');
    return Buffer.concat([Buffer.from([0xfe, 0xff]),
      Buffer.from(`${tag}R-${bytes.length}-${minute}:${second}\n`), bytes,
      Buffer.from('\n\n')]);
  };
  const records = [Buffer.from('TIME=2026-12-24 10:00:00|TRVERSION=layout|ENCRYPT=0\n\n'),
    record('~TF', `TRC-SESSION columns=${columns} rows=${rows} encoding=UTF-8 tag=1\n`, 0)];
  for (let n = 0; n < 600; n++) {
    records.push(record('1', `output line ${String(n).padStart(4, '0')}\r\n`, Math.floor(n / 10)));
  }
  fs.writeFileSync(file, Buffer.concat(records));
}

// Reads again until the value is as wanted or 30 s have passed.
async function settled(page, read, wanted) {
  const end = Date.now() + 30000;
  let value = await read();
  while (!wanted(value) && Date.now() < end) {
    await page.waitForTimeout(100);
    value = await read();
  }
  return value;
}

// Where the player (or its frame) is on the window, and how many of the
// tables' rows show whole below the stage.
const layout = (page, shown) => page.evaluate((selector) => {
  const player = document.querySelector(selector).getBoundingClientRect();
  // The frame clips what does not fit it.
  const frame = document.getElementById('player-frame').getBoundingClientRect();
  const stage = document.getElementById('stage').getBoundingClientRect();
  const rowsSeen = Array.from(document.querySelectorAll('#records .box .row'))
      .filter((row) => {
        const box = row.getBoundingClientRect();
        return box.top >= stage.bottom && box.bottom <= window.innerHeight;
      }).length;
  return { top: player.top, bottom: player.bottom, left: player.left, right: player.right,
           frameTop: frame.top, frameBottom: frame.bottom, frameRight: frame.right,
           width: window.innerWidth, height: window.innerHeight, rowsSeen,
           scrolled: window.scrollY };
}, shown);
// The least rows a table keeps in sight (page.js sizes a box to 8 at least).
const LEAST_ROWS = 8;
const inView = (at) => at.top >= 0 && at.bottom <= at.height && at.left >= 0 &&
    at.right <= at.width && at.top >= at.frameTop - 1 && at.bottom <= at.frameBottom + 1 &&
    at.right <= at.frameRight + 1 && at.rowsSeen >= LEAST_ROWS;

// Scrolls the page and the first table to their ends.
async function scrollTables(page) {
  await page.evaluate(() => {
    window.scrollTo(0, document.documentElement.scrollHeight);
    const box = document.querySelector('#records .box');
    box.scrollTop = box.scrollHeight;
  });
}

async function lookAtPlayerInView(trc, scratch, outputDir, check) {
  const tall = path.join(scratch, 'tall.trc');
  tallRecording(tall, 100, 30);
  const taller = path.join(scratch, 'taller.trc');
  tallRecording(taller, 100, 80);
  const wide = path.join(scratch, 'wide-in-view.trc');
  execFileSync('python3', [makeSession, wide, '3000', '120']);
  const player = '#player .ap-player';
  const frame = '#player-frame';
  const sessions = [
    { name: '100x30', recording: tall, search: 'output line 01', shown: player },
    { name: '120x24', recording: wide, search: 'item0010', shown: player },
    { name: '100x80', recording: taller, search: 'output line 01', shown: frame },
  ];
  for (const session of sessions) {
    session.page = path.join(outputDir, `in-view-${session.name}.html`);
    fs.rmSync(session.page, { force: true });
    execFileSync(trc, ['export', session.recording, '--format', 'html', '--output',
                       session.page]);
  }
  await withPage(async (page) => {
    for (const size of WINDOWS) {
      await page.setViewportSize(size);
      for (const session of sessions) {
        const what = `a ${session.name} player on a ${size.width}x${size.height} window`;
        await page.goto('file://' + path.resolve(session.page));
        await page.waitForSelector('.ap-term-text .ap-line');
        await page.waitForSelector('#records .row');
        await scrollTables(page);
        // Until the page has scrolled and drawn the rows there.
        let at = await settled(page, async () => {
          await scrollTables(page);
          return layout(page, session.shown);
        }, (now) => now.scrolled > 0 && inView(now));
        check(inView(at), `${what} stays in view as the tables scroll`, JSON.stringify(at));

        // The hits of a search take room in the stage: the player still fits.
        await page.fill('#q', session.search);
        await page.waitForSelector('#hits li');
        at = await settled(page, async () => {
          await scrollTables(page);
          return layout(page, session.shown);
        }, inView);
        check(inView(at), `${what} stays in view with a search's hits`, JSON.stringify(at));
        if (session.shown === frame) {
          // The player's last row is reached by turning the wheel on its frame.
          const box = await page.locator(frame).boundingBox();
          await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
          const reached = await settled(page, async () => {
            await page.mouse.wheel(0, 400);
            return page.evaluate(() => {
              const box = document.getElementById('player-frame');
              const player = document.querySelector('#player .ap-player').getBoundingClientRect();
              return { clipped: box.scrollHeight > box.clientHeight, scrolled: box.scrollTop,
                       bottom: player.bottom, frame: box.getBoundingClientRect().bottom };
            });
          }, (now) => now.clipped && now.scrolled > 0 && now.bottom <= now.frame + 1);
          check(reached.clipped && reached.scrolled > 0 && reached.bottom <= reached.frame + 1,
                `${what} scrolls in its frame to its last row`, JSON.stringify(reached));
        }
        await page.screenshot({
          path: path.join(outputDir, `in-view-${session.name}-${size.width}.png`) });
      }
    }
  });
}

module.exports = { lookAtPlayerInView };
