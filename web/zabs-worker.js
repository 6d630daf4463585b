// The worker's code, run after the module's script inside zabsWorkerMain:
// runs the program on a file, a blob or bytes, reading the input in pieces
// and handing the records on in pieces, so that memory does not grow with
// the file. For the page it also gathers what the page shows (the first
// lines, the comment lines, a summary and a bounded set of points to plot);
// for window.zabs.convert only the output bytes.

var zabsModule = createZabsModule();

var kPieceBytes = 1 << 20;        // input read at once, and output gathered before it is passed on
var kFirstLines = 60;             // output lines kept for the page to show
var kCommentsKept = 200;
var kLabelsKept = 500;
var kPlotBuckets = 4096;          // points to plot: the lowest and highest magnitude of each bucket of records
var kCtrlZ = 26, kLineFeed = 10, kCarriageReturn = 13, kSemicolon = 59;
var kHeaderStart = [59, 32, 122, 97, 98, 115];  // "; zabs"

var utf8 = new TextDecoder('utf-8');
var latin1 = new TextDecoder('latin1');

function pieceOf(source, begin, end) {
  if (source instanceof Uint8Array) return source.subarray(begin, end);
  return new Uint8Array(new FileReaderSync().readAsArrayBuffer(source.slice(begin, end)));
}

function sizeOf(source) {
  return source instanceof Uint8Array ? source.length : source.size;
}

// The input, handed to the module as it asks for it; counts the lines up to
// the first Ctrl-Z and reports progress once a piece.
function Input(source, onProgress) {
  this.source = source;
  this.size = sizeOf(source);
  this.offset = 0;
  this.piece = new Uint8Array(0);
  this.used = 0;
  this.lines = 0;
  this.endsInLine = false;  // bytes after the last line feed
  this.ended = false;       // a Ctrl-Z was seen
  this.onProgress = onProgress;
}

Input.prototype.read = function (heap, into, capacity) {
  if (this.used === this.piece.length) {
    if (this.offset >= this.size) return 0;
    const end = Math.min(this.size, this.offset + kPieceBytes);
    this.piece = pieceOf(this.source, this.offset, end);
    this.offset = end;
    this.used = 0;
    this.count(this.piece);
    if (this.onProgress) this.onProgress(this.offset, this.size);
  }
  const count = Math.min(capacity, this.piece.length - this.used);
  heap.set(this.piece.subarray(this.used, this.used + count), into);
  this.used += count;
  return count;
};

Input.prototype.count = function (bytes) {
  if (this.ended) return;
  let end = bytes.indexOf(kCtrlZ);
  if (end >= 0) this.ended = true; else end = bytes.length;
  let at = 0;
  for (;;) {
    const lineFeed = bytes.indexOf(kLineFeed, at);
    if (lineFeed < 0 || lineFeed >= end) break;
    this.lines++;
    this.endsInLine = false;
    at = lineFeed + 1;
  }
  for (let i = at; i < end; i++) {
    if (bytes[i] !== kCarriageReturn) { this.endsInLine = true; break; }
  }
};

Input.prototype.lineCount = function () { return this.lines + (this.endsInLine ? 1 : 0); };

// Output bytes gathered in pieces: a Blob for the page (the browser may keep
// a large one on disk), or one Uint8Array for the script interface.
function Output(asBlob) {
  this.asBlob = asBlob;
  this.parts = [];
  this.buffer = new Uint8Array(kPieceBytes);
  this.used = 0;
  this.size = 0;
}

Output.prototype.add = function (bytes) {
  this.size += bytes.length;
  while (bytes.length > 0) {
    const count = Math.min(bytes.length, this.buffer.length - this.used);
    this.buffer.set(bytes.subarray(0, count), this.used);
    this.used += count;
    bytes = bytes.subarray(count);
    if (this.used === this.buffer.length) this.pass();
  }
};

Output.prototype.pass = function () {
  const part = this.buffer.slice(0, this.used);
  this.parts.push(this.asBlob ? new Blob([part]) : part);
  this.used = 0;
};

