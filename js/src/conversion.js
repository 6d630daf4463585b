// One conversion through the library: a whole input read by the library
// as it needs it (zabs_convert_reader), or one fed in pieces through its
// stream (zabs_stream_new, _feed, _finish, _free) in slices of at most
// 1 MiB, so that the module's memory grows only with the longest line
// either way; the output is taken as it is made, as bytes (the records as
// the output file holds them) or as records. Each conversion is told apart
// in the callbacks by its context number.
import { bytesOf } from './arguments.js';
import { errorOf, failureAt, outOfMemory } from './errors.js';
import { FAILURE, HANDLER, RECORD, RECORD_KIND, SETTINGS, STATUS } from './layout.js';
import { allocate, bytesAt, float64At, release, setFloat64, setInt32, uint32At, uint64At, wasm } from './wasm.js';

// The conversions under way by context, held weakly so that one left
// behind can be collected.
const active = new Map();
let lastContext = 0;

// The callbacks return 0, or nonzero to end the conversion, as the library
// asks; a JavaScript error (memory for the copy) is kept for the caller,
// since it must not cross the library's frames.
function kept(conversion, error) {
  conversion.callbackError = error;
  return 1;
}
const writeFunction = wasm.addFunction((context, bytes, size) => {
  const conversion = active.get(context)?.deref();
  if (conversion === undefined) return 1;
  try {
    conversion.takeOutput(bytes >>> 0, size >>> 0);
    return 0;
  } catch (error) {
    return kept(conversion, error);
  }
}, 'iiii');
// The input of convertAll, copied straight into the library's own buffer.
const readFunction = wasm.addFunction((context, buffer, capacity) => {
  const conversion = active.get(context)?.deref();
  if (conversion === undefined) return -1;
  return conversion.giveInput(buffer >>> 0, capacity >>> 0);
}, 'iiiii');
const recordFunction = wasm.addFunction((context, record) => {
  const conversion = active.get(context)?.deref();
  if (conversion === undefined) return 1;
  try {
    conversion.takeRecord(record >>> 0);
    return 0;
  } catch (error) {
    return kept(conversion, error);
  }
}, 'iii');

// The slice of input copied into the module at a time, in one block that
// all conversions share: each call into the library finishes before the
// next begins.
const sliceSize = 1 << 20;
let sliceBlock = 0;

// The settings, handler and failure of a conversion, in one block.
const blockSize = SETTINGS.size + HANDLER.size + 4 + FAILURE.size;
const handlerAt = SETTINGS.size;
const failureAtOffset = SETTINGS.size + HANDLER.size + 4;

// A conversion dropped without being freed (a stream that its reader
// abandoned) gives its memory in the module back when it is collected.
const leftBehind = new FinalizationRegistry(({ stream, block, context }) => {
  active.delete(context);
  wasm._zabs_stream_free(stream);
  release(block);
});

const decoder = new TextDecoder();

// `array` (its first `used` elements) in a larger one with room for `size`.
function grown(array, size, used = array.length) {
  const larger = new array.constructor(Math.max(1024, size * 2));
  larger.set(used === array.length ? array : array.subarray(0, used));
  return larger;
}

