// Drives Firefox for browser_test.py, which speaks to it in JSON lines on
// standard input and output: each request {id, op, ...} is answered by
// {id, value} or {id, error}, in turn. puppeteer-core reaches Firefox over
// WebDriver BiDi; no browser is downloaded, the one installed is used.
//
//   node firefox_bridge.mjs FIREFOX DOWNLOAD_DIR
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';

const [executablePath, downloads] = process.argv.slice(2);
let browser = null;
let page = null;

// Preferences that Firefox takes only at its start: downloads saved to the
// test's folder without a question, and those of the current variant
// (a dark scheme, scripts turned off).
async function launch(prefs) {
  if (browser) await browser.close();
  browser = await puppeteer.launch({
    browser: 'firefox', executablePath, headless: true, protocolTimeout: 300000,
    defaultViewport: { width: 1100, height: 1400 },
    extraPrefsFirefox: Object.assign({
      'browser.download.dir': downloads, 'browser.download.folderList': 2, 'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.helperApps.neverAsk.saveToDisk': 'text/plain,application/octet-stream',
      'browser.download.manager.showWhenStarting': false,
    }, prefs || {}),
  });
  page = await browser.newPage();
}

const element = async function (selector) {
  const handle = await page.$(selector);
  if (!handle) throw new Error('no element ' + selector);
  return handle;
};

const ops = {
  launch: (r) => launch(r.prefs),
  goto: (r) => page.goto(r.url, { waitUntil: 'load' }).then(() => null),
  // A script's body, as WebDriver runs it: its arguments in `arguments`,
  // and with `async` a callback after them that ends it.
  evaluate: (r) => page.evaluate(function (source, args, isAsync) {
    const body = new Function(source);
    if (!isAsync) return body.apply(null, args);
    return new Promise(function (resolve) { body.apply(null, args.concat([resolve])); });
  }, r.source, r.args, r.async),
  click: async (r) => { await (await element(r.selector)).click(); return null; },
  upload: async (r) => { await (await element(r.selector)).uploadFile(r.path); return null; },
  // As WebDriver gives an attribute: "true" for a boolean one that is set.
  attribute: async (r) => (await element(r.selector)).evaluate(function (e, name) {
    if (!e.hasAttribute(name)) return null;
    return e.getAttribute(name) === '' && ['hidden', 'disabled', 'checked'].includes(name) ? 'true' : e.getAttribute(name);
  }, r.name),
  enabled: async (r) => (await element(r.selector)).evaluate(function (e) { return !e.disabled; }),
  displayed: async (r) => (await element(r.selector)).evaluate(function (e) {
    return e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
  }),
  text: async (r) => (await element(r.selector)).evaluate(function (e) { return e.innerText; }),
  screenshot: async (r) => {
    await (r.selector ? (await element(r.selector)).screenshot({ path: r.path }) : page.screenshot({ path: r.path }));
    return null;
  },
  // Named keys ("Tab", "Enter") pressed, other strings typed, at the focus.
  keys: async (r) => {
    for (const key of r.keys) {
      if (key === 'Tab' || key === 'Enter') await page.keyboard.press(key);
      else await page.keyboard.type(key);
    }
    return null;
  },
  viewport: async (r) => { await page.setViewport({ width: r.width, height: r.height }); return null; },
  close: async () => { if (browser) await browser.close(); browser = null; return null; },
};

const lines = createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on('line', function (line) {
  const request = JSON.parse(line);
  queue = queue.then(function () { return ops[request.op](request); }).then(function (value) {
    process.stdout.write(JSON.stringify({ id: request.id, value: value === undefined ? null : value }) + '\n');
  }, function (error) {
    process.stdout.write(JSON.stringify({ id: request.id, error: String(error && error.stack || error) }) + '\n');
  });
});
lines.on('close', function () { queue.then(ops.close).then(function () { process.exit(0); }); });
