// The number functions against the conversion, which the program's output
// checks: magnitude() is read()'s magnitude of the same parts,
// nextAbscissa() the abscissas that -a generates, formatNumber() the
// program's columns.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { formatNumber, magnitude, nextAbscissa, read, version } from 'zabs';
import { random, runProgram, text } from './support.mjs';

test('magnitude over numbers and arrays is the conversion\'s magnitude', () => {
  const next = random(12);
  // Parts whose squares stay within the range of doubles, as their sum must.
  const part = () => (next() - 0.5) * 10 ** Math.floor(next() * 300 - 150);
  const real = Float64Array.from({ length: 3000 }, part);
  const imag = Float64Array.from({ length: 3000 }, part);
  // The parts written with 17 digits read back as the same doubles.
  const lines = Array.from(real, (r, i) => `${i} ${r.toPrecision(17)} ${imag[i].toPrecision(17)}\n`).join('');
  const expected = read(lines).magnitude;
  assert.deepEqual(magnitude(real, imag), expected);
  assert.deepEqual(magnitude(Array.from(real), Array.from(imag)), expected);
  assert.deepEqual(magnitude(new Float32Array([3, 6]), new Int8Array([4, 8])), new Float64Array([5, 10]));
  for (let i = 0; i < real.length; i += 97) assert.equal(magnitude(real[i], imag[i]), expected[i]);
  // One number with an array, either way round; empty arrays.
  assert.deepEqual(magnitude(real.subarray(0, 5), 0), magnitude(real.subarray(0, 5), new Float64Array(5)));
  assert.deepEqual(magnitude(0, imag.subarray(0, 5)), magnitude(new Float64Array(5), imag.subarray(0, 5)));
  assert.deepEqual(magnitude([], new Float64Array(0)), new Float64Array(0));
  assert.equal(magnitude(3, 4), 5);
  assert.equal(magnitude(-0, -0), 0);
  assert.equal(magnitude(Infinity, 1), Infinity);
  assert.ok(Number.isNaN(magnitude(NaN, 1)));
});

test('nextAbscissa is the abscissa that -a generates', () => {
  for (const [step, start] of [[0.1, 0], [1e-3, 1000.25], [-7.5e-9, 3], [1e300, -1e300]]) {
    const records = read('1 1\n'.repeat(200), { autoAbscissa: true, step, start });
    for (let i = 1; i < records.abscissa.length; ++i) {
      assert.equal(nextAbscissa(records.abscissa[i - 1], step), records.abscissa[i]);
    }
  }
});

test('formatNumber prints the program\'s columns', () => {
  const values = [0, -0, 1, -1, 2 / 3, 1e-5, 123456789, 1e15, 1e16, 1e100, -1.5e-300, 5e-324, 1.7976931348623157e308];
  const lines = values.map((v) => `${Object.is(v, -0) ? "-0" : v.toPrecision(17)} 0 1\n`).join('') + '+INF 0 1\n-INF 0 1\n+NAN 0 1\n';
  const program = text(runProgram(new TextEncoder().encode(lines)).output).split('\n');
  [...values, Infinity, -Infinity, NaN].forEach((value, i) => {
    assert.equal(formatNumber(value), program[i].slice(0, 15), String(value));
  });
  assert.equal(formatNumber(2 / 3), '     0.66666667');
  assert.equal(formatNumber(-0), '             -0');
  assert.equal(formatNumber(Infinity).length, 15);
});

test('the version is the project\'s, as package.json gives it', () => {
  const require = createRequire(import.meta.url);
  const manifest = JSON.parse(readFileSync(require.resolve('zabs/package.json'), 'utf8'));
  assert.match(manifest.version, /^\d+\.\d+\.\d+$/);
  assert.ok(manifest.version === version || manifest.version === `${version}.0`, `${manifest.version} ${version}`);
  assert.equal(manifest.license, 'MIT');
});