Output.prototype.finish = function () {
  if (this.used > 0) this.pass();
  if (this.asBlob) return new Blob(this.parts, { type: 'text/plain' });
  const all = new Uint8Array(this.size);
  let at = 0;
  for (const part of this.parts) { all.set(part, at); at += part.length; }
  return all;
};

// A number as the program prints it ("%15.8g", or a signed INF or NAN).
var powersOfTen = [];
for (let i = 0; i <= 308; i++) powersOfTen.push(Number('1e' + i));

function scale(value, exponent) {
  if (exponent >= 0) return exponent > 308 ? value * 1e308 * powersOfTen[exponent - 308] : value * powersOfTen[exponent];
  if (exponent < -308) return value / 1e308 / powersOfTen[-exponent - 308];
  return value / powersOfTen[-exponent];
}

function parseNumber(bytes, at, end) {
  while (at < end && bytes[at] === 32) at++;
  let sign = 1;
  if (bytes[at] === 45) { sign = -1; at++; } else if (bytes[at] === 43) at++;
  if (bytes[at] === 73) return sign * Infinity;  // INF
  if (bytes[at] === 78) return NaN;              // NAN
  let digits = 0, exponent = 0, c;
  while (at < end && (c = bytes[at]) >= 48 && c <= 57) { digits = digits * 10 + (c - 48); at++; }
  if (bytes[at] === 46) {
    at++;
    while (at < end && (c = bytes[at]) >= 48 && c <= 57) { digits = digits * 10 + (c - 48); exponent--; at++; }
  }
  if (at < end && (bytes[at] === 101 || bytes[at] === 69)) {
    at++;
    let exponentSign = 1, written = 0;
    if (bytes[at] === 45) { exponentSign = -1; at++; } else if (bytes[at] === 43) at++;
    while (at < end && (c = bytes[at]) >= 48 && c <= 57) { written = written * 10 + (c - 48); at++; }
    exponent += exponentSign * written;
  }
  return sign * scale(digits, exponent);
}

// The lowest and highest finite value of a column, and their printed forms.
function Range() { this.low = Infinity; this.high = -Infinity; this.lowText = ''; this.highText = ''; this.other = 0; }

Range.prototype.add = function (value, bytes, at) {
  if (!Number.isFinite(value)) { this.other++; return; }
  if (value < this.low) { this.low = value; this.lowText = latin1.decode(bytes.subarray(at, at + 15)).trim(); }
  if (value > this.high) { this.high = value; this.highText = latin1.decode(bytes.subarray(at, at + 15)).trim(); }
};

// What the page shows of the output, gathered line by line.
function Survey() {
  this.carry = null;
  this.firstLines = [];
  this.comments = [];
  this.commentCount = 0;
  this.recordCount = 0;
  this.abscissa = new Range();
  this.magnitude = new Range();
  this.labels = [];
  this.labelCount = 0;
  this.stride = 1;         // records per bucket
  this.buckets = [];       // [lowX, lowY, highX, highY] of each bucket
}

Survey.prototype.add = function (bytes) {
  if (this.carry !== null) {
    const lineFeed = bytes.indexOf(kLineFeed);
    if (lineFeed < 0) { this.carry = concat(this.carry, bytes); return; }
    const line = concat(this.carry, bytes.subarray(0, lineFeed + 1));
    this.carry = null;
    this.line(line, 0, line.length - 1);
    bytes = bytes.subarray(lineFeed + 1);
  }
  let at = 0;
  for (;;) {
    const lineFeed = bytes.indexOf(kLineFeed, at);
    if (lineFeed < 0) break;
    this.line(bytes, at, lineFeed);
    at = lineFeed + 1;
  }
  if (at < bytes.length) this.carry = bytes.slice(at);
};

function concat(a, b) {
  const all = new Uint8Array(a.length + b.length);
  all.set(a);
  all.set(b, a.length);
  return all;
}

