// The WebAssembly module, instantiated once when the package is imported
// (its binary is embedded: nothing is fetched), and the moves of bytes,
// strings and numbers between JavaScript and its memory. Its memory may
// grow at any call into it, so views of it are taken afresh after each.
import createZabsModule from './zabs-module.mjs';

export const wasm = await createZabsModule();

const decoder = new TextDecoder();

// `size` bytes of the module's memory, or null when it has none left. Its
// sizes are 32-bit: larger ones it never has.
export function allocate(size) {
  if (size > 2 ** 31 - 1) return null;
  const pointer = wasm._malloc(Math.max(size, 1));
  return pointer === 0 ? null : pointer;
}

export function release(pointer) {
  wasm._free(pointer);
}

export function bytesAt(pointer, size) {
  return wasm.HEAPU8.subarray(pointer, pointer + size);
}

// The NUL-terminated string at `pointer`, as UTF-8.
export function stringAt(pointer) {
  const heap = wasm.HEAPU8;
  const end = heap.indexOf(0, pointer);
  return decoder.decode(heap.subarray(pointer, end));
}

export function int32At(pointer) {
  return wasm.HEAP32[pointer >> 2];
}

export function uint32At(pointer) {
  return wasm.HEAPU32[pointer >> 2];
}

// A uint64_t as a number (exact up to 2^53, beyond any line count).
export function uint64At(pointer) {
  return wasm.HEAPU32[pointer >> 2] + wasm.HEAPU32[(pointer >> 2) + 1] * 2 ** 32;
}

export function float64At(pointer) {
  return wasm.HEAPF64[pointer >> 3];
}

export function setInt32(pointer, value) {
  wasm.HEAP32[pointer >> 2] = value;
}

export function setFloat64(pointer, value) {
  wasm.HEAPF64[pointer >> 3] = value;
}
