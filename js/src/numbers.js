// The number functions: magnitude(), formatNumber(), nextAbscissa(), with
// the program's rounding and rules for NaN (zabs_magnitude(s),
// zabs_format_number, zabs_next_abscissa).
import { describe } from './arguments.js';
import { FloatingPointStop, failureOf, outOfMemory } from './errors.js';
import { NUMBER_WIDTH, STATUS } from './layout.js';
import { allocate, float64At, int32At, release, stringAt, uint32At, wasm } from './wasm.js';

// A block of the module's memory for one call, given back after it.
function withBlock(size, use) {
  const block = allocate(size);
  if (block === null) throw outOfMemory();
  try {
    return use(block);
  } finally {
    release(block);
  }
}

function stop(fault, details) {
  return new FloatingPointStop(failureOf(STATUS.floatingPointStop, fault), details);
}

function isNumbers(value) {
  return ArrayBuffer.isView(value) && !(value instanceof DataView) &&
    !(value instanceof BigInt64Array) && !(value instanceof BigUint64Array);
}

function checkOperand(value, name) {
  if (typeof value === 'number' || isNumbers(value) || Array.isArray(value)) return;
  throw new TypeError(`magnitude: ${name} must be a number, an array of numbers or a typed array of them, not ${describe(value)}`);
}

// The pairs converted at a time, in the module's memory.
const batch = 65536;

function magnitudes(real, imag, count) {
  const result = new Float64Array(count);
  const realNumber = typeof real === 'number';
  const imagNumber = typeof imag === 'number';
  const size = Math.min(count, batch);
  return withBlock(size * 24 + 16, (block) => {
    const reals = block;
    const imags = block + size * 8;
    const out = block + size * 16;
    const failedIndex = block + size * 24;
    const fault = failedIndex + 4;
    for (let at = 0; at < count; at += size) {
      const n = Math.min(size, count - at);
      const heap = wasm.HEAPF64;
      for (let i = 0; i < n; ++i) {
        heap[(reals >> 3) + i] = realNumber ? real : real[at + i];
        heap[(imags >> 3) + i] = imagNumber ? imag : imag[at + i];
      }
      const status = wasm._zabs_magnitudes(reals, 8, imags, 8, out, 8, n, failedIndex, fault);
      const done = status === STATUS.floatingPointStop ? uint32At(failedIndex) : n;
      result.set(wasm.HEAPF64.subarray(out >> 3, (out >> 3) + done), at);
      if (status === STATUS.floatingPointStop) {
        throw stop(int32At(fault), { index: at + done, records: result.slice(0, at + done) });
      }
    }
    return result;
  });
}

function checkElements(array, name) {
  if (!Array.isArray(array)) return;
  for (let i = 0; i < array.length; ++i) {
    if (typeof array[i] !== 'number') throw new TypeError(`magnitude: ${name}[${i}] must be a number, not ${describe(array[i])}`);
  }
}

// sqrt(real² + imag²) as a record's magnitude: for two numbers, a number;
// for arrays (typed arrays or arrays of numbers) of one length, or an
// array and a number, a Float64Array. A floating-point stop is a
// FloatingPointStop: `index` the pair, `records` the magnitudes before it.
export function magnitude(real, imag) {
  checkOperand(real, 'real');
  checkOperand(imag, 'imag');
  if (typeof real === 'number' && typeof imag === 'number') {
    return withBlock(16, (block) => {
      const status = wasm._zabs_magnitude(real, imag, block, block + 8);
      if (status === STATUS.floatingPointStop) throw stop(int32At(block + 8), { index: 0 });
      return float64At(block);
    });
  }
  checkElements(real, 'real');
  checkElements(imag, 'imag');
  const lengths = [real, imag].filter((value) => typeof value !== 'number').map((value) => value.length);
  if (lengths.length === 2 && lengths[0] !== lengths[1]) {
    throw new RangeError(`magnitude: real and imag differ in length (${lengths[0]} and ${lengths[1]})`);
  }
  return magnitudes(real, imag, lengths[0]);
}

function checkNumber(value, what) {
  if (typeof value !== 'number') throw new TypeError(`${what} must be a number, not ${describe(value)}`);
}

// `x` as a record's column: "%15.8g", right-justified, with +INF, -INF,
// +NAN and -NAN.
export function formatNumber(x) {
  checkNumber(x, 'formatNumber: x');
  return withBlock(NUMBER_WIDTH + 1, (block) => {
    wasm._zabs_format_number(x, block);
    return stringAt(block);
  });
}

// The generated abscissa after `start`: start + step, rounded as the
// program rounds it; a FloatingPointStop beyond the range of doubles.
export function nextAbscissa(start, step) {
  checkNumber(start, 'nextAbscissa: start');
  checkNumber(step, 'nextAbscissa: step');
  return withBlock(16, (block) => {
    const status = wasm._zabs_next_abscissa(start, step, block, block + 8);
    if (status === STATUS.floatingPointStop) throw stop(int32At(block + 8));
    return float64At(block);
  });
}

// The version of the library inside, as the program's usage text shows it.
export const version = stringAt(wasm._zabs_version());
