// The worker's code, bundled with the package's module into zabsWorkerMain.
// For a request the module answers the program's command line (its header
// line, or its answer to a help request or a bad option) and converts the
// input, which is fed to it in pieces as they are read, handing the
// records on in blocks, so that memory does not grow with the file. For
// the page, the module also surveys the records (counts, ranges, points to
// plot); for window.zabs.convert only the bytes come back.
import createZabsModule from 'zabs-module';

let zabsModule = createZabsModule();

const kFeedBytes = 1 << 20;   // input fed to the module at once
const kPieceBytes = 1 << 22;  // output gathered before it is passed on, and a Blob's piece read at once
const kFirstLines = 60;       // output lines kept for the page to show
const kLineFeed = 10, kCarriageReturn = 13;  // the output's line end, and the Windows program's before it

const utf8 = new TextDecoder('utf-8');

function pieceOf(source, begin, end) {
  if (source instanceof Uint8Array) return source.subarray(begin, end);
  return new Uint8Array(new FileReaderSync().readAsArrayBuffer(source.slice(begin, end)));
}

function sizeOf(source) {
  return source instanceof Uint8Array ? source.length : source.size;
}

// The input of a request that follows it in pieces (the page's
// requestInPieces), as they arrive.
function Inflow(size) {
  this.size = size;
  this.pieces = [];
  this.ended = false;
  this.arrived = null;  // resolves the wait for the next piece
}

// Takes the next piece, or the end (null).
Inflow.prototype.add = function (piece) {
  if (piece === null) this.ended = true;
  else this.pieces.push(piece);
  if (this.arrived) {
    const arrived = this.arrived;
    this.arrived = null;
    arrived();
  }
};

Inflow.prototype[Symbol.asyncIterator] = async function* () {
  for (;;) {
    if (this.pieces.length > 0) {
      yield this.pieces.shift();
    } else if (this.ended) {
      return;
    } else {
      await new Promise((resolve) => { this.arrived = resolve; });
    }
  }
};

// The inflows of the requests that take their input in pieces, by id.
const inflows = new Map();

// Output bytes gathered in pieces: a Blob for the page (the browser may keep
// a large one on disk), or one Uint8Array for the script interface, made a
// little larger than the input at first (pages of it that the output does
// not reach are never touched) and handed out as a view of its bytes. The
// first lines are kept as text.
function Output(asBlob, inputSize) {
  this.asBlob = asBlob;
  this.parts = [];
  this.buffer = new Uint8Array(asBlob ? kPieceBytes : inputSize + (inputSize >> 3) + 65536);
  this.used = 0;
  this.size = 0;
  this.firstLines = [];
  this.partLine = '';
}

Output.prototype.add = function (bytes) {
  if (this.firstLines.length < kFirstLines) this.keepLines(bytes);
  this.size += bytes.length;
  if (!this.asBlob) {
    if (this.used + bytes.length > this.buffer.length) {
      const larger = new Uint8Array(2 * (this.used + bytes.length));
      larger.set(this.buffer.subarray(0, this.used));
      this.buffer = larger;
    }
    this.buffer.set(bytes, this.used);
    this.used += bytes.length;
    return;
  }
  while (bytes.length > 0) {
    const count = Math.min(bytes.length, this.buffer.length - this.used);
    this.buffer.set(bytes.subarray(0, count), this.used);
    this.used += count;
    bytes = bytes.subarray(count);
    if (this.used === this.buffer.length) this.pass();
  }
};

Output.prototype.keepLines = function (bytes) {
  let at = 0;
  while (this.firstLines.length < kFirstLines) {
    const lineFeed = bytes.indexOf(kLineFeed, at);
    if (lineFeed < 0) { this.partLine += utf8.decode(bytes.subarray(at, Math.min(bytes.length, at + 4096))); return; }
    this.firstLines.push(this.partLine + utf8.decode(bytes.subarray(at, lineFeed)));
    this.partLine = '';
    at = lineFeed + 1;
  }
};

// A Blob copies its parts when it is made, so the buffer is used again.
Output.prototype.pass = function () {
  this.parts.push(new Blob([this.buffer.subarray(0, this.used)]));
  this.used = 0;
};

