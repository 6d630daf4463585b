// ConvertStream: the conversion as a WHATWG TransformStream, for pieces of
// any size in bounded memory.
import { settingsOf } from './arguments.js';
import { PieceConversion } from './conversion.js';

const Base = globalThis.TransformStream ?? class {
  constructor() {
    throw new TypeError('ConvertStream: this environment has no TransformStream');
  }
};

// A TransformStream from pieces of input (Uint8Array or another typed
// array or DataView, ArrayBuffer, string) to the output's bytes
// (Uint8Array), with the options {autoAbscissa, step, start} checked at
// once. Each piece gives the records of the lines that it finishes; the
// end of the input, the last line's. Its reading side holds at most one
// piece's output, which it has handed out when the next piece is taken;
// a failure errors the stream with the error of convert(), whose records
// hold the output of the piece in which it came, before it.
export class ConvertStream extends Base {
  constructor(options) {
    const pieces = new PieceConversion(settingsOf(options, () => new Uint8Array(0)));
    super({
      transform(piece, controller) {
        const output = pieces.convert(piece);
        if (output.length > 0) controller.enqueue(output);
      },
      flush(controller) {
        const output = pieces.end();
        if (output.length > 0) controller.enqueue(output);
      },
      cancel() {
        pieces.free();
      },
    });
  }
}
