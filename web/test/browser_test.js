#!/usr/bin/env node
// The web version in a real browser: headless Chromium at a phone's size with a touch screen, driven over
// the DevTools protocol. It taps the start button and steers the hole with one finger (real touch events),
// checks from screenshots and from the game's own queries that the hole moved and money changed, and reloads
// the page to check that the progress is still there; then reloads and kills the tab at random moments of
// the automatic player's play and checks that no committed change is lost. Prints one JSON line of
// measurements (first playable frame, the same under 4x CPU throttling, the game loop's time per frame);
// two tabs of one profile: the second waits under a card and writes nothing of the save until the first closes;
// exit status 0 when every check held, 1 otherwise.
//
//   node web/test/browser_test.js [--dir build/web] [--chromium /usr/bin/chromium] [--shots DIR] [--measure]
//                                 [--save-rounds N]   (4 reloads and kills; 100 with TWOFOLD_LONG=1)
//
// --measure adds the throttled start, a longer frame-time sample and the game's own frame report over 30 s of
// the automatic player (not needed for the checks).
'use strict';
const fs = require('fs');
const { spawn } = require('child_process');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const installsAndPlaysOffline = require('./install');
const newVersionAtNextLaunch = require('./update');

const args = process.argv.slice(2);
const opt = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const ROOT = path.resolve(__dirname, '..', '..');
const DIR = path.resolve(opt('--dir', path.join(ROOT, 'build', 'web')));
const CHROMIUM = opt('--chromium', '/usr/bin/chromium');
const SHOTS = opt('--shots', null);
const MEASURE = args.includes('--measure');
const VIEW = { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

const failures = [];
function check(ok, label, detail) {
  if (!ok) failures.push(detail === undefined ? label : `${label}: ${JSON.stringify(detail)}`);
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The built page, served as ./play --web serves it (tools/web/serve.py: compressed, with its headers), on
// this machine only. A page under the save test posts the whole save to a second server the moment it is cut
// off (see cutOff): it keeps the last one, and holds the answer to a cut that ends in a killed tab, so that
// the page stays blocked, with no frame after it, until it dies.
const cut = { snapshot: null, held: null };
function servePage(dir = DIR) {
  const server = spawn('python3', [path.join(ROOT, 'tools', 'web', 'serve.py'), '--dir', dir, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (d) => {
      text += d;
      const m = /http:\/\/[\d.]+:(\d+)\//.exec(text);
      if (m) resolve({ server, port: Number(m[1]) });
    });
    server.on('exit', (code) => reject(new Error('tools/web/serve.py stopped: ' + code)));
  });
}
function serveSnapshots() {
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      cut.snapshot = JSON.parse(body);
      if (req.url.includes('hold')) cut.held = res;
      else { res.writeHead(204, { 'Access-Control-Allow-Origin': '*' }); res.end(); }
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Waits until the page's game has shown its first playable frame; the milliseconds since navigation.
async function started(page, timeoutMs) {
  await page.waitForFunction(() => window.twofold && (window.twofold.firstPlayableMs !== null || window.twofold.errors.length),
    { timeout: timeoutMs, polling: 50 });
  const t = await page.evaluate(() => ({ ms: window.twofold.firstPlayableMs, errors: window.twofold.errors }));
  if (t.errors.length) throw new Error('the page reported: ' + t.errors.join('; '));
  return t.ms;
}
const query = (page, target) => page.evaluate((t) => window.twofold.query(t), target);
async function value(page, target) {
  const a = await query(page, target);
  if (a.error) throw new Error(`query ${JSON.stringify(target)}: ${a.error}`);
  return a.value;
}

// A screen point of the game (drawable pixels, origin bottom-left) in the page's CSS pixels.
async function toPage(page, p) {
  return page.evaluate(([x, y]) => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    return { x: r.left + x * r.width / c.width, y: r.top + (c.height - y) * r.height / c.height };
  }, p);
}

// Colour statistics of a screenshot, decoded by the page itself: how many distinct colours it has, and the
// share of pixels that differ from another screenshot.
async function compare(page, a, b) {
  return page.evaluate(async (pa, pb) => {
    async function pixels(b64) {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = new OffscreenCanvas(img.width, img.height), g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height).data;
    }
    const x = await pixels(pa), y = await pixels(pb);
    const colours = new Set();
    let changed = 0;
    for (let i = 0; i < x.length; i += 4) {
      colours.add((x[i] >> 3) << 10 | (x[i + 1] >> 3) << 5 | (x[i + 2] >> 3));
      if (Math.abs(x[i] - y[i]) + Math.abs(x[i + 1] - y[i + 1]) + Math.abs(x[i + 2] - y[i + 2]) > 48) changed++;
    }
    return { colours: colours.size, changedShare: changed / (x.length / 4) };
  }, a, b);
}
async function shot(page, name) {
  const b64 = await page.screenshot({ encoding: 'base64' });
  if (SHOTS) { fs.mkdirSync(SHOTS, { recursive: true }); fs.writeFileSync(path.join(SHOTS, name), Buffer.from(b64, 'base64')); }
  return b64;
}