export class Conversion {
  // `settings` as settingsOf gives them; with `records`, the output comes
  // as records (records()), otherwise as bytes (takeBytes()).
  constructor(settings, { records = false } = {}) {
    const block = allocate(blockSize);
    if (block === null) throw outOfMemory();
    if (sliceBlock === 0) sliceBlock = allocate(sliceSize);
    if (sliceBlock === null) {
      sliceBlock = 0;
      release(block);
      throw outOfMemory();
    }
    wasm.HEAPU8.fill(0, block, block + blockSize);
    setInt32(block, SETTINGS.size);
    setInt32(block + SETTINGS.autoAbscissa, settings.autoAbscissa ? 1 : 0);
    setFloat64(block + SETTINGS.step, settings.step);
    setFloat64(block + SETTINGS.start, settings.start);
    setInt32(block + SETTINGS.threads, 1);
    const handler = block + handlerAt;
    setInt32(handler, HANDLER.size);
    setInt32(handler + (records ? HANDLER.record : HANDLER.write), records ? recordFunction : writeFunction);
    // A context stays a positive 32-bit integer, as the module hands it back.
    lastContext = (lastContext % 0x7fffffff) + 1;
    this.context = lastContext;
    setInt32(handler + HANDLER.context, this.context);
    setInt32(block + failureAtOffset, FAILURE.size);
    const stream = wasm._zabs_stream_new(block, handler);
    if (stream === 0) {
      release(block);
      throw outOfMemory();
    }
    this.block = block;
    this.stream = stream;
    this.callbackError = null;
    // The output so far: the first outputSize bytes of output.
    this.output = new Uint8Array(0);
    this.outputSize = 0;
    // The input of convertAll; the input's whole size where it is known,
    // and the bytes taken so far (of convertAll's input, where the next
    // starts).
    this.input = null;
    this.inputSize = 0;
    this.inputTaken = 0;
    this.recordsOnly = records;
    this.count = 0;
    this.abscissa = new Float64Array(0);
    this.magnitude = new Float64Array(0);
    this.line = new Float64Array(0);
    // The records' texts, each followed by a line feed, which no text
    // holds: decoded at once when the records are taken.
    this.texts = new Uint8Array(0);
    this.textsSize = 0;
    active.set(this.context, new WeakRef(this));
    leftBehind.register(this, { stream, block, context: this.context }, this);
  }

  takeOutput(pointer, size) {
    const end = this.outputSize + size;
    if (end > this.output.length) this.output = grown(this.output, this.outputRoom(end), this.outputSize);
    this.output.set(wasm.HEAPU8.subarray(pointer, pointer + size), this.outputSize);
    this.outputSize = end;
  }

  // What the output will take for `end` bytes so far: where the input's
  // size is known, as much as the rest of it gives at the rate of the part
  // taken so far (grown() makes room for twice that).
  outputRoom(end) {
    if (this.inputTaken === 0) return end;
    return Math.max(end, Math.ceil(end * (this.inputSize / this.inputTaken)));
  }

  // Expects an input of `size` bytes: the output's array is made a little
  // larger than that at first, which the output mostly is; pages of it that
  // the output does not reach are never touched.
  expect(size) {
    this.inputSize = size;
    if (this.recordsOnly) return;
    try {
      this.output = new Uint8Array(size + (size >> 3) + 65536);
    } catch {
      // No room for it at once: the array grows with the output instead.
    }
  }

  // Copies the next bytes of the input of convertAll into the `capacity`
  // at `buffer`: their count, 0 at the end.
  giveInput(buffer, capacity) {
    const at = this.inputTaken;
    const count = Math.min(capacity, this.input.length - at);
    wasm.HEAPU8.set(this.input.subarray(at, at + count), buffer);
    this.inputTaken = at + count;
    return count;
  }

  takeRecord(record) {
    if (uint32At(record + RECORD.kind) !== RECORD_KIND) return;
    const i = this.count;
    if (i === this.abscissa.length) {
      this.abscissa = grown(this.abscissa, i);
      this.magnitude = grown(this.magnitude, i);
      this.line = grown(this.line, i);
    }
    this.abscissa[i] = float64At(record + RECORD.abscissa);
    this.magnitude[i] = float64At(record + RECORD.magnitude);
    this.line[i] = uint64At(record + RECORD.line);
    const text = uint32At(record + RECORD.text);
    const size = uint32At(record + RECORD.textSize);
    if (this.textsSize + size + 1 > this.texts.length) this.texts = grown(this.texts, this.textsSize + size + 1);
    const texts = this.texts;
    let at = this.textsSize;
    if (size <= 32) {
      const heap = wasm.HEAPU8;
      for (let k = text; k < text + size; ++k) texts[at++] = heap[k];
    } else {
      texts.set(wasm.HEAPU8.subarray(text, text + size), at);
      at += size;
    }
    texts[at] = 10;
    this.textsSize = at + 1;
    this.count = i + 1;
  }

  // All the output, none kept: an array whose buffer may be longer, as
  // convertAll made it (the copy into one of its own length would cost as
  // much as the conversion's output does).
  wholeOutput() {
    const output = this.output.subarray(0, this.outputSize);
    this.output = new Uint8Array(0);
    this.outputSize = 0;
    return output;
  }

