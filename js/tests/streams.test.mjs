// ConvertStream (WHATWG) and ConvertTransform (Node) against the program:
// inputs fed in pieces of random sizes give the program's output, a stop
// loses none of the lines before it, and memory stays bounded however long
// the input.
import assert from 'node:assert/strict';
import { Readable, Writable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { test } from 'node:test';
import { ConvertStream, FloatingPointStop } from 'zabs';
import { ConvertTransform } from 'zabs/node';
import { bytes, concat, example, generateData, generateForms, pieces, runProgram, switches } from './support.mjs';

// What the WHATWG stream gives for `cut`: {chunks, error}.
async function throughWeb(cut, options) {
  let next = 0;
  const chunks = [];
  let error = null;
  const source = new ReadableStream({
    pull(controller) {
      const piece = cut[next++];
      if (piece === undefined) controller.close();
      else controller.enqueue(piece);
    },
  });
  try {
    for await (const chunk of source.pipeThrough(new ConvertStream(options))) chunks.push(chunk);
  } catch (caught) {
    error = caught;
  }
  return { chunks, error };
}

async function throughNode(cut, options) {
  const chunks = [];
  let error = null;
  const sink = new Writable({
    write(chunk, encoding, callback) {
      chunks.push(new Uint8Array(chunk));
      callback();
    },
  });
  try {
    await pipeline(Readable.from(cut), new ConvertTransform(options), sink);
  } catch (caught) {
    error = caught;
  }
  return { chunks, error };
}

const streams = { ConvertStream: throughWeb, ConvertTransform: throughNode };

const inputs = [
  ['examples/resonance.dat', example('resonance.dat'), {}],
  ['examples/resonance-auto.dat -a 4 900', example('resonance-auto.dat'), { autoAbscissa: true, step: 4, start: 900 }],
  ['field forms', generateForms(3000, 21), {}],
  ['field forms --auto, -a 0.1 -5', generateForms(3000, 22, '--auto'), { autoAbscissa: true, step: 0.1, start: -5 }],
  ['generated data, CR LF lines among them', generateData(50000, 23), {}],
  ['Ctrl-Z in the middle, no final line feed', bytes('1 3 4\r\n2 6 8 a\r\n\x1a3 1 1\n4 1 1'), {}],
];

test('pieces of random sizes give the program\'s output', async (t) => {
  for (const [name, data, options] of inputs) {
    const program = runProgram(data, switches(options));
    for (const [kind, through] of Object.entries(streams)) {
      await t.test(`${kind}: ${name}`, async () => {
        for (const [seed, largest] of [[1, 8], [2, 300], [3, 1 << 16], [4, 3 << 20]]) {
          const { chunks, error } = await through(pieces(data, seed, largest), options);
          assert.equal(error, null);
          assert.deepEqual(concat(chunks), program.output, `pieces up to ${largest} bytes`);
        }
      });
    }
  }
  await t.test('pieces as strings and ArrayBuffers', async () => {
    const data = example('resonance.dat');
    const program = runProgram(data);
    const mixed = pieces(data, 5, 64).map((piece, i) => (i % 2 ? new TextDecoder().decode(piece) : piece.slice().buffer));
    assert.deepEqual(concat((await throughWeb(mixed.slice(), {})).chunks), program.output);
  });
});

test('a stop in a stream: the lines before it given out or on the error', async (t) => {
  const data = concat([generateData(20000, 24), bytes('7 1e308 1e308 stop\n8 1 1\n')]);
  const program = runProgram(data);
  assert.equal(program.status, 3);
  const line = new TextDecoder().decode(data).split('\n').length - 2;
  for (const [kind, through] of Object.entries(streams)) {
    await t.test(kind, async () => {
      for (const [seed, largest] of [[6, 100], [7, 1 << 16], [8, 1 << 22]]) {
        const { chunks, error } = await through(pieces(data, seed, largest), {});
        assert.ok(error instanceof FloatingPointStop, String(error));
        assert.equal(error.line, line);
        assert.equal(error.programMessage, program.stderr);
        assert.deepEqual(concat([...chunks, error.records]), program.output);
      }
    });
  }
});

// Converts `copies` copies of `block` through a ConvertStream: the output's
// length and how much the process grew meanwhile, at most.
async function streamCopies(block, copies) {
  let fed = 0;
  const source = new ReadableStream({
    pull(controller) {
      if (fed === copies) {
        controller.close();
      } else {
        fed += 1;
        controller.enqueue(block.slice());
      }
    },
  });
  const before = process.memoryUsage.rss();
  let total = 0;
  let peak = 0;
  for await (const chunk of source.pipeThrough(new ConvertStream())) {
    total += chunk.length;
    peak = Math.max(peak, process.memoryUsage.rss() - before);
  }
  return { total, peak };
}

test('memory stays bounded over a long input', async () => {
  const block = generateData(60000, 25);  // 2.5 MB, ending with a line feed
  const expected = runProgram(block).output.length;
  await streamCopies(block, 4);  // the module's memory and the compiled code in place
  // 40 copies, 100 MB in, 80 MB out, of which the process holds little.
  const { total, peak } = await streamCopies(block, 40);
  assert.equal(total, expected * 40);
  assert.ok(peak < 40 * 2 ** 20, `the process grew by ${peak} bytes`);
});

test('ConvertTransform takes strings in the encoding they are written with', async () => {
  const data = new Uint8Array([...bytes('1 3 4 caf'), 0xe9, 10]);
  const transform = new ConvertTransform({}, { decodeStrings: false });
  const chunks = [];
  transform.on('data', (chunk) => chunks.push(new Uint8Array(chunk)));
  const ended = new Promise((resolve) => transform.on('end', resolve));
  transform.end('1 3 4 caf\xe9\n', 'latin1');
  await ended;
  assert.deepEqual(concat(chunks), runProgram(data).output);
});
