// A new version of the game on the host, for web/test/browser_test.js: a reload while the old version's page
// is open still runs the old version whole (its worker fetched the new one and keeps it waiting); the next
// launch, once no page of the old one is open, runs the new version, and only the new version's cache is
// left. Played on a copy of the build whose page and worker are changed as a new build would change them.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

module.exports = async function newVersionAtNextLaunch(t, browser, dir) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'twofold-web-'));
  const { server, port } = await (async () => {
    for (const f of fs.readdirSync(dir)) if (fs.statSync(path.join(dir, f)).isFile()) fs.copyFileSync(path.join(dir, f), path.join(copy, f));
    return t.servePage(copy);
  })();
  const result = {};
  try {
    const url = `http://127.0.0.1:${port}/?seed=3`;
    const context = await browser.createBrowserContext();
    const build = (page) => page.evaluate(() => document.querySelector('meta[name=build]') ? 'new' : 'old');
    const cacheNames = (page) => page.evaluate(() => caches.keys());
    let page = await t.preparePage(context);
    await page.goto(url);
    await t.started(page, 90000);
    await page.evaluate(() => navigator.serviceWorker.ready);
    result.cachesBefore = await cacheNames(page);

    // The new build: another page, another worker version (the packed copies of both would be stale).
    const edit = (name, from, to) => {
      const file = path.join(copy, name), text = fs.readFileSync(file, 'utf8');
      if (!text.includes(from)) throw new Error(`${name} has no ${from}`);
      fs.writeFileSync(file, text.replace(from, to));
      for (const packed of ['.br', '.gz']) fs.rmSync(file + packed, { force: true });
    };
    edit('index.html', '<title>', '<meta name="build" content="new"><title>');
    const version = /const VERSION = "([0-9a-f]+)"/.exec(fs.readFileSync(path.join(copy, 'sw.js'), 'utf8'));
    if (!version) throw new Error('sw.js names no version');
    edit('sw.js', version[0], 'const VERSION = "0new"');

    await page.reload();
    await t.started(page, 90000);
    const waiting = await page.waitForFunction(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return r && r.waiting !== null;
    }, { timeout: 30000, polling: 200 }).then(() => true, () => false);
    result.reloaded = await build(page);
    t.check(waiting && result.reloaded === 'old', 'a reload keeps the running version while the new one waits',
      { waiting, build: result.reloaded });

    await page.close();
    await new Promise((r) => setTimeout(r, 500));  // the old version's last page gone, the new worker takes over
    page = await t.preparePage(context);
    await page.goto(url);
    await t.started(page, 90000);
    result.launched = await build(page);
    result.cachesAfter = await cacheNames(page);
    t.check(result.launched === 'new' && result.cachesAfter.length === 1 && result.cachesAfter[0] === 'twofold-town-0new',
      'the next launch runs the new version, with only its cache left', result);
    await context.close();
  } finally {
    server.kill();
    fs.rmSync(copy, { recursive: true, force: true });
  }
  return result;
};