// A phone's browser lets a page make sound only after the player's first activation (the end of a tap,
// a key: not the start of a touch). Headless Chromium does not hold pages to that (and counts the test's
// own calls as activations), so the page's audio is held to it here: a context made before the first
// activation starts suspended, and resume() does nothing outside the few seconds after one.
function phoneAudioPolicy() {
  const Base = window.AudioContext;
  if (!Base) return;
  let activatedAt = -Infinity;
  for (const kind of ['pointerup', 'touchend', 'mousedown', 'keydown', 'click'])
    window.addEventListener(kind, (e) => { if (e.isTrusted) activatedAt = performance.now(); }, true);
  const active = () => performance.now() - activatedAt < 5000;
  const resume = Base.prototype.resume;
  window.AudioContext = class extends Base {
    constructor(...a) {
      super(...a);
      if (activatedAt < 0) this.suspend();
    }
    resume() { return active() ? resume.call(this) : Promise.resolve(); }
  };
  window.webkitAudioContext = window.AudioContext;
  // A phone refuses vibration before the first activation, with a console error: count any such call.
  // (Headless Chromium counts a page as activated from the start: it is held to the same rule here.)
  Object.defineProperty(Navigator.prototype, 'userActivation', {
    configurable: true, get: () => ({ hasBeenActive: activatedAt >= 0, isActive: active() }),
  });
  window.vibrationsBeforeTap = 0;
  if (navigator.vibrate) {
    const vibrate = navigator.vibrate.bind(navigator);
    navigator.vibrate = (p) => { if (activatedAt < 0) { window.vibrationsBeforeTap++; return false; } return vibrate(p); };
  }
}

// A page held to a phone's sound rule, whose console errors and warnings are faults (a normal load and
// play print none).
async function preparePage(context, view = VIEW) {
  const page = await context.newPage();
  await page.setViewport(view);
  await page.evaluateOnNewDocument(phoneAudioPolicy);
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') failures.push(`page console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => failures.push('page error: ' + e.message));
  return page;
}
async function newPage(browser, url) {
  const context = await browser.createBrowserContext();
  return { context, page: await preparePage(context) };
}

// Taps the start button as a player does (again while the loading panel still covers it) until the level
// is on: whether it came on.
async function tapToPlay(page) {
  const button = await value(page, { object: '/Canvas/StartScreen/StartButton', property: 'position' });
  const at = await toPage(page, button);
  const playing = () => value(page, { component: 'UIManager', field: 'ingameCanvas.@active' });
  for (let i = 0; i < 40 && !(await playing()); i++) {
    await page.touchscreen.tap(at.x, at.y);
    await sleep(250);
  }
  return playing();
}

// One finger from a to b over `ms` milliseconds, in steps of one frame, then lifted.
async function drag(page, a, b, ms) {
  const steps = Math.max(2, Math.round(ms / 16));
  await page.touchscreen.touchStart(a.x, a.y);
  for (let i = 1; i <= steps; i++) {
    await page.touchscreen.touchMove(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps);
    await sleep(16);
  }
  await page.touchscreen.touchEnd();
}

// Before the game's first frame, the save as the game opened it (the file with the journal replayed over it).
function recordOpenedSave() {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get() { return module; },
    set(m) {
      module = m;
      const pre = m.preMainLoop;
      m.preMainLoop = function () {
        if (window.openedSave === undefined) window.openedSave = JSON.parse(m.ccall('twofold_save_values', 'string', [], []));
        return pre && pre.apply(this, arguments);
      };
    },
  });
}

