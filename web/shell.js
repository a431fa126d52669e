// The page around the game: sizes the canvas to the portrait safe area at the device's pixel ratio, shows
// the loading bar, keeps the save folder in IndexedDB, starts the game, and measures it for the tests
// (window.twofold). The game itself handles touch, the mouse, vibration and the page going hidden.
'use strict';
(function () {
  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
  const loading = document.getElementById('loading');
  const status = document.getElementById('status');
  const fill = document.getElementById('fill');
  const params = new URLSearchParams(location.search);
  const SAVE_DIR = '/save';

  // Full height of the safe area; a portrait column (9:16) where the screen is wider than that.
  function fit() {
    const style = getComputedStyle(stage);
    const w = stage.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const h = stage.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    canvas.style.width = Math.floor(Math.min(w, h * 9 / 16)) + 'px';
    canvas.style.height = Math.floor(h) + 'px';
  }
  fit();
  window.addEventListener('resize', fit);  // before the game's own listener, which reads this size
  // One finger plays: no scrolling, zooming or long-press menus over the game.
  for (const kind of ['touchstart', 'touchmove', 'touchend', 'gesturestart'])
    canvas.addEventListener(kind, (e) => e.preventDefault(), { passive: false });

  // Browsers let a page make sound only after the player's first tap or key: the game's audio output
  // waits, suspended, and starts on the end of that tap (a touch's start does not count as one, and the
  // page keeps touches from turning into mouse clicks).
  function startAudio() {
    const audio = Module.SDL2 && Module.SDL2.audioContext;
    if (audio && audio.state === 'suspended') audio.resume();
  }
  for (const kind of ['pointerup', 'touchend', 'keydown', 'mousedown'])
    window.addEventListener(kind, startAudio, { capture: true, passive: true });

  // What the tests read: when the first playable frame came, and the game loop's own time per frame.
  const measures = window.twofold = {
    firstPlayableMs: null, frames: 0, frameCpuMs: [], errors: [], saveSyncs: 0, report: null,
    query(target) { return JSON.parse(Module.ccall('twofold_query', 'string', ['string'], [JSON.stringify(target)])); },
  };

  // The save folder lives in memory and is copied to IndexedDB: at once after a checkpoint or when the page
  // hides, else soon after a commit; one copy at a time, the last request never dropped.
  let syncing = false, again = false, soon = 0;
  function sync() {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) measures.errors.push('save: ' + err);
      else measures.saveSyncs++;
      if (again) { again = false; sync(); }
    });
  }
  function persistSave(now) {
    if (now) { clearTimeout(soon); soon = 0; sync(); }
    else if (!soon) soon = setTimeout(() => { soon = 0; sync(); }, 100);
  }
  window.addEventListener('pagehide', () => persistSave(true));

  function show(text, fraction) {
    status.textContent = text;
    if (fraction !== undefined) fill.style.width = Math.round(fraction * 100) + '%';
  }
  function fail(text) {
    loading.style.display = '';
    loading.classList.add('failed');
    show(text);
    measures.errors.push(text);
  }

  let frameStart = 0;
  window.Module = {
    canvas,
    persistSave,
    print(line) {
      if (line.startsWith('{"startupMs"')) {
        if (measures.firstPlayableMs === null) {
          measures.firstPlayableMs = performance.now();
          loading.style.display = 'none';
        } else {
          measures.report = JSON.parse(line);  // the run's end (?seconds=N): its frame times
        }
      }
      console.log(line);
    },
    printErr(line) { console.warn(line); },
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) show('Loading', Number(m[1]) / Number(m[2]));
      else if (text) show('Loading');
    },
    preRun: [function () {
      FS.mkdir(SAVE_DIR);
      FS.mount(IDBFS, {}, SAVE_DIR);
      Module.addRunDependency('save');
      FS.syncfs(true, (err) => {
        if (err) measures.errors.push('save: ' + err);  // the game starts fresh rather than not at all
        Module.removeRunDependency('save');
      });
    }],
    preMainLoop() { frameStart = performance.now(); },
    postMainLoop() {
      measures.frames++;
      const cpu = measures.frameCpuMs;
      cpu.push(performance.now() - frameStart);
      if (cpu.length > 600) cpu.shift();
    },
    onRuntimeInitialized() {
      show('Starting', 1);
      // The data package was checked whole when the web build made it (tools/web/Web.cmake).
      const args = ['--data', '/data', '--data-checked', '--save-dir', SAVE_DIR, '--startup-report'];
      if (/^\d+$/.test(params.get('seed') || '')) args.push('--seed', params.get('seed'));
      // For measuring: the automatic player's finger, and a run of so many seconds of game time.
      if (params.has('autoplay')) args.push('--autoplay');
      if (/^\d+$/.test(params.get('seconds') || '')) args.push('--seconds', params.get('seconds'));
      Module.callMain(args);
    },
    onAbort(what) { fail('The game stopped: ' + what); },
  };
  window.addEventListener('error', (e) => measures.errors.push(String(e.message)));
  if (!window.WebGL2RenderingContext) fail('This browser cannot show the game (it has no WebGL 2).');
})();
