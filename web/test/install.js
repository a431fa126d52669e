// The page as a product, for web/test/browser_test.js: what a first load sends (compressed, with the right
// headers), the web app manifest and its icons as Chromium reads them (no installability errors), the
// service worker installing, and a second load with the network cut: started from the worker's cache with
// no byte from the network, and playable (the start button starts the level).
'use strict';

// Bytes and headers of every response the page's own network fetched (not those its service worker served).
function watchNetwork(cdp) {
  const seen = { bytes: 0, fromWorker: 0, responses: new Map() };
  cdp.on('Network.responseReceived', (e) => seen.responses.set(e.requestId, e.response));
  cdp.on('Network.loadingFinished', (e) => {
    const r = seen.responses.get(e.requestId);
    if (r && r.fromServiceWorker) seen.fromWorker++;
    else seen.bytes += e.encodedDataLength;
  });
  return seen;
}
const header = (response, name) => {
  for (const [k, v] of Object.entries(response.headers || {})) if (k.toLowerCase() === name) return v;
  return undefined;
};

module.exports = async function installsAndPlaysOffline(t, browser, url) {
  const result = {};
  // The browser's own profile: Chromium installs nothing from a private window.
  const page = await t.preparePage(browser.defaultBrowserContext());
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  const first = watchNetwork(cdp);
  await page.goto(url);
  await t.started(page, 90000);
  result.firstLoadBytes = first.bytes;
  t.check(first.bytes <= 2.0e6, 'a first load sends at most 2.0 MB', first.bytes);
  const byName = (name) => [...first.responses.values()].find((r) => new URL(r.url).pathname.endsWith('/' + name));
  for (const [name, type] of [['twofold.wasm', 'application/wasm'], ['twofold.data', 'application/octet-stream'],
    ['twofold.js', 'text/javascript'], ['index.html', null]]) {
    const r = name === 'index.html' ? [...first.responses.values()].find((x) => x.mimeType === 'text/html') : byName(name);
    if (!t.check(r, `${name} was fetched`)) continue;
    const encoding = header(r, 'content-encoding');
    t.check(encoding === 'br' || encoding === 'gzip', `${name} comes compressed`, encoding);
    if (type) t.check((header(r, 'content-type') || '').startsWith(type), `${name} comes as ${type}`, header(r, 'content-type'));
    t.check(/no-cache/.test(header(r, 'cache-control') || '') && header(r, 'etag'), `${name} is revalidated by its ETag`,
      { cacheControl: header(r, 'cache-control'), etag: header(r, 'etag') });
    if (name === 'twofold.wasm') result.wasmEncoding = encoding;
  }

  // The manifest as Chromium parses it, and what an install needs.
  const manifest = await cdp.send('Page.getAppManifest');
  t.check(manifest.errors.length === 0, 'the web app manifest parses', manifest.errors);
  const m = JSON.parse(manifest.data || '{}');
  t.check(m.name === 'Twofold Town' && m.display === 'standalone' && m.orientation === 'portrait' &&
    /^#[0-9a-f]{6}$/i.test(m.theme_color || '') && m.start_url === './', 'the manifest names the game, standalone, portrait, its colour',
    { name: m.name, display: m.display, orientation: m.orientation, theme: m.theme_color, start: m.start_url });
  const icons = await page.evaluate(async (list, base) => Promise.all(list.map(async (icon) => {
    const response = await fetch(new URL(icon.src, base));
    const bitmap = await createImageBitmap(await response.blob());
    return { sizes: icon.sizes, purpose: icon.purpose || 'any', drawn: `${bitmap.width}x${bitmap.height}` };
  })), m.icons || [], manifest.url);
  result.icons = icons.map((i) => `${i.drawn} ${i.purpose}`);
  for (const size of ['192x192', '512x512'])
    t.check(icons.some((i) => i.sizes === size && i.drawn === size && i.purpose.includes('any')), `an icon of ${size}`, icons);
  t.check(icons.some((i) => i.purpose.includes('maskable') && i.drawn === i.sizes), 'a maskable icon', icons);

  // The service worker installs and takes the game's files; Chromium then finds nothing against an install.
  result.worker = await page.evaluate(() => navigator.serviceWorker.ready.then((r) => r.active && r.active.scriptURL.split('/').pop()));
  t.check(result.worker === 'sw.js', 'the service worker installs', result.worker);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  t.check(installabilityErrors.length === 0, 'Chromium finds the page installable', installabilityErrors);

  // Second load, offline: everything from the worker, nothing from the network, and the level starts.
  await page.setOfflineMode(true);
  const second = watchNetwork(cdp);
  await page.reload();
  await t.started(page, 90000);
  result.offlineLoad = { networkBytes: second.bytes, fromWorker: second.fromWorker };
  t.check(second.bytes === 0 && second.fromWorker >= 6, 'a second load offline comes whole from the service worker', result.offlineLoad);
  t.check(await t.tapToPlay(page), 'offline, a tap on the start button starts the level');
  await page.setOfflineMode(false);
  await page.close();
  return result;
};
