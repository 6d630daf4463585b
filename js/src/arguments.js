// The checks of what callers hand in, made before anything is converted:
// the data as bytes, the options as the program's -a switch would set
// them. A wrong type is a TypeError, a value out of its range a RangeError.
import { FloatingPointStop, failureOf, outOfMemory } from './errors.js';
import { SCAN, STATUS } from './layout.js';
import { allocate, bytesAt, float64At, int32At, release, setInt32, wasm } from './wasm.js';

const encoder = new TextEncoder();

export function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  if (typeof value === 'object') return Object.prototype.toString.call(value).slice(8, -1);
  return typeof value;
}

export function isBlob(data) {
  return typeof Blob !== 'undefined' && data instanceof Blob;
}

// The bytes of `data` (a typed array or DataView, an ArrayBuffer or
// SharedArrayBuffer, or a string as UTF-8), without a copy where they are
// bytes already; `what` names the argument in the error.
export function bytesOf(data, what) {
  if (typeof data === 'string') return encoder.encode(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  const kind = Object.prototype.toString.call(data);
  if (kind === '[object ArrayBuffer]' || kind === '[object SharedArrayBuffer]') return new Uint8Array(data);
  throw new TypeError(`${what} must be a Uint8Array (or another typed array or DataView), an ArrayBuffer, ` +
                      `a string or a Blob, not ${describe(data)}`);
}

// The words that the program takes as values of -a: its numeric words.
const numericWord = /^[0-9+\-.eE]*$/;

// A value of -a given as a string, read as the program reads it: the
// number that starts the word, 0 (-0 after a '-') when none does, and a
// floating-point stop for one of 1.19e4932 or more.
function wordValue(word, name) {
  if (!numericWord.test(word)) {
    throw new RangeError(`${name} ${JSON.stringify(word)} is not a number: the program takes only words of ` +
                         'digits, "+", "-", ".", "e" and "E" as values of -a');
  }
  const bytes = encoder.encode(word);
  // The zabs_scan, the fault's kind, the word.
  const block = allocate(SCAN.size + 8 + bytes.length);
  if (block === null) throw outOfMemory();
  try {
    const fault = block + SCAN.size;
    const text = fault + 8;
    bytesAt(text, bytes.length).set(bytes);
    wasm.HEAPU8.fill(0, block, text);
    setInt32(block, SCAN.size);
    const status = wasm._zabs_scan_number(text, bytes.length, 0, block, fault);
    if (status === STATUS.floatingPointStop) {
      throw new FloatingPointStop(failureOf(status, int32At(fault)));
    }
    if (int32At(block + SCAN.converted) !== 0) return float64At(block + SCAN.value);
    return word.startsWith('-') ? -0 : 0;
  } finally {
    release(block);
  }
}

function settingValue(options, name) {
  const value = options[name];
  if (value === undefined) return 0;
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return wordValue(value, name);
  throw new TypeError(`${name} must be a number or a string, not ${describe(value)}`);
}

const optionNames = new Set(['autoAbscissa', 'step', 'start']);

// The settings {autoAbscissa, step, start} of `options`, as "-a STEP
// START" sets them: step and start numbers, or strings read as the
// program reads its arguments; both 0 by default, and read only with
// autoAbscissa. A stop in a value is the program's (a FloatingPointStop,
// `records` set to `noRecords`).
export function settingsOf(options, noRecords) {
  if (options === undefined || options === null) return { autoAbscissa: false, step: 0, start: 0 };
  if (typeof options !== 'object' || Array.isArray(options)) {
    throw new TypeError(`the options must be an object {autoAbscissa, step, start}, not ${describe(options)}`);
  }
  for (const name of Object.keys(options)) {
    if (!optionNames.has(name)) throw new TypeError(`unknown option ${JSON.stringify(name)}: the options are autoAbscissa, step and start`);
  }
  const { autoAbscissa = false } = options;
  if (typeof autoAbscissa !== 'boolean') throw new TypeError(`autoAbscissa must be a boolean, not ${describe(autoAbscissa)}`);
  for (const name of ['step', 'start']) {
    const value = options[name];
    if (value !== undefined && typeof value !== 'number' && typeof value !== 'string') {
      throw new TypeError(`${name} must be a number or a string, not ${describe(value)}`);
    }
  }
  if (!autoAbscissa) return { autoAbscissa, step: 0, start: 0 };
  try {
    return { autoAbscissa, step: settingValue(options, 'step'), start: settingValue(options, 'start') };
  } catch (error) {
    if (error instanceof FloatingPointStop) error.records = noRecords();
    throw error;
  }
}