// The page cuts itself off at the end of a frame: the first after `frames` in which the game committed a
// change (the fold into IndexedDB cannot be through yet), or frame `frames` + 600 if none came. It posts its
// whole save, then either dies in the middle of play (the test kills its tab while it waits for the answer)
// or reloads with no frame after it.
function cutOff(frames, how, snapshots) {
  const post = Module.postMainLoop;
  const values = () => Module.ccall('twofold_save_values', 'string', [], []);
  let n = 0, previous = values();
  Module.postMainLoop = function () {
    post.apply(this, arguments);
    const save = values(), changed = save !== previous;
    previous = save;
    if (++n < frames || (!changed && n < frames + 600)) return;
    Module.postMainLoop = post;
    if (how === 'reload') Module.pauseMainLoop();
    const request = new XMLHttpRequest();
    request.open('POST', snapshots + (how === 'kill' ? '?hold=1' : ''), false);
    request.send(save);
    if (how === 'reload') location.reload();
  };
}

// The save against reloads and killed tabs at random moments while the automatic player earns and spends:
// the save the next start opens is the one the page had when it was cut off, key for key. The tabs are
// killed the hard way (their renderer processes), so no page-hide handler runs.
async function saveSurvivesCuts(browser, url, rounds, snapshots) {
  const context = browser.defaultBrowserContext();
  const cdp = await browser.target().createCDPSession();
  let page = await context.newPage();
  await page.setViewport(VIEW);
  await page.evaluateOnNewDocument(recordOpenedSave);
  page.on('pageerror', (e) => failures.push('page error: ' + e.message));
  await page.goto(url);
  await started(page, 90000);
  const result = { rounds, reloads: 0, kills: 0, lostKeys: 0, changes: 0 };
  let last = await page.evaluate(() => window.openedSave);
  for (let round = 0; round < rounds; round++) {
    const how = round % 2 ? 'kill' : 'reload';
    cut.snapshot = null;
    await page.evaluate(cutOff, 1 + Math.floor(Math.random() * 120), how, snapshots);
    while (!cut.snapshot) await sleep(10);
    const before = cut.snapshot;
    if (how === 'kill') {
      const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
      for (const p of processInfo) if (p.type === 'renderer') { try { process.kill(p.id, 'SIGKILL'); } catch (e) { /* gone */ } }
      cut.held.destroy();
      cut.held = null;
      await page.close().catch(() => {});
      page = await context.newPage();
      await page.setViewport(VIEW);
      await page.evaluateOnNewDocument(recordOpenedSave);
      page.on('pageerror', (e) => failures.push('page error: ' + e.message));
      await page.goto(url);
      result.kills++;
    } else {
      await page.waitForNavigation({ timeout: 90000 });
      result.reloads++;
    }
    await started(page, 90000);
    const after = await page.evaluate(() => window.openedSave);
    const lost = [...new Set([...Object.keys(before), ...Object.keys(after)])].filter((k) => before[k] !== after[k]);
    result.lostKeys += lost.length;
    if (JSON.stringify(before) !== JSON.stringify(last)) result.changes++;
    check(lost.length === 0, `the save opened after a ${how} (round ${round}) is the one the page had`,
      Object.fromEntries(lost.map((k) => [k, { had: before[k], opened: after[k] }])));
    last = after;
  }
  await page.close();
  check(rounds < 4 || result.changes > 0, 'the automatic player changed the save between the cuts', result);
  return result;
}

