// zabs/node: the package's API with ConvertTransform, the conversion as a
// Node stream.Transform.
import { Transform } from 'node:stream';
import { settingsOf } from './arguments.js';
import { PieceConversion } from './conversion.js';

export * from './index.js';

// A Transform from pieces of input (Buffer or another Uint8Array, string)
// to the output's bytes, with the options {autoAbscissa, step, start}
// checked at once; `streamOptions` go to stream.Transform. Each piece
// gives the records of the lines that it finishes; a failure destroys the
// stream with the error of convert(), whose records hold the output of the
// piece in which it came, before it.
export class ConvertTransform extends Transform {
  constructor(options, streamOptions = {}) {
    const pieces = new PieceConversion(settingsOf(options, () => new Uint8Array(0)));
    super({ readableHighWaterMark: 0, ...streamOptions, readableObjectMode: false });
    this.pieces = pieces;
  }

  _transform(piece, encoding, callback) {
    let output;
    try {
      // A string written without decodeStrings comes with its encoding.
      output = this.pieces.convert(typeof piece === 'string' ? Buffer.from(piece, encoding) : piece);
    } catch (error) {
      callback(error);
      return;
    }
    if (output.length > 0) this.push(output);
    callback();
  }

  _flush(callback) {
    let output;
    try {
      output = this.pieces.end();
    } catch (error) {
      callback(error);
      return;
    }
    if (output.length > 0) this.push(output);
    callback();
  }

  _destroy(error, callback) {
    this.pieces.free();
    callback(error);
  }
}