  // The output bytes taken so far, in an array of their own, and none kept;
  // the buffer takes the next piece's.
  takeBytes() {
    const output = this.output.slice(0, this.outputSize);
    this.outputSize = 0;
    return output;
  }

  // The records taken so far: {abscissa, magnitude, text, line}.
  records() {
    return {
      abscissa: this.abscissa.slice(0, this.count),
      magnitude: this.magnitude.slice(0, this.count),
      text: this.count === 0 ? [] : decoder.decode(this.texts.subarray(0, this.textsSize - 1)).split('\n'),
      line: this.line.slice(0, this.count),
    };
  }

  // Converts the lines that `bytes` finishes. Returns null, or the
  // failure's description, after which the conversion takes nothing more.
  feed(bytes) {
    for (let at = 0; at < bytes.length; at += sliceSize) {
      const slice = bytes.subarray(at, Math.min(at + sliceSize, bytes.length));
      bytesAt(sliceBlock, slice.length).set(slice);
      this.inputTaken += slice.length;
      const failure = this.ended(wasm._zabs_stream_feed(this.stream, sliceBlock, slice.length, this.block + failureAtOffset));
      if (failure !== null) return failure;
    }
    return null;
  }

  // Converts all of `bytes` (zabs_convert_reader), faster than the
  // stream's feed of lines: null, or the failure. The library reads the
  // input into its own buffer as it needs it, which is the one copy of it
  // in the module's memory. It is the conversion's whole input.
  convertAll(bytes) {
    this.expect(bytes.length);
    this.input = bytes;
    try {
      return this.ended(wasm._zabs_convert_reader(readFunction, this.context, this.block, this.block + handlerAt,
                                                  this.block + failureAtOffset));
    } finally {
      this.input = null;
    }
  }

  // Converts the last line and hands out all output: null, or the failure.
  finish() {
    return this.ended(wasm._zabs_stream_finish(this.stream, this.block + failureAtOffset));
  }

  ended(status) {
    if (this.callbackError !== null) throw this.callbackError;
    return status === STATUS.ok ? null : failureAt(this.block + failureAtOffset);
  }

  free() {
    if (this.stream === 0) return;
    leftBehind.unregister(this);
    active.delete(this.context);
    wasm._zabs_stream_free(this.stream);
    release(this.block);
    this.stream = 0;
  }
}

// The error for a conversion's `failure`, with the records before it.
export function conversionError(failure, records) {
  return errorOf(failure, { line: failure.line > 0 ? failure.line : null, records });
}

async function fedBlob(conversion, blob) {
  conversion.expect(blob.size);
  const reader = blob.stream().getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return conversion.finish();
    const failure = conversion.feed(value);
    if (failure !== null) {
      reader.cancel().catch(() => {});
      return failure;
    }
  }
}

function ending(conversion, failure, result) {
  if (failure !== null) throw conversionError(failure, result(conversion));
  return result(conversion);
}

// Converts all of `source` (bytes, or a Blob read in pieces) with
// `conversion`, and frees it: `result(conversion)`, or the error of its
// failure with `result(conversion)` as the records before it; a Promise
// for a Blob.
export function convertWhole(conversion, source, result) {
  if (source instanceof Uint8Array) {
    try {
      return ending(conversion, conversion.convertAll(source), result);
    } finally {
      conversion.free();
    }
  }
  return fedBlob(conversion, source).then(
    (failure) => ending(conversion, failure, result),
  ).finally(() => conversion.free());
}

// A conversion fed by a stream's pieces. Each piece gives the output of
// the lines that it finishes; a failure throws, with the output of that
// piece's lines before it as the error's records (what the pieces before
// it gave has been handed out), and frees the conversion.
export class PieceConversion {
  constructor(settings) {
    this.conversion = new Conversion(settings);
  }

  // The output that `piece` (bytes, or a string as UTF-8) finishes.
  convert(piece) {
    return this.ended(this.conversion.feed(bytesOf(piece, 'a piece of the input')));
  }

  // The output of the last line and all that was held back.
  end() {
    return this.ended(this.conversion.finish(), true);
  }

  ended(failure, last = false) {
    const output = this.conversion.takeBytes();
    if (failure !== null || last) this.free();
    if (failure !== null) throw conversionError(failure, output);
    return output;
  }

  free() {
    this.conversion.free();
  }
}
