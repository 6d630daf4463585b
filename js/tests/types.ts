// The package's declarations as a TypeScript program meets them: what the
// functions take and give type-checks, and what they refuse at run time
// with a TypeError is refused by the compiler (js/check runs tsc on it).
import {
  ConvertStream, FloatingPointStop, ZabsError, convert, formatNumber, magnitude, nextAbscissa, read, version,
  type Options, type Records,
} from 'zabs';
import { ConvertTransform } from 'zabs/node';

const options: Options = { autoAbscissa: true, step: '0.5', start: 10 };
const bytes: Uint8Array = convert('1 3 4\n', options);
const fromBuffer: Uint8Array = convert(new ArrayBuffer(4));
const fromView: Uint8Array = convert(new DataView(new ArrayBuffer(4)));
const later: Promise<Uint8Array> = convert(new Blob(['1 3 4\n']));
const records: Records = read(bytes);
const laterRecords: Promise<Records> = read(new Blob([bytes]));
const texts: string[] = records.text;
const lines: Float64Array = records.line;
const one: number = magnitude(3, 4);
const many: Float64Array = magnitude([3, 6], new Float32Array([4, 8]));
const scaled: Float64Array = magnitude(0, new Float64Array(2));
const column: string = formatNumber(one) + version;
const next: number = nextAbscissa(1, 0.5);
const web: TransformStream<string | Uint8Array | ArrayBuffer, Uint8Array> = new ConvertStream({ autoAbscissa: false });
const node = new ConvertTransform(undefined, { highWaterMark: 4 });
node.end('1 3 4\n');

try {
  convert('1 1e308 1e308\n');
} catch (error) {
  if (error instanceof FloatingPointStop) {
    const kind: 'Overflow' | 'Domain' = error.kind;
    const line: number | null = error.line;
    const before = error.records;
    console.log(kind, line, before);
  }
  if (error instanceof ZabsError) console.log(error.status, error.exitStatus, error.programMessage);
}

// @ts-expect-error: data of no form that convert() takes
convert(42);
// @ts-expect-error: an unknown option
convert('', { autoabscissa: true });
// @ts-expect-error: autoAbscissa is a boolean
read('', { autoAbscissa: 1 });
// @ts-expect-error: magnitude() of strings
magnitude('3', 4);
// @ts-expect-error: magnitude() of BigInts
magnitude(new BigInt64Array(1), 1);
// @ts-expect-error: formatNumber() of a string
formatNumber('1');
// @ts-expect-error: nextAbscissa() of one number
nextAbscissa(1);

console.log(fromBuffer, fromView, later, laterRecords, texts, lines, many, scaled, column, next, web);