Output.prototype.finish = function () {
  if (!this.asBlob) return this.buffer.subarray(0, this.used);
  if (this.used > 0) this.pass();
  return new Blob(this.parts, { type: 'text/plain' });
};

// The module's functions take C strings and arrays in its own memory.
function withArguments(module, args, call) {
  const encoder = new TextEncoder();
  const pointers = [];
  for (const arg of args) {
    const bytes = encoder.encode(arg);
    const pointer = module._malloc(bytes.length + 1);
    module.HEAPU8.set(bytes, pointer);
    module.HEAPU8[pointer + bytes.length] = 0;
    pointers.push(pointer);
  }
  const argv = module._malloc(4 * (pointers.length + 1));
  const view = new DataView(module.HEAPU8.buffer);
  pointers.forEach(function (pointer, i) { view.setUint32(argv + 4 * i, pointer, true); });
  view.setUint32(argv + 4 * pointers.length, 0, true);
  try {
    return call(pointers.length, argv);
  } finally {
    pointers.forEach(function (pointer) { module._free(pointer); });
    module._free(argv);
  }
}

function cString(module, pointer) {
  const end = module.HEAPU8.indexOf(0, pointer);
  return utf8.decode(module.HEAPU8.subarray(pointer, end));
}

// The pieces of `source` in turn: an Inflow's as they arrive, a Blob's as
// the browser reads them (it reads ahead while the module converts), or a
// Uint8Array whole.
async function* piecesOf(source) {
  if (source instanceof Inflow) {
    yield* source;
    return;
  }
  if (source instanceof Uint8Array) {
    yield source;
    return;
  }
  const reader = source.stream().getReader();
  try {
    for (;;) {
      const next = await reader.read();
      if (next.done) return;
      yield next.value;
    }
  } finally {
    reader.cancel().catch(function () {});
  }
}

// Feeds the input to the conversion until it ends or the conversion stops
// taking it; a piece that cannot be read (a file that changed or went away
// since it was chosen) ends it with a read error.
async function feed(module, conversion, source, onProgress) {
  const size = sizeOf(source);
  const block = module._malloc(kFeedBytes);
  if (block === 0) throw new Error('out of memory');
  const pieces = piecesOf(source);
  let taken = 0, told = 0;
  try {
    for (;;) {
      let next;
      try {
        next = await pieces.next();
      } catch {
        module._zabs_web_fail(conversion);
        return;
      }
      if (next.done) return;
      for (let at = 0; at < next.value.length; at += kFeedBytes) {
        const part = next.value.subarray(at, at + kFeedBytes);
        module.HEAPU8.set(part, block);
        if (!module._zabs_web_feed(conversion, block, part.length)) return;
        taken += part.length;
        // The progress, told every MiB.
        if (onProgress && (taken - told >= 1 << 20 || taken === size)) {
          told = taken;
          onProgress(taken, size);
        }
      }
    }
  } finally {
    module._free(block);
    pieces.return().catch(function () {});  // stops reading what is no longer needed
  }
}

// Runs the program with `args` on `source`: the module answers the command
// line and converts the input fed to it.
async function convert(module, source, args, forPage, onProgress) {
  const size = sizeOf(source);
  const output = new Output(forPage, size);
  module.zabsWrite = function (bytes, count) { output.add(module.HEAPU8.subarray(bytes, bytes + count)); };
  // The module reads the input again, from its start, for the text of a
  // stop's line.
  let offset = 0, piece = new Uint8Array(0), used = 0;
  module.zabsRewind = function () {
    offset = 0;
    piece = new Uint8Array(0);
    used = 0;
  };
  module.zabsRead = function (into, capacity) {
    if (used === piece.length) {
      if (offset >= size) return 0;
      try {
        piece = pieceOf(source, offset, Math.min(size, offset + kPieceBytes));
      } catch {
        return -1;
      }
      offset += piece.length;
      used = 0;
    }
    const count = Math.min(capacity, piece.length - used);
    module.HEAPU8.set(piece.subarray(used, used + count), into);
    used += count;
    return count;
  };
  const conversion = withArguments(module, ['zabs'].concat(args), function (argc, argv) {
    return module._zabs_web_begin(argc, argv, forPage ? 1 : 0);
  });
  if (conversion === 0) throw new Error('out of memory');
  let report;
  try {
    if (module._zabs_web_takes_input(conversion)) await feed(module, conversion, source, onProgress);
    if (!module._zabs_web_finish(conversion)) throw new Error('out of memory');
    report = JSON.parse(cString(module, module._zabs_web_report(conversion)));
  } finally {
    module._zabs_web_end(conversion);
  }
  const result = { status: report.status, succeeded: report.succeeded, ended: report.ended, header: report.header,
                   messages: report.messages, output: output.finish() };
  if (forPage && report.survey !== null) {
    result.summary = report.survey;
    result.summary.firstLines = output.firstLines;
    result.summary.bytes = size;
    result.summary.outputBytes = output.size;
    result.summary.lines = report.lines;
    if (report.stop) result.stop = report.stop;
  }
  return result;
}

