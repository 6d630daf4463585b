// Every way in which a call fails: the floating-point stops (with their
// line, kind, message and what came before them, as the program reports
// them), the values of -a that the program refuses, and arguments of the
// wrong type, refused at once.
import assert from 'node:assert/strict';
import * as fs from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { ConvertStream, FloatingPointStop, ZabsError, convert, formatNumber, magnitude, nextAbscissa, read } from 'zabs';
import { ConvertTransform } from 'zabs/node';
import { bytes, runProgram, switches, text, work } from './support.mjs';

const head = '; sweep\n1 3 4 a\n\n2 6 8 b\n';
const stops = [
  ['a magnitude beyond the range of doubles', head + '3 1e308 1e308 c\n4 1 1\n', {}, 5, 'Overflow'],
  ['squares whose sum is beyond the range of doubles', head + '3 1e155 1e155\n', {}, 5, 'Overflow'],
  ['a part -NAN', head + '3 -NAN 1\n4 1 1\n', {}, 5, 'Domain'],
  ['a part of 1.19e4932 or more', head + '3 1.2e4932 1\n', {}, 5, 'Overflow'],
  ['the first line', '1 1.5e308 1.5e308\n2 1 1\n', {}, 1, 'Overflow'],
  ['the last line, without a line feed', head + '3 1e308 1e308', {}, 5, 'Overflow'],
  ['a generated abscissa beyond the range', '1 1\n2 2\n3 3\n', { autoAbscissa: true, step: 1e308, start: 1e308 }, 1, 'Overflow'],
  ['-a 1e5000: the largest double as the step', '1 2\n3 4\n', { autoAbscissa: true, step: '1e5000' }, 2, 'Overflow'],
];

function checkStop(error, program, line, kind) {
  assert.ok(error instanceof FloatingPointStop && error instanceof ZabsError && error instanceof Error);
  assert.equal(error.kind, kind);
  assert.equal(error.line, line);
  assert.equal(error.status, 'floating_point_stop');
  assert.equal(error.exitStatus, program.status);
  assert.equal(error.programMessage, program.stderr);
  assert.equal(error.message, program.stderr.split('\n')[0]);
  return true;
}

test('a floating-point stop is the program\'s, with the records before it', async (t) => {
  for (const [name, data, options, line, kind] of stops) {
    await t.test(name, async () => {
      const program = runProgram(bytes(data), switches(options));
      assert.equal(program.status, 3);
      for (const input of [data, new Blob([data])]) {
        await assert.rejects(async () => convert(input, options), (error) => {
          checkStop(error, program, line, kind);
          assert.deepEqual(error.records, program.output);
          return true;
        });
        await assert.rejects(async () => read(input, options), (error) => {
          checkStop(error, program, line, kind);
          const records = text(program.output).split('\n').filter((l) => l !== '' && !l.startsWith(';'));
          assert.equal(error.records.abscissa.length, records.length);
          assert.equal(error.records.text.length, records.length);
          assert.ok(error.records.line.every((l) => l < line));
          return true;
        });
      }
    });
  }
});

test('values of -a that the program refuses', async (t) => {
  // Beyond 1.19e4932 a value stops the program before it reads a line.
  for (const value of ['1.2e4932', '-1.2e4932', '99e4931']) {
    await t.test(`step ${value}, start ${value}`, () => {
      for (const options of [{ step: value }, { step: 1, start: value }]) {
        const program = runProgram(bytes('1 2\n'), switches({ autoAbscissa: true, ...options }));
        assert.equal(program.status, 3);
        assert.throws(() => convert('1 2\n', { autoAbscissa: true, ...options }), (error) => {
          checkStop(error, program, null, 'Overflow');
          assert.deepEqual(error.records, new Uint8Array(0));
          return true;
        });
        assert.throws(() => read('1 2\n', { autoAbscissa: true, ...options }), FloatingPointStop);
      }
    });
  }
  // Words that are no numbers the program takes for file names.
  for (const value of ['abc', '1,5', ' 1', '0x10', 'Infinity', 'NaN']) {
    assert.throws(() => convert('1 2\n', { autoAbscissa: true, step: value }), RangeError, value);
    assert.throws(() => new ConvertStream({ autoAbscissa: true, start: value }), RangeError, value);
  }
  // Numeric words that hold no number are 0, as the program reads them.
  for (const value of ['', '-', '+.', 'e5', '-e']) {
    const program = runProgram(bytes('1 2\n3 4\n'), switches({ autoAbscissa: true, step: 1, start: value }));
    assert.deepEqual(convert('1 2\n3 4\n', { autoAbscissa: true, step: 1, start: value }), program.output, value);
  }
  // Without -a the values are not read.
  assert.deepEqual(convert('1 3 4\n', { step: '1.2e4932' }), runProgram(bytes('1 3 4\n')).output);
});

