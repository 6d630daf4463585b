// What the package's tests share: the zabs program to compare with, the
// generators of input files and a seeded random source. The programs come
// from the environment that js/check sets: ZABS_BINARY (the program),
// ZABS_GENERATE_DATA (bench/generate_data), ZABS_GENERATE_FORMS
// (tests/generate_field_forms), ZABS_EXAMPLES (the folder examples/).
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name the program (js/check sets it)`);
  return value;
}

export const examples = required('ZABS_EXAMPLES');

// A folder for the tests' files, removed at the end.
export const work = mkdtempSync(join(tmpdir(), 'zabs-js-test.'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));
let files = 0;

// Runs `zabs IN OUT ...args` on `input` (bytes): {status, stderr, output},
// output being the output file's bytes (null when none was made).
export function runProgram(input, args = []) {
  const name = join(work, `in${++files}.dat`);
  const out = join(work, `out${files}.dat`);
  writeFileSync(name, input);
  const done = spawnSync(required('ZABS_BINARY'), [name, out, ...args]);
  let output = null;
  try {
    output = new Uint8Array(readFileSync(out));
  } catch {
    // no output file
  }
  rmSync(name);
  rmSync(out, { force: true });
  return { status: done.status, stderr: done.stderr.toString(), output };
}

// The program's -a arguments for the options {autoAbscissa, step, start}.
export function switches({ autoAbscissa = false, step, start } = {}) {
  if (!autoAbscissa) return [];
  return ['-a', ...[step, start].filter((v) => v !== undefined).map(String)];
}

export function generateData(...args) {
  return new Uint8Array(execFileSync(required('ZABS_GENERATE_DATA'), args.map(String), { maxBuffer: 1 << 30 }));
}

export function generateForms(...args) {
  return new Uint8Array(execFileSync(required('ZABS_GENERATE_FORMS'), args.map(String), { maxBuffer: 1 << 30 }));
}

export function example(name) {
  return new Uint8Array(readFileSync(join(examples, name)));
}

// A seeded source of random numbers in [0, 1) (mulberry32).
export function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
}

// `bytes` cut into pieces of random sizes from 1 byte to about `largest`,
// small ones often, so that pieces end inside lines, CR LF pairs and numbers.
export function pieces(bytes, seed, largest = 1 << 16) {
  const next = random(seed);
  const cut = [];
  for (let at = 0; at < bytes.length;) {
    const size = 1 + Math.floor(next() ** 3 * largest);
    cut.push(bytes.subarray(at, at + size));
    at += size;
  }
  return cut;
}

export function concat(chunks) {
  const whole = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole;
}

export const text = (bytes) => new TextDecoder().decode(bytes);
export const bytes = (string) => new TextEncoder().encode(string);
