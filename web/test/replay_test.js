#!/usr/bin/env node
// A recording made in the browser replays on the desktop to the same end. The page is opened with ?record at
// a phone's size in headless Chromium; a finger taps the start button, saves a replay from the pause menu
// (which must read as a recording the desktop game accepts), resumes, and steers the hole with drags until
// the run's end, where the page hands over its recording and prints its state hash. The native game then
// replays that recording: it must end in the same state hash. One JSON line; exit 0 when every check held.
//
//   node web/test/replay_test.js [--dir build/web] [--game build/release/twofold] [--chromium /usr/bin/chromium]
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { newPage, started, value, toPage, drag, failures, runTest, inOwnBrowser } = require('./browser_test.js');

const args = process.argv.slice(2);
const opt = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const GAME = path.resolve(opt('--game', path.join(__dirname, '..', '..', 'build', 'release', 'twofold')));
const SECONDS = 14;  // of game time: the run's end, when the page gives its recording
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
function check(ok, label, detail) {
  if (!ok) failures.push(detail === undefined ? label : `${label}: ${JSON.stringify(detail)}`);
  return ok;
}

// The desktop game replaying a recording: its exit status, the hash it printed and what it said.
function replay(text, scratch, name) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, text);
  try {
    const out = execFileSync(GAME, ['--headless', '--replay', file, '--state-hash'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    return { status: 0, hash: out.trim() };
  } catch (e) {
    return { status: e.status, hash: null, err: String(e.stderr || e).slice(-400) };
  }
}

async function tapAt(page, objectPath) {
  const p = await value(page, { object: objectPath, property: 'position' });
  const at = await toPage(page, [p[0], p[1]]);
  await page.touchscreen.tap(at.x, at.y);
  await sleep(300);
}

async function main() {
  await inOwnBrowser('twofold-replay-', async ({ browser, port, scratch, report }) => {
    const url = `http://127.0.0.1:${port}/?seed=4&record&seconds=${SECONDS}`;
    const { page } = await newPage(browser, url);
    await page.goto(url);
    await started(page, 90000);
    await page.waitForFunction(() => window.twofold.query({ object: '/Canvas/LoadingPanel', property: 'active' }).value === false,
      { timeout: 30000, polling: 100 });
    await tapAt(page, '/Canvas/StartScreen/StartButton');

    // The pause menu's "Save replay": the play so far, as a recording the desktop accepts.
    await tapAt(page, '/Canvas/InGame/PauseButton');
    await tapAt(page, '/Canvas/PauseMenu/Card/SaveReplayButton');
    const saved = await page.evaluate(() => window.twofold.replay);
    if (check(typeof saved === 'string', 'Save replay handed over a recording')) {
      const r = JSON.parse(saved);
      report.savedFrames = r.frames.length;
      check(r.frames.length > 0 && r.frameTimes.length === r.frames.length, 'the saved replay has its frames and their times');
      const again = replay(saved, scratch, 'saved.json');
      check(again.status === 0, 'the desktop game replays the saved replay', again.err);
    }
    await tapAt(page, '/Canvas/PauseMenu/Card/ResumeButton');

    // Steering with one finger, this way and that, until the run ends.
    const c = await page.evaluate(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height * 0.7 }; });
    for (let i = 0; i < 12 && !(await page.evaluate(() => window.twofold.stateHash)); i++) {
      const dx = [60, -60, 0, 40][i % 4], dy = [0, -50, 60, 30][i % 4];
      await drag(page, c, { x: c.x + dx, y: c.y + dy }, 600);
    }
    await page.waitForFunction(() => window.twofold.stateHash !== null, { timeout: 120000, polling: 100 });
    const end = await page.evaluate(() => ({ hash: window.twofold.stateHash, replay: window.twofold.replay }));
    const recording = JSON.parse(end.replay);
    report.pageHash = end.hash;
    report.frames = recording.frames.length;
    report.events = recording.frames.reduce((n, f) => n + f.length, 0);
    check(report.events > 20, 'the taps and drags are in the recording', report.events);
    const native = replay(end.replay, scratch, 'run.json');
    report.nativeHash = native.hash;
    check(native.status === 0, 'the desktop game replays the page\'s recording', native.err);
    check(native.hash === end.hash, 'the desktop replay ends in the page\'s state', { page: end.hash, native: native.hash });
  });
}

runTest(main);
