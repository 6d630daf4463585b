// zabs: the conversion of complex data lines into magnitudes, by the zabs
// program's own library compiled to WebAssembly.

/** Input bytes: a typed array or DataView (its bytes), an ArrayBuffer, or a string (as UTF-8). */
export type Bytes = ArrayBufferView | ArrayBuffer | SharedArrayBuffer | string;

/**
 * The settings of "-a STEP START". Step and start are numbers, or strings
 * read as the program reads its arguments (words of digits, "+", "-", ".",
 * "e" and "E"; a RangeError for any other); both are 0 by default and are
 * read only with autoAbscissa.
 */
export interface Options {
  autoAbscissa?: boolean;
  step?: number | string;
  start?: number | string;
}

/** The records of an input: abscissas and magnitudes unrounded, trailing texts, input lines (from 1). */
export interface Records {
  abscissa: Float64Array;
  magnitude: Float64Array;
  text: string[];
  line: Float64Array;
}

/**
 * The records as the program writes them to its output file; the array may
 * be a view of a longer ArrayBuffer (slice() it for a buffer of its own).
 */
export function convert(data: Bytes, options?: Options): Uint8Array;
export function convert(data: Blob, options?: Options): Promise<Uint8Array>;

export function read(data: Bytes, options?: Options): Records;
export function read(data: Blob, options?: Options): Promise<Records>;

/** Numbers in an array or a typed array (not a BigInt one). */
export type Numbers = readonly number[] | Int8Array | Uint8Array | Uint8ClampedArray | Int16Array | Uint16Array |
  Int32Array | Uint32Array | Float32Array | Float64Array;

/** sqrt(real² + imag²), rounded as a record's magnitude; over arrays of one length, element by element. */
export function magnitude(real: number, imag: number): number;
export function magnitude(real: Numbers, imag: Numbers | number): Float64Array;
export function magnitude(real: number, imag: Numbers): Float64Array;

/** `x` as a record's column: "%15.8g", with +INF, -INF, +NAN and -NAN. */
export function formatNumber(x: number): string;

/** start + step, rounded as the program generates its abscissas. */
export function nextAbscissa(start: number, step: number): number;

/** The version of the library inside ("1.1"). */
export const version: string;

/** The conversion as a TransformStream: pieces of input in, the output's bytes out. */
export class ConvertStream extends TransformStream<Bytes, Uint8Array> {
  constructor(options?: Options);
}

/** A failure of the library, with the program's report. */
export class ZabsError extends Error {
  /** The ending's name: "floating_point_stop", "out_of_memory", ... */
  status: string;
  /** The program's exit status after this failure. */
  exitStatus: number;
  /** The program's report as it writes it, line ends included. */
  programMessage: string;
}

/** A floating-point stop, with what came before it. */
export class FloatingPointStop extends ZabsError {
  kind: 'Overflow' | 'Domain';
  /** The input line that stopped the conversion (from 1), or null. */
  line: number | null;
  /** The pair of magnitude() that stopped it, or null. */
  index: number | null;
  /** What came before it, as the function returns it: bytes, Records or magnitudes. */
  records: Uint8Array | Records | Float64Array | null;
}
