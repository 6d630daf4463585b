// The C interface's structures and numbers as the WebAssembly build lays
// them out (wasm32: 4-byte pointers and size_t, 8-byte aligned doubles and
// 64-bit integers), as include/zabs/zabs.h declares them, and the header's
// numbers that the scripts use; js/check compares them with what the
// compiler makes of the header.

export const SETTINGS = { size: 40, autoAbscissa: 4, step: 8, start: 16, threads: 24, cancel: 28, cancelContext: 32 };
export const FAILURE = { size: 40, status: 4, fault: 8, error: 12, laterWriteError: 16, line: 24, name: 32 };
export const HANDLER = { size: 20, write: 4, record: 8, context: 12, flushLines: 16 };
export const RECORD = { kind: 4, line: 8, abscissa: 16, magnitude: 24, text: 32, textSize: 36 };
export const SCAN = { size: 24, converted: 4, value: 8 };

export const STATUS = { ok: 0, floatingPointStop: 1, outOfMemory: 4, stopped: 8 };
export const RECORD_KIND = 1;
// A record's column: "%15.8g", and its NUL.
export const NUMBER_WIDTH = 15;
