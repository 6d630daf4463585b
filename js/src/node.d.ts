// zabs/node: the package's API with ConvertTransform, a Node stream.Transform.
import { Transform, TransformOptions } from 'node:stream';
import { Options } from './index.js';

export * from './index.js';

/** The conversion as a Node Transform: pieces of input in, the output's bytes out. */
export class ConvertTransform extends Transform {
  constructor(options?: Options, streamOptions?: TransformOptions);
}
