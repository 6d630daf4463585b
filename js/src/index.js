// zabs: the conversion of complex data lines into magnitudes, by the zabs
// program's own library compiled to WebAssembly.
export { convert } from './convert.js';
export { read } from './read.js';
export { magnitude, formatNumber, nextAbscissa, version } from './numbers.js';
export { ConvertStream } from './convert_stream.js';
export { ZabsError, FloatingPointStop } from './errors.js';