// The records with CR LF line ends, as the Windows program writes them: the
// output holds no carriage return, so each line feed gains one.
function withCarriageReturns(blob) {
  const parts = [];
  for (let offset = 0; offset < blob.size; offset += kPieceBytes) {
    const piece = pieceOf(blob, offset, Math.min(blob.size, offset + kPieceBytes));
    let count = 0;
    for (let at = piece.indexOf(kLineFeed); at >= 0; at = piece.indexOf(kLineFeed, at + 1)) count++;
    const out = new Uint8Array(piece.length + count);
    let from = 0, to = 0;
    for (let at = piece.indexOf(kLineFeed); at >= 0; at = piece.indexOf(kLineFeed, at + 1)) {
      out.set(piece.subarray(from, at), to);
      to += at - from;
      out[to++] = kCarriageReturn;
      out[to++] = kLineFeed;
      from = at + 1;
    }
    out.set(piece.subarray(from), to);
    parts.push(new Blob([out]));
  }
  return new Blob(parts, { type: 'text/plain' });
}

// A first small conversion while the worker waits for its request: the
// browser compiles the module's hot code fully only after it has run a
// while, and a conversion runs on the code it started with.
function warmUp(module) {
  let lines = '; warm-up\n';
  for (let i = 0; i < 20000; i++) lines += (i * 0.25) + ' ' + (i % 97) * 1.5e-3 + ' -' + (i % 89) + 'e-2 x\n';
  return convert(module, new TextEncoder().encode(lines), [], true, null);
}

async function answer(module, request) {
  if (request.type === 'crlf') {
    self.postMessage({ id: request.id, type: 'crlf', blob: withCarriageReturns(request.blob) });
    return;
  }
  const started = performance.now();
  const onProgress = request.forPage ? function (done, total) {
    self.postMessage({ id: request.id, type: 'progress', done: done, total: total });
  } : null;
  const result = await convert(module, request.source, request.args, request.forPage, onProgress);
  result.milliseconds = performance.now() - started;
  result.id = request.id;
  result.type = 'result';
  const transfer = result.output instanceof Uint8Array ? [result.output.buffer] : [];
  self.postMessage(result, transfer);
}

// Requests are answered one after another. One that fails inside fails
// alone: its module, whose state is then unknown, gives way to a new one
// for the requests after it.
let queue = zabsModule.then(warmUp).catch(function () { zabsModule = createZabsModule(); });
// The pieces of a request's input go to its inflow at once, while earlier
// requests may still be answered.
self.onmessage = function (event) {
  const request = event.data;
  if (request.type === 'piece' || request.type === 'end') {
    const inflow = inflows.get(request.id);
    if (inflow) inflow.add(request.type === 'piece' ? request.bytes : null);
    return;
  }
  if (request.inPieces !== undefined) {
    request.source = new Inflow(request.inPieces);
    inflows.set(request.id, request.source);
  }
  queue = queue.then(function () { return zabsModule; }).then(function (module) {
    return answer(module, request);
  }).catch(function (error) {
    zabsModule = createZabsModule();
    self.postMessage({ id: request.id, type: 'failed', message: 'internal error: ' + error });
  }).finally(function () {
    inflows.delete(request.id);
  });
};