// One output line, bytes[at, end): a comment, or a record of two 15-column
// numbers, each followed by a blank, and the trailing text.
Survey.prototype.line = function (bytes, at, end) {
  if (this.firstLines.length < kFirstLines) this.firstLines.push(utf8.decode(bytes.subarray(at, end)));
  if (bytes[at] === kSemicolon) {
    if (this.comments.length < kCommentsKept) this.comments.push(utf8.decode(bytes.subarray(at, end)));
    this.commentCount++;
    return;
  }
  const x = parseNumber(bytes, at, at + 15);
  const y = parseNumber(bytes, at + 16, at + 31);
  this.abscissa.add(x, bytes, at);
  this.magnitude.add(y, bytes, at + 16);
  if (end > at + 32) {
    if (this.labels.length < kLabelsKept) this.labels.push([x, y, utf8.decode(bytes.subarray(at + 32, end))]);
    this.labelCount++;
  }
  if (Number.isFinite(x) && Number.isFinite(y)) this.point(x, y);
  this.recordCount++;
};

Survey.prototype.point = function (x, y) {
  let index = Math.floor(this.recordCount / this.stride);
  if (index >= kPlotBuckets) {
    const merged = [];
    for (let i = 0; i < this.buckets.length; i += 2) {
      const a = this.buckets[i], b = this.buckets[i + 1];
      merged.push(b === undefined ? a : [
        a[1] <= b[1] ? a[0] : b[0], Math.min(a[1], b[1]), a[3] >= b[3] ? a[2] : b[2], Math.max(a[3], b[3])]);
    }
    this.buckets = merged;
    this.stride *= 2;
    index = Math.floor(this.recordCount / this.stride);
  }
  const bucket = this.buckets[index];
  if (bucket === undefined) {
    this.buckets[index] = [x, y, x, y];
  } else {
    if (y < bucket[1]) { bucket[0] = x; bucket[1] = y; }
    if (y > bucket[3]) { bucket[2] = x; bucket[3] = y; }
  }
};

Survey.prototype.points = function () {
  const points = [];
  for (const bucket of this.buckets) {
    if (bucket === undefined) continue;
    if (bucket[0] <= bucket[2]) points.push([bucket[0], bucket[1]], [bucket[2], bucket[3]]);
    else points.push([bucket[2], bucket[3]], [bucket[0], bucket[1]]);
  }
  return points;
};

Survey.prototype.summary = function () {
  return {
    records: this.recordCount, comments: this.commentCount, labels: this.labelCount,
    firstLines: this.firstLines, commentLines: this.comments, labelPoints: this.labels, points: this.points(),
    abscissa: this.abscissa, magnitude: this.magnitude,
  };
};

function startsWith(bytes, prefix) {
  if (bytes.length < prefix.length) return false;
  for (let i = 0; i < prefix.length; i++) if (bytes[i] !== prefix[i]) return false;
  return true;
}

// Standard output of a run: the header line, then the records; or, when the
// run ends before its header (a help request, an unrecognised switch), the
// texts that the program prints there. Standard error joins the messages.
function Streams(output, survey) {
  this.output = output;
  this.survey = survey;
  this.state = 'start';
  this.header = [];
  this.messages = '';
}

Streams.prototype.write = function (stream, bytes) {
  if (stream === 2) { this.messages += utf8.decode(bytes); return; }
  if (this.state === 'start') this.state = startsWith(bytes, kHeaderStart) ? 'header' : 'messages';
  if (this.state === 'messages') { this.messages += utf8.decode(bytes); return; }
  if (this.state === 'header') {
    const lineFeed = bytes.indexOf(kLineFeed);
    this.header.push(bytes.slice(0, lineFeed < 0 ? bytes.length : lineFeed));
    if (lineFeed < 0) return;
    this.state = 'records';
    bytes = bytes.subarray(lineFeed + 1);
  }
  this.output.add(bytes);
  if (this.survey) this.survey.add(bytes);
};

