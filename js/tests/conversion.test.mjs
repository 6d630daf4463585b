// convert() and read() against the program: the examples, generated files
// of every field form and fixtures of the input's odd corners, in every
// form of data that the functions take.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { convert, read, formatNumber } from 'zabs';
import { bytes, example, generateData, generateForms, runProgram, switches, text } from './support.mjs';

const fixtures = [
  ['CR LF ends, a lone CR inside a number', bytes('; head\r\n1 3 4\r\n2 6\r8 x\r\n3 0 1')],
  ['Ctrl-Z ends the data', bytes('1 3 4\n2 6 8\x1a\n3 1 1\n')],
  ['NUL bytes and bytes that are not UTF-8', new Uint8Array([...bytes('1 3 4 a'), 0, ...bytes('b\n2 6 8 \xff'), 0xff, 0xfe, 10])],
  ['no final line feed', bytes('1 3 4\n2 6 8 end')],
  ['empty', new Uint8Array(0)],
  ['comments and blank lines only', bytes('; one\n\n   \n;two\n')],
  ['a text after ";" and fields that do not scan', bytes('1 3 4 ; gone\nx y z\n1e 2e+ -\n+INF -INF +NAN\n')],
  ['a line of a megabyte', bytes(`1 3 4 ${'w'.repeat(1 << 20)}\n2 6 8\n`)],
];

const inputs = [
  ['examples/resonance.dat', example('resonance.dat'), {}],
  ['examples/resonance-auto.dat -a 4 900', example('resonance-auto.dat'), { autoAbscissa: true, step: 4, start: 900 }],
  ...[1, 2, 3].map((seed) => [`field forms, seed ${seed}`, generateForms(3000, seed), {}]),
  ['field forms --auto, -a 0.25 -3', generateForms(3000, 4, '--auto'), { autoAbscissa: true, step: 0.25, start: -3 }],
  ['field forms --auto, -a "1e-3" "+5."', generateForms(2000, 5, '--auto'), { autoAbscissa: true, step: '1e-3', start: '+5.' }],
  ['field forms --auto, -a alone', generateForms(500, 6, '--auto'), { autoAbscissa: true }],
  ['generated data, 100000 lines', generateData(100000, 7), {}],
  ['generated data cut by a Ctrl-Z after CRs', (() => {
    const data = generateData(3000, 11).slice();
    data[Math.floor(data.length * 0.6)] = 0x1a;
    return data;
  })(), {}],
  ['generated data with long texts', generateData(5000, 8, '--line-bytes', 300), {}],
  ['generated data --auto, -a 0.5 10', generateData(20000, 9, '--auto'), { autoAbscissa: true, step: '0.5', start: '10' }],
  ...['g17', 'e6', 'E9'].map((shape) => [`generated columns %${shape}`, generateData(20000, 10, '--shape', shape), {}]),
  ...fixtures.map(([name, data]) => [name, data, {}]),
];

// The forms in which data may come, of the same bytes.
const forms = {
  Uint8Array: (data) => data,
  'a Uint8Array inside a larger buffer': (data) => {
    const larger = new Uint8Array(data.length + 16).fill(0x31);
    larger.set(data, 8);
    return larger.subarray(8, 8 + data.length);
  },
  ArrayBuffer: (data) => data.slice().buffer,
  DataView: (data) => new DataView(data.slice().buffer),
  Float64Array: null, // only where the length allows
  string: (data) => text(data),
  Blob: (data) => new Blob([data]),
};

function isUtf8(data) {
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(data);
    return true;
  } catch {
    return false;
  }
}

test('convert gives the bytes of the program\'s output file', async (t) => {
  for (const [name, data, options] of inputs) {
    await t.test(name, async () => {
      const program = runProgram(data, switches(options));
      assert.equal(program.status, 0, program.stderr);
      const small = data.length < 1 << 16;
      for (const [form, make] of Object.entries(forms)) {
        if (make === null || (!small && !['Uint8Array', 'Blob'].includes(form))) continue;
        if (form === 'string' && !isUtf8(data)) continue;
        const output = await convert(make(data), options);
        assert.ok(output instanceof Uint8Array, form);
        assert.deepEqual(output, program.output, form);
      }
    });
  }
});

test('convert takes other typed arrays by their bytes', () => {
  const data = bytes('1 3 4\n2 6 8 x\n');  // 14 bytes: 7 Uint16 elements
  const program = runProgram(data);
  assert.deepEqual(convert(new Uint16Array(data.buffer)), program.output);
});

// The records as the program prints them, from read().
function printed(records) {
  return records.abscissa.reduce((lines, x, i) =>
    lines + `${formatNumber(x)} ${formatNumber(records.magnitude[i])} ${records.text[i]}\n`, '');
}

test('read gives the program\'s records unrounded', async (t) => {
  for (const [name, data, options] of inputs) {
    await t.test(name, async () => {
      const program = runProgram(data, switches(options));
      const expected = text(program.output).split('\n').filter((line) => line !== '' && !line.startsWith(';'));
      for (const records of [read(data, options), await read(new Blob([data]), options)]) {
        assert.equal(records.abscissa.length, expected.length);
        for (const key of ['abscissa', 'magnitude', 'line']) assert.ok(records[key] instanceof Float64Array, key);
        assert.equal(printed(records), expected.map((line) => line + '\n').join(''));
      }
    });
  }
});

test('read numbers the input lines from 1, comments and blank lines counted', () => {
  const records = read('; head\n\n1 3 4\r\n;\n2 6 8 x\n\n\n3 0 1');
  assert.deepEqual([...records.line], [3, 5, 8]);
  assert.deepEqual([...records.magnitude], [5, 10, 1]);
  assert.deepEqual(records.text, ['', 'x', '']);
});

test('the texts of read: UTF-8, and U+FFFD for bytes that are not', () => {
  const records = read(new Uint8Array([...bytes('1 3 4 résumé\n2 3 4 '), 0xff, 0x41, 10]));
  assert.deepEqual(records.text, ['résumé', '\ufffdA']);
});
