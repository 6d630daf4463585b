// convert(): the records of a whole input as bytes, exactly those that
// the program writes to its output file.
import { bytesOf, isBlob, settingsOf } from './arguments.js';
import { Conversion, convertWhole } from './conversion.js';

// Converts `data` (a Uint8Array or another typed array or DataView, an
// ArrayBuffer, a string as UTF-8, or a Blob) with the options
// {autoAbscissa, step, start}, as `zabs -a STEP START` does. Returns a
// Uint8Array, or a Promise of one for a Blob, which is read in pieces; the
// array may be a view of a longer buffer.
export function convert(data, options) {
  const source = isBlob(data) ? data : bytesOf(data, 'data');
  const settings = settingsOf(options, () => new Uint8Array(0));
  return convertWhole(new Conversion(settings), source, (conversion) => conversion.wholeOutput());
}