// Two tabs of one browser profile: while the first plays, a second shows the "already open" card, never
// starts the game and writes nothing of the save (no localStorage key, no IndexedDB record); "Play here"
// while the first is still open keeps it waiting; once the first is closed it starts.
function countSaveWrites() {
  window.saveWrites = [];
  const count = (proto, names, what) => {
    for (const name of names) {
      const f = proto[name];
      proto[name] = function () { window.saveWrites.push(what + '.' + name); return f.apply(this, arguments); };
    }
  };
  count(Storage.prototype, ['setItem', 'removeItem', 'clear'], 'localStorage');
  count(IDBObjectStore.prototype, ['put', 'add', 'delete', 'clear'], 'IndexedDB');
}
async function oneTabAtATime(browser, url) {
  const context = await browser.createBrowserContext();
  const first = await preparePage(context);
  await first.goto(url);
  await started(first, 90000);
  const second = await preparePage(context);
  await second.evaluateOnNewDocument(countSaveWrites);
  await second.goto(url);
  const carded = await second.waitForFunction(() => window.twofold && window.twofold.elsewhere, { timeout: 10000, polling: 100 })
    .then(() => true, () => false);
  const card = await second.evaluate(() => {
    const el = document.getElementById('elsewhere'), r = el.getBoundingClientRect();
    return { text: el.textContent, covers: r.width >= innerWidth && r.height >= innerHeight,
      loading: getComputedStyle(document.getElementById('loading')).display };
  });
  check(carded && /already open in another tab/.test(card.text) && card.covers && card.loading === 'none',
    'a second tab of the same profile shows the "already open" card', card);
  await second.tap('#elsewhere button');  // the first is still open: it keeps waiting
  await sleep(1500);
  const waiting = await second.evaluate(() => ({ started: window.twofold.firstPlayableMs !== null, frames: window.twofold.frames,
    writes: window.saveWrites, card: window.twofold.elsewhere, note: document.querySelector('#elsewhere small').textContent }));
  check(!waiting.started && waiting.frames === 0 && waiting.card && /still open/.test(waiting.note),
    'the second tab does not start the game while the first plays', waiting);
  check(waiting.writes.length === 0, 'the second tab writes nothing of the save', waiting.writes);
  await first.close();
  await second.tap('#elsewhere button');
  const ms = await started(second, 90000).catch((e) => { check(false, 'the second tab starts once the first is closed', String(e)); return null; });
  const after = await second.evaluate(() => ({ card: getComputedStyle(document.getElementById('elsewhere')).display,
    start: window.twofold.query({ component: 'UIManager', field: 'startCanvas.@active' }).value }));
  check(ms !== null && after.card === 'none' && after.start === true, 'once the first tab is closed, the second plays', after);
  await context.close();
  return { carded, waitedMs: 1500 };
}

// Phone shapes: a DPR 3 phone draws at two pixels to a point, and fewer while frames are slow (the CPU
// slowed six times), the interface never below one; held sideways in a level, the "turn your phone" card
// covers the game, paused, until it is turned back; a desktop's landscape window keeps its portrait column.
async function phoneShapes(browser, url) {
  const result = {};
  const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const { context, page } = await newPage(browser, url);
  await page.setViewport(PHONE);
  await page.goto(url);
  await started(page, 90000);
  const canvasSize = () => page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  result.canvasAtDpr3 = await canvasSize();
  check(result.canvasAtDpr3[0] === 780 && result.canvasAtDpr3[1] === 1688, 'a DPR 3 phone draws at DPR 2', result.canvasAtDpr3);
  check(await tapToPlay(page), 'the level starts on the DPR 3 phone');

  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 6 });
  const lowered = await page.waitForFunction(() => window.twofold.drawRatio < 2, { timeout: 30000, polling: 200 }).then(() => true, () => false);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  result.slowRatio = await page.evaluate(() => window.twofold.drawRatio);
  result.slowCanvas = await canvasSize();
  check(lowered && result.slowRatio >= 1 && result.slowCanvas[0] === Math.round(390 * result.slowRatio),
    'slow frames lower the drawing resolution, never below one pixel to a point', result);

  const sideways = { ...PHONE, width: 844, height: 390 };
  await page.setViewport(sideways);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('turn')).display !== 'none', { timeout: 5000 }).catch(() => {});
  const card = await page.evaluate(() => {
    const el = document.getElementById('turn'), r = el.getBoundingClientRect();
    return { shown: getComputedStyle(el).display !== 'none', text: el.textContent, covers: r.width >= innerWidth && r.height >= innerHeight };
  });
  await sleep(300);
  const scale = await value(page, { time: 'timeScale' });
  check(card.shown && /Turn your phone/.test(card.text) && card.covers && scale === 0,
    'a phone held sideways shows the card over the game, paused', { card, timeScale: scale });
  await page.setViewport(PHONE);
  await sleep(300);
  const back = await page.evaluate(() => getComputedStyle(document.getElementById('turn')).display);
  check(back === 'none', 'turned back, the card is gone', back);
  await context.close();

  const desk = await newPage(browser, url);
  await desk.page.setViewport({ width: 1280, height: 720, deviceScaleFactor: 1, isMobile: false, hasTouch: false });
  await desk.page.goto(url);
  await started(desk.page, 90000);
  const column = await desk.page.evaluate(() => ({
    card: getComputedStyle(document.getElementById('turn')).display, width: document.getElementById('canvas').clientWidth,
    height: document.getElementById('canvas').clientHeight,
  }));
  check(column.card === 'none' && column.width === Math.floor(720 * 9 / 16) && column.height === 720,
    'a desktop window keeps its portrait column', column);
  await desk.context.close();
  return result;
}

