#!/usr/bin/env node
// Every scenario script (tests/scenarios/*.json, the automatic player's wins of levels 1, 5 and 10 among
// them) played by the page's own program in headless Chromium ends in the state hash the native game ends
// in. Each script gets a fresh page: the page's program is started headless on the script (written into
// its file system) in place of the game, and its report read from its output. One JSON line; exit 0 when
// every script matched.
//
//   node web/test/page_scenarios_test.js [--dir build/web] [--game build/release/twofold] [FILE...]
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { failures, runTest, inOwnBrowser } = require('./browser_test.js');

const args = process.argv.slice(2);
const opt = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const ROOT = path.resolve(__dirname, '..', '..');
const GAME = path.resolve(opt('--game', path.join(ROOT, 'build', 'release', 'twofold')));
const given = args.filter((a, i) => a.endsWith('.json') && !['--dir', '--game'].includes(args[i - 1]));
const scripts = given.length ? given : fs.readdirSync(path.join(ROOT, 'tests', 'scenarios'))
  .filter((f) => f.endsWith('.json')).sort().map((f) => path.join(ROOT, 'tests', 'scenarios', f));

// Runs in the page before its own script: when the page sets up its Module, the start is replaced by a
// headless run of the script, whose report lines are kept in window.scenarioReport.
function headlessInstead(text) {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get() { return module; },
    set(m) {
      module = m;
      m.print = (line) => { if (line.startsWith('{')) window.scenarioReport = line; };
      m.onRuntimeInitialized = function () {
        FS.writeFile('/scenario.json', text);
        try {
          m.callMain(['--headless', '--data', '/data', '--script', '/scenario.json', '--state-hash']);
        } catch (e) {
          window.scenarioError = String(e);
        }
        window.scenarioDone = true;
      };
    },
  });
}

function nativeReport(file) {
  let out;
  try {
    out = execFileSync(GAME, ['--headless', '--script', file, '--state-hash'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    out = String(e.stdout || '');  // a failed expectation exits 1 and still reports
  }
  return JSON.parse(out);
}

async function main() {
  await inOwnBrowser('twofold-page-scenarios-', async ({ browser, port, report }) => {
    Object.assign(report, { scripts: scripts.length, sameStateHash: 0, different: {} });
    for (const file of scripts) {
      const name = path.basename(file);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.evaluateOnNewDocument(headlessInstead, fs.readFileSync(file, 'utf8'));
      await page.goto(`http://127.0.0.1:${port}/`);
      await page.waitForFunction(() => window.scenarioDone === true, { timeout: 300000, polling: 100 });
      const page_ = await page.evaluate(() => ({ report: window.scenarioReport, error: window.scenarioError }));
      await context.close();
      const native = nativeReport(file);
      let web = null;
      try { web = JSON.parse(page_.report); } catch (e) { /* reported below */ }
      if (!web) {
        failures.push(`${name}: the page printed no report (${page_.error || 'no output'})`);
        continue;
      }
      if (web.stateHash === native.stateHash && web.ok === native.ok) report.sameStateHash++;
      else {
        report.different[name] = { page: web.stateHash, native: native.stateHash, framesPage: web.frames, framesNative: native.frames };
        failures.push(`${name}: the page ends in state ${web.stateHash} (ok ${web.ok}), the native game in ${native.stateHash} (ok ${native.ok})`);
      }
    }
  });
}

runTest(main);
