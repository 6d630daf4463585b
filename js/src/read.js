// read(): the records of a whole input as numbers and texts, unrounded.
import { bytesOf, isBlob, settingsOf } from './arguments.js';
import { Conversion, convertWhole } from './conversion.js';

function noRecords() {
  return { abscissa: new Float64Array(0), magnitude: new Float64Array(0), text: [], line: new Float64Array(0) };
}

// The records of `data` (as for convert()) with the options {autoAbscissa,
// step, start}: {abscissa, magnitude, text, line}, the abscissas and
// magnitudes unrounded (Float64Array), the trailing texts (bytes that are
// not UTF-8 become U+FFFD) and the input line of each (from 1). A Promise
// of them for a Blob.
export function read(data, options) {
  const source = isBlob(data) ? data : bytesOf(data, 'data');
  const settings = settingsOf(options, noRecords);
  return convertWhole(new Conversion(settings, { records: true }), source, (conversion) => conversion.records());
}