Streams.prototype.headerText = function () {
  return this.state === 'records' || this.state === 'header' ? utf8.decode(concatAll(this.header)) : null;
};

function concatAll(parts) {
  return parts.reduce(concat, new Uint8Array(0));
}

// The line at which a floating-point stop came: the first non-blank line
// after the `written` lines that wrote output (blank lines write nothing,
// every other line before the stop one line). Returns its number and text.
var kWhiteSpace = new Set([32, 9, 11, 12]);

function findStopLine(source, written) {
  const size = sizeOf(source);
  let number = 0, seen = 0, line = [], offset = 0;
  const finishLine = function () {
    number++;
    let end = line.indexOf(0);
    if (end < 0) end = line.length;
    for (let i = 0; i < end; i++) {
      if (!kWhiteSpace.has(line[i])) {
        if (seen++ === written) return true;
        break;
      }
    }
    line = [];
    return false;
  };
  while (offset < size) {
    const piece = pieceOf(source, offset, Math.min(size, offset + kPieceBytes));
    offset += piece.length;
    for (let i = 0; i < piece.length; i++) {
      const c = piece[i];
      if (c === kCtrlZ) { offset = size; break; }
      if (c === kLineFeed) {
        if (finishLine()) return stopLine(number, line);
      } else if (c !== kCarriageReturn && line.length < 100000) {
        line.push(c);
      }
    }
  }
  if (line.length > 0 && finishLine()) return stopLine(number, line);
  return null;
}

function stopLine(number, bytes) {
  let end = bytes.indexOf(0);
  if (end < 0) end = bytes.length;
  return { number: number, text: utf8.decode(new Uint8Array(bytes.slice(0, end))) };
}

// Runs the program with `args` on `source`.
function convert(module, source, args, forPage, onProgress) {
  const input = new Input(source, onProgress);
  const output = new Output(forPage);
  const survey = forPage ? new Survey() : null;
  const streams = new Streams(output, survey);
  module.zabsRead = function (into, capacity) { return input.read(module.HEAPU8, into, capacity); };
  module.zabsWrite = function (stream, bytes, count) {
    streams.write(stream, module.HEAPU8.subarray(bytes, bytes + count));
  };
  const status = runProgram(module, ['zabs'].concat(args));
  const result = { status: status, header: streams.headerText(), messages: streams.messages, output: output.finish() };
  if (forPage) {
    result.summary = survey.summary();
    result.summary.lines = input.lineCount();
    result.summary.bytes = sizeOf(source);
    result.summary.outputBytes = output.size;
    if (status === 3 && result.header !== null) {
      result.stop = findStopLine(source, survey.recordCount + survey.commentCount);
      if (result.stop) result.summary.lines = result.stop.number - 1;
    }
  }
  return result;
}

// Calls zabs_web_run with the arguments as C strings in the module's memory.
function runProgram(module, args) {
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
    return module._zabs_web_run(pointers.length, argv);
  } finally {
    pointers.forEach(function (pointer) { module._free(pointer); });
    module._free(argv);
  }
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

self.onmessage = function (event) {
  const request = event.data;
  zabsModule.then(function (module) {
    if (request.type === 'crlf') {
      self.postMessage({ id: request.id, type: 'crlf', blob: withCarriageReturns(request.blob) });
      return;
    }
    const started = performance.now();
    const onProgress = request.forPage ? function (done, total) {
      self.postMessage({ id: request.id, type: 'progress', done: done, total: total });
    } : null;
    let result;
    try {
      result = convert(module, request.source, request.args, request.forPage, onProgress);
    } catch (error) {
      result = { status: -1, header: null, messages: 'internal error: ' + error, output: new Uint8Array(0) };
    }
    result.milliseconds = performance.now() - started;
    result.id = request.id;
    result.type = 'result';
    const transfer = result.output instanceof Uint8Array ? [result.output.buffer] : [];
    self.postMessage(result, transfer);
  });
};
