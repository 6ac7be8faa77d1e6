// Times how long a page that trc export --format html wrote takes in
// headless Chromium, from the start of loading until its player shows its
// terminal and its first table its first rows; median of RUNS loads, each
// in a fresh page.  node page_load.js PAGE.html [RUNS]
'use strict';
const path = require('path');
const { withPage } = require('./chromium');

const [pagePath, runs] = process.argv.slice(2);
withPage(async (page) => {
  const times = [];
  for (let run = 0; run < Number(runs || 5); run++) {
    await page.goto('about:blank');
    const start = Date.now();
    await page.goto('file://' + path.resolve(pagePath), { waitUntil: 'commit' });
    await page.waitForSelector('.ap-term-text .ap-line', { timeout: 60000 });
    await page.waitForSelector('#records .row', { timeout: 60000 });
    times.push(Date.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(JSON.stringify({ median: times[times.length >> 1], min: times[0],
                               max: times[times.length - 1] }));
}).catch((error) => {
  console.error(`page_load.js: ${error.message}`);
  process.exit(1);
});
