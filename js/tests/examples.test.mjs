// The README's example (examples/convert.mjs) as a user runs it, beside the
// installed package.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { bytes, example, runProgram, work } from './support.mjs';

const script = fileURLToPath(new URL('examples/convert.mjs', import.meta.url));

function run(data) {
  const input = join(work, 'in.dat');
  const output = join(work, 'out.dat');
  writeFileSync(input, data);
  const done = spawnSync(process.execPath, [script, input, output], { encoding: 'utf8' });
  return { ...done, input, output: new Uint8Array(readFileSync(output)) };
}

test('examples/convert.mjs writes the program\'s output file', () => {
  const data = example('resonance.dat');
  const done = run(data);
  assert.equal(done.status, 0, done.stderr);
  assert.deepEqual(done.output, runProgram(data).output);
  assert.match(done.stdout, /^highest: 25 at 1000 resonance\n$/);
});

test('examples/convert.mjs after a stop: the records before it, the line, the status', () => {
  const data = bytes('1 3 4\n2 -NAN 1\n');
  const program = runProgram(data);
  const done = run(data);
  assert.equal(done.status, program.status);
  assert.deepEqual(done.output, program.output);
  assert.equal(done.stderr, `${done.input}:2: Floating point error: Domain.\n`);
});