function launch(profile) {
  return puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: profile,
    // root in a container has no sandbox; WebGL 2 through the software renderer, as on a machine without a GPU
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--autoplay-policy=no-user-gesture-required'],
  });
}

async function main() {
  for (const f of ['index.html', 'shell.js', 'twofold.js', 'twofold.wasm', 'twofold.data', 'twofold.data.js'])
    if (!fs.existsSync(path.join(DIR, f))) throw new Error(`${path.join(DIR, f)} is missing: build the web version first (tools/web/build.sh)`);
  const { server, port } = await servePage();
  const snapshots = await serveSnapshots();
  const url = `http://127.0.0.1:${port}/?seed=3`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'twofold-chromium-'));
  const browser = await launch(profile);
  const report = {};
  try {
    const { context, page } = await newPage(browser, url);
    await page.goto(url);
    report.firstPlayableMs = Math.round(await started(page, 90000));
    const startShot = await shot(page, 'start.png');
    check(await value(page, { component: 'UIManager', field: 'startCanvas.@active' }) === true, 'the start screen is up');
    const drawable = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    report.canvas = drawable;
    check(drawable[0] === VIEW.width * VIEW.deviceScaleFactor && drawable[1] === VIEW.height * VIEW.deviceScaleFactor,
      'the canvas is drawn at the device pixel ratio', drawable);
    const audioState = () => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none');
    report.audioBeforeTap = await audioState();
    check(report.audioBeforeTap === 'suspended', 'the sound waits for the first tap', report.audioBeforeTap);
    const moneyBefore = await value(page, { globals: 'moneyAmount' });
    const holeBefore = await value(page, { component: 'HoleManager', field: '@position' });

    check(await page.evaluate(() => getComputedStyle(document.getElementById('loading')).display) === 'none',
      "the page's own loading text is gone once the game draws");
    const vibrations = await page.evaluate(() => window.vibrationsBeforeTap);
    check(vibrations === 0, 'no vibration before the first tap', vibrations);

    // Tap to play, as a player does.
    const played = await tapToPlay(page);
    report.tappedToPlayMs = Math.round(await page.evaluate(() => performance.now()));
    check(played === true, 'a tap on the start button starts the level');
    report.audioAfterTap = await audioState();
    check(report.audioAfterTap === 'running', 'the first tap starts the sound', report.audioAfterTap);
    const fed = await page.waitForFunction(() => window.twofold.soundBuffers > 4, { timeout: 5000, polling: 100 }).then(() => true, () => false);
    report.soundBuffers = await page.evaluate(() => window.twofold.soundBuffers);
    check(fed, 'the game fills sound buffers once the sound runs', report.soundBuffers);

    // Steer with one finger: right, then a loop through the town until money comes in.
    const mid = { x: VIEW.width / 2, y: VIEW.height * 0.65 };
    await drag(page, mid, { x: mid.x + 100, y: mid.y }, 800);
    const holeAfter = await value(page, { component: 'HoleManager', field: '@position' });
    check(holeAfter[0] - holeBefore[0] >= 1.0, 'the drag moved the hole right', { before: holeBefore, after: holeAfter });
    let money = moneyBefore;
    for (let i = 0; i < 24 && money === moneyBefore; i++) {
      const a = (i % 4) * Math.PI / 2;
      await drag(page, mid, { x: mid.x + 90 * Math.cos(a), y: mid.y - 90 * Math.sin(a) }, 700);
      money = await value(page, { globals: 'moneyAmount' });
    }
    check(money !== moneyBefore, 'money changed while the hole played', { before: moneyBefore, after: money });
    const playShot = await shot(page, 'played.png');
    const seen = await compare(page, playShot, startShot);
    report.screens = seen;
    check(seen.colours >= 16, 'the screenshot shows a rendered town, not a blank canvas', seen);
    check(seen.changedShare > 0.05, 'the screen changed between the start screen and play', seen);

    // Frame time of the game loop, as the page measures it around each frame.
    await sleep(MEASURE ? 5000 : 1000);
    const cpu = await page.evaluate(() => window.twofold.frameCpuMs.slice(-300));
    cpu.sort((x, y) => x - y);
    report.frameCpuMs = { mean: +(cpu.reduce((s, x) => s + x, 0) / cpu.length).toFixed(3), median: +cpu[cpu.length >> 1].toFixed(3), frames: cpu.length };

    // Reload: what was committed is still there.
    const stored = {};
    for (const key of ['money', 'levelIndex', 'gameopened']) stored[key] = await value(page, { store: key });
    await page.reload();
    await started(page, 90000);
    const after = {};
    for (const key of Object.keys(stored)) after[key] = await value(page, { store: key });
    check(JSON.stringify(after) === JSON.stringify(stored), 'a reload keeps the saved progress', { before: stored, after });
    check(stored.money > 0 || money > moneyBefore ? after.money === stored.money : true, 'the money survives the reload');
    report.saved = after;
    await context.close();

    if (MEASURE) {
      // A mid phone, roughly: the same start with the CPU slowed four times.
      const slow = await newPage(browser, url);
      const cdp = await slow.page.createCDPSession();
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      await slow.page.goto(url);
      report.firstPlayableMs4x = Math.round(await started(slow.page, 180000));
      // The start button answers once the loading panel (its bar, then its fade) has gone.
      await slow.page.waitForFunction(() => window.twofold.query({ object: '/Canvas/LoadingPanel', property: '@active' }).value === false,
        { timeout: 180000, polling: 'raf' });
      report.tappableMs4x = Math.round(await slow.page.evaluate(() => performance.now()));
      await slow.context.close();

      // The game loop's own time per frame while the automatic player plays level 1 for 30 s of game time,
      // as the game reports it at the end of the run: the same report as a native window's
      // (twofold --autoplay --seconds 30 --startup-report), its render phase apart.
      const auto = await newPage(browser, url);
      await auto.page.goto(url + '&autoplay&seconds=30');
      await started(auto.page, 90000);
      await auto.page.waitForFunction(() => window.twofold.report !== null, { timeout: 300000, polling: 500 });
      report.autoplayFrameCpuMs = await auto.page.evaluate(() => window.twofold.report.frameCpuMs);
      await auto.context.close();
    }

    const rounds = process.env.TWOFOLD_LONG === '1' ? 100 : Number(opt('--save-rounds', 4));
    // First in the browser's own profile, which the save test then uses with the offline copy installed.
    report.install = await installsAndPlaysOffline({ check, started, preparePage, tapToPlay, VIEW }, browser, url);
    report.update = await newVersionAtNextLaunch({ check, started, preparePage, servePage }, browser, DIR);
    report.save = await saveSurvivesCuts(browser, url + '&autoplay', rounds, `http://127.0.0.1:${snapshots.address().port}/`);
    report.phone = await phoneShapes(browser, url);
    report.tabs = await oneTabAtATime(browser, url);
  } finally {
    await browser.close();
    server.kill();
    snapshots.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  finish(report);
}

// A test's end: its report, ok when nothing failed, printed as one JSON line, and the exit status to match.
function finish(report) {
  report.ok = failures.length === 0;
  report.failures = failures;
  console.log(JSON.stringify(report));
  process.exit(report.ok ? 0 : 1);
}

// A test in a browser of its own: the page served, a scratch folder holding the browser's profile, and, however
// the test went, the browser closed, the server stopped and the folder removed; then the report printed.
// `body` is given { browser, port, scratch, report } and fills in the report.
async function inOwnBrowser(prefix, body) {
  const { server, port } = await servePage();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const browser = await launch(path.join(scratch, 'profile'));
  const report = {};
  try {
    await body({ browser, port, scratch, report });
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  finish(report);
}

// Runs a test's main; an exception is one more failure, reported in the same JSON line.
function runTest(main) {
  main().catch((e) => {
    console.log(JSON.stringify({ ok: false, failures: failures.concat(String(e && e.stack || e)) }));
    process.exit(1);
  });
}

// The page's helpers serve the recording test too (replay_test.js).
module.exports = { servePage, launch, newPage, started, value, toPage, drag, failures, finish, runTest, inOwnBrowser, VIEW, CHROMIUM, DIR };
if (require.main === module) runTest(main);