test('the number functions stop as the program does', () => {
  assert.throws(() => magnitude(1e308, 1e308), (error) => error instanceof FloatingPointStop &&
    error.kind === 'Overflow' && error.index === 0 && error.exitStatus === 3 &&
    error.programMessage === 'Floating point error: Overflow.\nAbnormal program termination\n');
  assert.throws(() => magnitude(-NaN, 0), (error) => error.kind === 'Domain');
  assert.throws(() => magnitude(new Float64Array([3, 6, 1e308, 1]), [4, 8, 1e308, 1]), (error) => {
    assert.equal(error.index, 2);
    assert.deepEqual(error.records, new Float64Array([5, 10]));
    return true;
  });
  // A stop past the first batch of pairs converted at once.
  const many = new Float64Array(200000).fill(3);
  many[150001] = 1e200;
  assert.throws(() => magnitude(many, 1e100), (error) => error.index === 150001 && error.records.length === 150001 &&
    error.records.every((m) => m === error.records[0]));
  assert.throws(() => nextAbscissa(1.7e308, 1.7e308), (error) => error.kind === 'Overflow' && error.line === null);
});

test('arguments of the wrong type throw a TypeError at once', () => {
  const calls = [
    () => convert(42), () => convert(null), () => convert(undefined), () => convert({}), () => convert([49, 10]),
    () => convert('1 3 4', 5), () => convert('1 3 4', 'a'), () => convert('1 3 4', []),
    () => convert('1 3 4', { autoAbscissa: 1 }), () => convert('1 3 4', { autoAbscissa: 'yes' }),
    () => convert('1 3 4', { autoAbscissa: true, step: {} }), () => convert('1 3 4', { step: 1n }),
    () => convert('1 3 4', { start: null }), () => convert('1 3 4', { autoabscissa: true }),
    () => read(7), () => read(new Blob(['1 3 4']), { steps: 1 }),
    () => magnitude('3', 4), () => magnitude(3), () => magnitude([1, '2'], [1, 2]), () => magnitude(new BigInt64Array(1), 1),
    () => magnitude(new DataView(new ArrayBuffer(8)), 1), () => magnitude({ length: 1, 0: 1 }, 1),
    () => formatNumber('1'), () => formatNumber(), () => formatNumber(1n),
    () => nextAbscissa(1), () => nextAbscissa('1', 1), () => nextAbscissa(1n, 1n),
    () => new ConvertStream(5), () => new ConvertStream({ auto: true }), () => new ConvertTransform([]),
  ];
  for (const call of calls) assert.throws(call, TypeError, call.toString());
  assert.throws(() => magnitude([1, 2], [1, 2, 3]), RangeError);
});

test('a stream refuses a piece of the wrong type', async () => {
  const stream = new ConvertStream();
  const reading = stream.readable.getReader().read();
  await assert.rejects(stream.writable.getWriter().write(42), TypeError);
  await assert.rejects(reading, TypeError);
  const transform = new ConvertTransform({}, { objectMode: true });
  const failed = new Promise((resolve) => transform.on('error', resolve));
  transform.write({ not: 'bytes' });
  assert.ok((await failed) instanceof TypeError);
});

// (fs.openAsBlob: Node 19.8 and later.)
test('a Blob that can no longer be read rejects, never with part of the output', { skip: !fs.openAsBlob }, async () => {
  const name = join(work, 'changing.dat');
  fs.writeFileSync(name, '1 3 4\n'.repeat(100000));
  for (const call of [convert, read]) {
    const blob = await fs.openAsBlob(name);
    fs.appendFileSync(name, '2 6 8\n');  // a file that changed is not read
    await assert.rejects(call(blob), (error) => error.name === 'NotReadableError');
  }
});
