// The failures of the conversion as JavaScript errors, with the program's
// own message (zabs_failure_message), the stable name of the ending
// (zabs_ending_name) and the program's exit status (zabs_exit_status).
import { FAILURE, STATUS } from './layout.js';
import { allocate, int32At, release, setInt32, stringAt, uint64At, wasm } from './wasm.js';

// A failure of the package's own making (a stop in a setting, memory that
// could not be had) is described in this block, taken once, since taking
// memory may be what failed.
const ownFailure = wasm._malloc(FAILURE.size);
const messageSpace = 512;
const ownMessage = wasm._malloc(messageSpace);

// The description of the zabs_failure at `pointer`.
export function failureAt(pointer) {
  const size = wasm._zabs_failure_message(pointer, ownMessage, messageSpace);
  let message;
  if (size < messageSpace) {
    message = stringAt(ownMessage);
  } else {
    const space = allocate(size + 1);
    if (space === null) {
      message = stringAt(ownMessage);
    } else {
      wasm._zabs_failure_message(pointer, space, size + 1);
      message = stringAt(space);
      release(space);
    }
  }
  const fault = int32At(pointer + FAILURE.fault);
  const faultWord = wasm._zabs_fault_word(fault);
  return {
    status: int32At(pointer + FAILURE.status),
    ending: stringAt(wasm._zabs_ending_name(int32At(pointer + FAILURE.status))),
    exitStatus: wasm._zabs_exit_status(pointer),
    message,
    kind: faultWord === 0 ? null : stringAt(faultWord),
    line: uint64At(pointer + FAILURE.line),
  };
}

// The description of a failure with `status` (and `fault`) alone.
export function failureOf(status, fault = 0) {
  wasm.HEAPU8.fill(0, ownFailure, ownFailure + FAILURE.size);
  setInt32(ownFailure, FAILURE.size);
  setInt32(ownFailure + FAILURE.status, status);
  setInt32(ownFailure + FAILURE.fault, fault);
  return failureAt(ownFailure);
}

// A failure of the library: `message` is the first line of the program's
// report, `programMessage` all of it, as the program writes it (line ends
// included); `status` the ending's name ("out_of_memory", ...) and
// `exitStatus` the program's exit status after it.
export class ZabsError extends Error {
  constructor(failure) {
    super(failure.message.split('\n')[0]);
    this.name = 'ZabsError';
    this.status = failure.ending;
    this.exitStatus = failure.exitStatus;
    this.programMessage = failure.message;
  }
}

// A floating-point stop: `kind` "Overflow" or "Domain"; `line` the input
// line (from 1) that stopped the conversion, or `index` the pair of
// magnitude() that did; `records` what came before it, in the form that
// the function returns.
export class FloatingPointStop extends ZabsError {
  constructor(failure, { line = null, index = null, records = null } = {}) {
    super(failure);
    this.name = 'FloatingPointStop';
    this.kind = failure.kind;
    this.line = line;
    this.index = index;
    this.records = records;
  }
}

// The error for `failure`: a FloatingPointStop (its details in `stop`) or
// a ZabsError.
export function errorOf(failure, stop = {}) {
  return failure.status === STATUS.floatingPointStop ? new FloatingPointStop(failure, stop) : new ZabsError(failure);
}

export function outOfMemory() {
  return new ZabsError(failureOf(STATUS.outOfMemory));
}
