// The page around the game: sizes the canvas to the portrait safe area at a pixel ratio that keeps frames
// quick, shows the loading bar until the game draws, keeps the save (a journal and IndexedDB) for one tab at
// a time, covers the game while a phone is held sideways, registers the offline copy, starts the game, and measures it for the
// tests (window.twofold). The game itself handles touch, the mouse, vibration and the page going hidden.
'use strict';
(function () {
  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
  const loading = document.getElementById('loading');
  const status = document.getElementById('status');
  const fill = document.getElementById('fill');
  const params = new URLSearchParams(location.search);
  const SAVE_DIR = '/save';

  // The drawing resolution: the device's pixels up to two to a CSS pixel (a third costs more than a phone's
  // screen shows), one step lower each time frames keep taking too long and one step higher again when they
  // are quick; never below one to a CSS pixel, so the game's texts stay as sharp as on a plain screen. The
  // game's video layer reads the ratio from the page (devicePixelRatio) as the canvas resizes.
  const MAX_RATIO = 2;
  const SCALE_STEPS = [1, 0.85, 0.7, 0.6, 0.5];
  const SLOW_FRAME_MS = 1000 / 45, QUICK_FRAME_MS = 1000 / 55;  // the median frame of a second of play
  const QUICK_SECONDS_TO_RISE = 3;
  const ratioOf = Object.getOwnPropertyDescriptor(window, 'devicePixelRatio') ||
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(window), 'devicePixelRatio');
  const deviceRatio = () => (ratioOf && ratioOf.get ? ratioOf.get.call(window) : ratioOf && ratioOf.value) || 1;
  let scaleStep = 0;
  const drawRatio = () => Math.max(Math.min(1, deviceRatio()), Math.min(deviceRatio(), MAX_RATIO) * SCALE_STEPS[scaleStep]);
  Object.defineProperty(window, 'devicePixelRatio', { configurable: true, get: drawRatio });
  const frameGaps = [];
  let lastFrameEnd = 0, windowStart = 0, quickSeconds = 0;
  function adaptScale(now) {
    if (measures.firstPlayableMs === null) return;  // the start's own frames are slow, and say nothing
    if (lastFrameEnd && now - lastFrameEnd < 1000) frameGaps.push(now - lastFrameEnd);  // not a hidden spell
    lastFrameEnd = now;
    if (!windowStart) windowStart = now;
    if (now - windowStart < 1000 || frameGaps.length < 10) return;
    const median = frameGaps.sort((a, b) => a - b)[frameGaps.length >> 1];
    frameGaps.length = 0;
    windowStart = now;
    quickSeconds = median < QUICK_FRAME_MS ? quickSeconds + 1 : 0;
    const before = drawRatio(), wasStep = scaleStep;
    if (median > SLOW_FRAME_MS && scaleStep < SCALE_STEPS.length - 1) scaleStep++;
    else if (quickSeconds >= QUICK_SECONDS_TO_RISE && scaleStep > 0) { scaleStep--; quickSeconds = 0; }
    if (drawRatio() === before) { scaleStep = wasStep; return; }  // at the floor or the top already
    window.dispatchEvent(new Event('resize'));  // the game's video layer sizes the canvas again
    lastFrameEnd = 0;  // the resize's own frame does not count
  }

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

  // A phone held sideways shows the card that asks to turn it, over the game paused as if the page were
  // hidden; turned back, the game comes back to its pause menu. A desktop keeps its portrait column.
  const coarse = window.matchMedia('(pointer: coarse)');
  let covered = false, gameRunning = false;
  function checkSideways() {
    const sideways = coarse.matches && window.innerWidth > window.innerHeight;
    document.body.classList.toggle('sideways', sideways);
    if (gameRunning && sideways !== covered) {
      covered = sideways;
      Module.ccall('twofold_cover', null, ['number'], [sideways ? 1 : 0]);
    }
  }
  checkSideways();
  window.addEventListener('resize', checkSideways);

  // SDL's sound asks the page for a ScriptProcessorNode, which runs on the page's own thread and which
  // browsers call deprecated. Where the page has audio worklets it gets a stand-in instead: the same callback
  // fills a buffer of SDL's size whenever the worklet's queue runs low, and the worklet plays the buffers out
  // on the audio thread. A worklet that cannot start leaves the sound to a real ScriptProcessorNode.
  const FEED_AHEAD = 3;  // buffers queued or asked for: about 60 ms at SDL's 1024 frames
  const FEED = `registerProcessor('twofold-feed', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = []; this.at = 0; this.pending = 0;
      this.port.onmessage = (e) => this.queue.push(e.data);
    }
    process(inputs, outputs) {
      const out = outputs[0];
      for (let done = 0; done < out[0].length && this.queue.length;) {
        const chunk = this.queue[0], take = Math.min(out[0].length - done, chunk[0].length - this.at);
        for (let c = 0; c < out.length; c++) out[c].set(chunk[Math.min(c, chunk.length - 1)].subarray(this.at, this.at + take), done);
        done += take;
        this.at += take;
        if (this.at === chunk[0].length) { this.queue.shift(); this.at = 0; this.pending--; }
      }
      for (; this.pending < ${FEED_AHEAD}; this.pending++) this.port.postMessage(0);
      return true;
    }
  });`;
  const Audio = window.AudioContext || window.webkitAudioContext;
  if (Audio && window.AudioWorkletNode && 'audioWorklet' in Audio.prototype) {
    const createScriptProcessor = Audio.prototype.createScriptProcessor;
    const feedModules = new WeakMap();
    const feedModule = (context) => {
      if (!feedModules.has(context))
        feedModules.set(context, context.audioWorklet.addModule(URL.createObjectURL(new Blob([FEED], { type: 'text/javascript' }))));
      return feedModules.get(context);
    };
    class SoundFeed {
      constructor(context, size, channels) {
        this.onaudioprocess = null;
        this.target = null;
        this.node = null;
        this.closed = false;
        const filled = (outputBuffer) => { measures.soundBuffers++; if (this.onaudioprocess) this.onaudioprocess({ outputBuffer }); };
        feedModule(context).then(() => {
          if (this.closed) return;
          this.node = new AudioWorkletNode(context, 'twofold-feed', { numberOfInputs: 0, outputChannelCount: [channels] });
          this.node.port.onmessage = () => {
            const data = Array.from({ length: channels }, () => new Float32Array(size));
            filled({ numberOfChannels: channels, getChannelData: (c) => data[c] });
            this.node.port.postMessage(data, data.map((d) => d.buffer));
          };
          if (this.target) this.node.connect(this.target);
        }, (why) => {
          console.info('sound through the page thread (' + why + ')');
          if (this.closed) return;
          this.node = createScriptProcessor.call(context, size, 0, channels);
          this.node.onaudioprocess = (e) => filled(e.outputBuffer);
          if (this.target) this.node.connect(this.target);
        });
      }
      connect(target) { this.target = target; if (this.node) this.node.connect(target); }
      disconnect() {
        this.closed = true;
        this.target = null;
        if (!this.node) return;
        this.node.disconnect();
        if (this.node.port) this.node.port.onmessage = null;
        else this.node.onaudioprocess = null;
      }
    }
    Audio.prototype.createScriptProcessor = function (size, inputs, outputs) {
      if (inputs) return createScriptProcessor.call(this, size, inputs, outputs);  // a microphone: not the game's
      return new SoundFeed(this, size || 4096, outputs || 2);
    };
  }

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
    firstPlayableMs: null, elsewhere: false, frames: 0, frameCpuMs: [], errors: [], saveSyncs: 0, report: null, soundBuffers: 0,
    replay: null, stateHash: null,
    get drawRatio() { return drawRatio(); },
    query(target) { return JSON.parse(Module.ccall('twofold_query', 'string', ['string'], [JSON.stringify(target)])); },
  };

  // The save. The SQLite file lives in memory, in the folder SAVE_DIR, and is folded into IndexedDB in the
  // background (in IDBFS's own form, which also loads it at the start). IndexedDB is written only later, so
  // each commit also goes at once into a journal in localStorage, which survives a reload or a killed tab:
  // the keys it changed, each with the number of its commit, and the number of the last clear. A fold that
  // is through drops what it holds from the journal; at the start the game replays what is left over the
  // file (platform/WebSave.h).
  const JOURNAL = 'twofold-town.save-journal';
  const FOLD_GAP_MS = 200;  // between two folds while commits keep coming: a killed browser loses at most this
  let journal = { seq: 0, clear: 0, values: {} };
  let journalBroken = false, saveHeld = false;
  function readKeptJournal() {
    try {
      const kept = JSON.parse(localStorage.getItem(JOURNAL) || 'null');
      if (kept && Number.isInteger(kept.seq) && kept.values && typeof kept.values === 'object') journal = kept;
    } catch (e) {
      journalBroken = true;  // storage turned off: the save is as safe as its last fold
    }
  }
  function writeJournal() {
    if (journalBroken || !saveHeld) return;
    try {
      if (journal.clear || Object.keys(journal.values).length) localStorage.setItem(JOURNAL, JSON.stringify(journal));
      else localStorage.removeItem(JOURNAL);
    } catch (e) {
      journalBroken = true;
      console.info('save: the browser keeps no journal here (' + e.name + '); progress is kept as often as it is folded');
    }
  }
  const saveJournal = {
    // What to replay over the file: the last clear, and each key's latest value.
    read() {
      const values = {};
      for (const key of Object.keys(journal.values)) values[key] = journal.values[key][0];
      return journal.clear || Object.keys(values).length ? JSON.stringify({ clear: journal.clear > 0, values }) : '';
    },
    append(text) {
      const change = JSON.parse(text);
      const seq = ++journal.seq;
      if (change.clear) { journal.clear = seq; journal.values = {}; }
      for (const key of Object.keys(change.values)) journal.values[key] = [change.values[key], seq];
      writeJournal();
    },
  };
  // Whatever a fold that started after commit `upTo` holds leaves the journal.
  function trimJournal(upTo) {
    if (journal.clear <= upTo) journal.clear = 0;
    for (const key of Object.keys(journal.values)) if (journal.values[key][1] <= upTo) delete journal.values[key];
    writeJournal();
  }

  // One fold at a time, of the folder's files as they are at one moment; the last request is never dropped.
  let folding = false, again = false, soon = 0, lastFold = -Infinity, loadFailed = false;
  function fold() {
    if (loadFailed || !saveHeld) return;  // the stored save could not be read (or is another tab's): kept as it is
    if (folding) { again = true; return; }
    folding = true;
    lastFold = performance.now();
    const upTo = journal.seq;
    const files = {};
    for (const name of FS.readdir(SAVE_DIR)) {
      if (name === '.' || name === '..') continue;
      const path = SAVE_DIR + '/' + name, stat = FS.stat(path);
      if (FS.isFile(stat.mode)) files[path] = { timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path) };
    }
    const done = (err) => {
      folding = false;
      if (err) measures.errors.push('save: ' + err);
      else { measures.saveSyncs++; trimJournal(upTo); }
      if (again) { again = false; fold(); }
    };
    IDBFS.getDB(SAVE_DIR, (err, db) => {
      if (err) return done(err);
      let tx;
      try { tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite'); } catch (e) { return done(e); }
      const store = tx.objectStore(IDBFS.DB_STORE_NAME);
      for (const path of Object.keys(files)) store.put(files[path], path);
      store.getAllKeys().onsuccess = (e) => {
        for (const path of e.target.result) if (!(path in files)) store.delete(path);
      };
      tx.oncomplete = () => done(null);
      tx.onabort = () => done(tx.error || 'the copy to IndexedDB was aborted');
    });
  }
  // A checkpoint or a hidden page folds at once, a commit soon.
  function persistSave(now) {
    if (now) { clearTimeout(soon); soon = 0; fold(); }
    else if (!soon) soon = setTimeout(() => { soon = 0; fold(); }, Math.max(0, lastFold + FOLD_GAP_MS - performance.now()));
  }
  window.addEventListener('pagehide', () => persistSave(true));

  // One page at a time plays on this browser's save: two would mix their keys in the journal and write
  // over each other's file. The page holds a lock named for the save while it is open (the browser lets it
  // go when the page closes, reloads or dies); a page that finds it taken shows a card instead of the game,
  // reads and writes nothing of the save, and plays once the other page is closed and the player taps
  // "Play here". A browser without locks (before Safari 15.4, or a page over plain HTTP to another machine,
  // where browsers keep them from pages) plays without one, as before.
  const SAVE_LOCK = 'twofold-town.save';
  const RELOAD_GRACE_MS = 1500;  // a reload's page before it may not have let go of the lock yet
  const elsewhere = document.getElementById('elsewhere');
  const holdForever = () => new Promise(() => {});
  function holdSave(then) {
    const go = () => { saveHeld = true; elsewhere.style.display = ''; loading.style.display = ''; then(); return holdForever(); };
    if (!navigator.locks) {
      console.info('save: this browser has no Web Locks here; a second tab of the game would share the save');
      saveHeld = true;
      then();
      return;
    }
    navigator.locks.request(SAVE_LOCK, { ifAvailable: true }, (lock) => {
      if (lock) return go();
      const wait = new AbortController(), timer = setTimeout(() => wait.abort(), RELOAD_GRACE_MS);
      navigator.locks.request(SAVE_LOCK, { signal: wait.signal }, () => { clearTimeout(timer); return go(); })
        .catch(() => showElsewhere(go));
      return undefined;
    });
  }
  function showElsewhere(go) {
    loading.style.display = 'none';
    elsewhere.style.display = 'flex';
    measures.elsewhere = true;
    const note = elsewhere.querySelector('small');
    elsewhere.querySelector('button').onclick = () => {
      navigator.locks.request(SAVE_LOCK, { ifAvailable: true }, (lock) => {
        if (lock) { measures.elsewhere = false; return go(); }
        note.textContent = 'It is still open there: close that tab first, then tap Play here.';
        return undefined;
      });
    };
  }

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

  // A recording of the play so far, written by the game into the save folder (the pause menu's "Save
  // replay", or the run's end with ?record), goes to the player's downloads: the desktop game replays it
  // with --replay FILE. The copy in the save folder is kept as the last one.
  function downloadReplay(path) {
    const text = FS.readFile(path, { encoding: 'utf8' });
    measures.replay = text;
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
    a.download = 'twofold-replay.json';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    persistSave(true);
  }
  // ?record: the run is recorded to the end (with ?seconds=N, or the automatic player's goal), downloaded
  // then, and its final state hash printed beside it.
  function recordArgs() { return params.has('record') ? ['--record', SAVE_DIR + '/replay.json', '--state-hash'] : []; }

  let frameStart = 0;
  window.Module = {
    canvas,
    persistSave,
    saveJournal,
    downloadReplay,
    print(line) {
      if (/^[0-9a-f]{16}$/.test(line)) measures.stateHash = line;  // the run's end with ?record
      if (line.startsWith('{"startupMs"')) {
        if (measures.firstPlayableMs === null) {
          measures.firstPlayableMs = performance.now();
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
      Module.addRunDependency('save');
      holdSave(() => {
        readKeptJournal();
        FS.mkdir(SAVE_DIR);
        FS.mount(IDBFS, {}, SAVE_DIR);
        FS.syncfs(true, (err) => {
          // The game starts fresh rather than not at all, and the stored save is not written over.
          if (err) { loadFailed = true; measures.errors.push('save: ' + err); }
          Module.removeRunDependency('save');
        });
      });
    }],
    preMainLoop() { frameStart = performance.now(); },
    postMainLoop() {
      if (measures.frames++ === 0) {
        loading.style.display = 'none';  // the game draws its own loading screen from here on
        gameRunning = true;
        checkSideways();
      }
      adaptScale(performance.now());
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
      args.push(...recordArgs());
      Module.callMain(args);
    },
    onAbort(what) { fail('The game stopped: ' + what); },
  };
  window.addEventListener('error', (e) => measures.errors.push(String(e.message)));
  // The offline copy (sw.js): installed in the background after the first load; a page served over plain
  // HTTP to another machine has none (browsers keep service workers to secure pages).
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch((e) => console.info('the offline copy is not kept: ' + e.message));
    });
  }
  if (!window.WebGL2RenderingContext) fail('This browser cannot show the game (it has no WebGL 2).');
})();
