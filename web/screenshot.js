// Writes a screenshot of a page that trc export --format html wrote, with
// its player at a time:  node screenshot.js PAGE.html OUT.png [SECONDS]
'use strict';
const path = require('path');
const { withPage, seekPlayer } = require('./chromium');

const [pagePath, shot, seconds] = process.argv.slice(2);
withPage(async (page) => {
  await page.goto('file://' + path.resolve(pagePath));
  await seekPlayer(page, Number(seconds || 0));
  await page.screenshot({ path: shot, fullPage: true });
}).catch((error) => {
  console.error(`screenshot.js: ${error.message}`);
  process.exit(1);
});
