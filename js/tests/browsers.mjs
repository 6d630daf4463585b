// The installed package in the browsers, as a page imports it: its ES
// module served from a local server to headless Chromium and Firefox
// (puppeteer-core, the installed browsers), where convert(), read() and
// ConvertStream must give what the program gives, a stop must be a
// FloatingPointStop with its line, and convert()'s speed on a file of
// 2,000,000 lines is printed beside the program's on one processor.
//
//   node browsers.mjs PUPPETEER_CORE BROWSER...     (BROWSER: chromium or firefox)
//
// Run by js/check in the folder where the tarball is installed, with the
// environment of the package's tests (support.mjs).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { example, generateData, runProgram, work } from './support.mjs';

const [puppeteerPath, ...browsers] = process.argv.slice(2);
const { default: puppeteer } = await import(pathToFileURL(join(puppeteerPath, 'lib/esm/puppeteer/puppeteer-core.js')));
const packageDir = resolve('node_modules/zabs');

// The cases: input, options, and the program's output for them.
const cases = [
  ['resonance.dat', example('resonance.dat'), {}, []],
  ['resonance-auto.dat', example('resonance-auto.dat'), { autoAbscissa: true, step: 4, start: 900 }, ['-a', '4', '900']],
  ['generated data', generateData(30000, 12), {}, []],
].map(([name, input, options, args]) => ({ name, input, options, expected: runProgram(input, args).output }));
const stopInput = new TextEncoder().encode('1 3 4\n2 1e200 1e200\n3 1 1\n');

const benchLines = 2000000;
const benchFile = join(work, 'bench.dat');
const benchData = generateData(benchLines, 1);
writeFileSync(benchFile, benchData);

// The program's time on one processor that this process may use, median
// of five runs.
function programSeconds() {
  const processor = String(firstProcessor());
  const times = [];
  for (let i = 0; i < 5; i++) {
    const started = process.hrtime.bigint();
    const run = spawnSync('taskset', ['-c', processor, process.env.ZABS_BINARY, benchFile, join(work, 'bench.out')]);
    assert.equal(run.status, 0, run.stderr.toString());
    times.push(Number(process.hrtime.bigint() - started) / 1e9);
  }
  return median(times);
}

function firstProcessor() {
  const run = spawnSync('taskset', ['-pc', String(process.pid)]);
  return Number(/:\s*(\d+)/.exec(run.stdout.toString())[1]);
}

function median(values) {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}

const page = '<!doctype html><meta charset="utf-8"><title>zabs package</title>' +
  '<script type="module">import * as zabs from "/zabs/src/index.js"; window.zabs = zabs;</script>';
const server = createServer((request, response) => {
  const url = new URL(request.url, 'http://localhost');
  try {
    if (url.pathname === '/') {
      response.setHeader('content-type', 'text/html');
      response.end(page);
    } else if (url.pathname === '/bench.dat') {
      response.end(benchData);
    } else if (url.pathname.startsWith('/zabs/')) {
      const file = resolve(packageDir, url.pathname.slice('/zabs/'.length));
      if (!file.startsWith(packageDir + '/')) throw new Error('outside the package');
      response.setHeader('content-type', file.endsWith('.json') ? 'application/json' : 'text/javascript');
      response.end(readFileSync(file));
    } else {
      throw new Error('not found');
    }
  } catch {
    response.statusCode = 404;
    response.end();
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const origin = `http://127.0.0.1:${server.address().port}`;

function launch(browser) {
  return browser === 'firefox'
    ? puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true })
    : puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
}

const nativeSeconds = programSeconds();
const figures = [];
let failed = false;
for (const name of browsers) {
  const browser = await launch(name);
  try {
    const tab = await browser.newPage();
    await tab.goto(origin + '/');
    await tab.waitForFunction(() => window.zabs !== undefined);
    for (const { name: caseName, input, options, expected } of cases) {
      // Bytes pass to and from the page as strings of Latin-1 characters.
      const got = await tab.evaluate(async (input, options) => {
        const bytes = Uint8Array.from(input, (c) => c.charCodeAt(0));
        const latin1 = (data) => {
          let text = '';
          for (let at = 0; at < data.length; at += 8192) text += String.fromCharCode(...data.subarray(at, at + 8192));
          return text;
        };
        const whole = window.zabs.convert(bytes, options);
        const fromBlob = await window.zabs.convert(new Blob([bytes]), options);
        // The stream in pieces of 1 to 4096 bytes, of a seeded size.
        let seed = 7;
        let rest = bytes;
        const stream = new ReadableStream({
          pull(controller) {
            if (rest.length === 0) return controller.close();
            seed = (seed * 1103515245 + 12345) % 2147483648;
            const size = 1 + (seed % 4096);
            controller.enqueue(rest.subarray(0, size));
            rest = rest.subarray(size);
          },
        }).pipeThrough(new window.zabs.ConvertStream(options));
        const streamed = new Uint8Array(await new Response(stream).arrayBuffer());
        const records = window.zabs.read(bytes, options);
        return { whole: latin1(whole), fromBlob: latin1(fromBlob), streamed: latin1(streamed),
                 records: records.abscissa.length };
      }, Buffer.from(input).toString('latin1'), options);
      const want = Buffer.from(expected).toString('latin1');
      assert.deepEqual(got.whole, want, `${name}: convert of ${caseName}`);
      assert.deepEqual(got.fromBlob, want, `${name}: convert of ${caseName} as a Blob`);
      assert.deepEqual(got.streamed, want, `${name}: ConvertStream of ${caseName}`);
      assert.ok(got.records > 0, `${name}: read of ${caseName}`);
    }
    const stop = await tab.evaluate((input) => {
      try {
        window.zabs.convert(input);
        return null;
      } catch (error) {
        return { isStop: error instanceof window.zabs.FloatingPointStop, line: error.line,
                 records: new TextDecoder().decode(error.records) };
      }
    }, new TextDecoder().decode(stopInput));
    assert.deepEqual(stop, { isStop: true, line: 2, records: new TextDecoder().decode(runProgram(stopInput).output) },
                     `${name}: a stop`);
    const seconds = await tab.evaluate(async () => {
      const bytes = new Uint8Array(await (await fetch('/bench.dat')).arrayBuffer());
      const times = [];
      for (let i = 0; i < 7; i++) {
        const started = performance.now();
        window.zabs.convert(bytes);
        times.push((performance.now() - started) / 1000);
      }
      return times.sort((a, b) => a - b)[3];
    });
    figures.push([name, seconds]);
    console.log(`browsers.mjs: ${name}: the package's convert, read and ConvertStream give the program's bytes`);
  } catch (error) {
    failed = true;
    console.error(`browsers.mjs: ${name}: ${error.stack}`);
  } finally {
    await browser.close();
  }
}
server.close();

const megabytes = benchData.length / 1e6;
console.log(`speed: ${benchLines} lines, ${megabytes.toFixed(1)} MB (medians; the machine is shared, figures are noisy)`);
console.log(`  program on one processor (zabs FILE OUT):  ${nativeSeconds.toFixed(3)} s, ` +
            `${(megabytes / nativeSeconds).toFixed(0)} MB/s`);
for (const [name, seconds] of figures) {
  console.log(`  the package's convert in ${(name[0].toUpperCase() + name.slice(1) + ':').padEnd(16)}${seconds.toFixed(3)} s, ` +
              `${(megabytes / seconds).toFixed(0)} MB/s (${(nativeSeconds / seconds).toFixed(2)} of the program)`);
}
process.exit(failed ? 1 : 0);
