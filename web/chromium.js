// Starts Debian's Chromium, headless, for the browser test and the demo's
// screenshot: the chromium found on PATH, a fresh profile that is removed
// again, nothing started in the background, and the sandbox left on
// unless running as root (where Chromium refuses it).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) { /* not here */ }
    }
  }
  return null;
}

// Runs use(page) in a fresh browser and closes it however use ends.
async function withPage(use) {
  const executablePath = findOnPath(['chromium', 'chromium-browser']);
  if (!executablePath) throw new Error('chromium is not on PATH');
  const asRoot = process.getuid && process.getuid() === 0;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'trc-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: !asRoot,  // --no-sandbox only as root
    args: ['--headless', '--disable-gpu', '--no-first-run',
           '--disable-background-networking', '--disable-component-update',
           '--disable-sync'],
    viewport: { width: 1100, height: 1000 },
  });
  try {
    return await use(context.pages()[0] || await context.newPage());
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// The page's player at a time, once it shows its terminal: waits (up to
// 30 s, for a loaded machine) until the player says it is there.
async function seekPlayer(page, seconds) {
  await page.waitForSelector('.ap-term-text .ap-line');
  await page.evaluate((time) => window.trcPlayer.seek(time), seconds);
  await page.waitForFunction((time) =>
      Math.abs(window.trcPlayer.getCurrentTime() - time) < 0.01,
      seconds, { timeout: 30000, polling: 50 }).catch(() => {});
}

module.exports = { withPage, seekPlayer };
