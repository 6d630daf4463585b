// The worker's code, run after the module's script inside zabsWorkerMain.
// A request runs the program's command line first (its header line, or its
// answer to a help request or a bad option), then converts the input
// through the library's C interface, which reads the input in pieces as it
// needs them and hands the records on in blocks, so that memory does not
// grow with the file. For
// the page, the module also surveys the records (counts, ranges, points to
// plot); for window.zabs.convert only the bytes come back.

var zabsModule = createZabsModule();

var kPieceBytes = 1 << 22;  // input read at once, and output gathered before it is passed on
var kFirstLines = 60;       // output lines kept for the page to show
var kCtrlZ = 26, kLineFeed = 10, kCarriageReturn = 13;
var kHeaderStart = [59, 32, 122, 97, 98, 115];  // "; zabs"

var utf8 = new TextDecoder('utf-8');

function pieceOf(source, begin, end) {
  if (source instanceof Uint8Array) return source.subarray(begin, end);
  return new Uint8Array(new FileReaderSync().readAsArrayBuffer(source.slice(begin, end)));
}

function sizeOf(source) {
  return source instanceof Uint8Array ? source.length : source.size;
}

// Output bytes gathered in pieces: a Blob for the page (the browser may keep
// a large one on disk), or one Uint8Array for the script interface. The
// first lines are kept as text.
function Output(asBlob) {
  this.asBlob = asBlob;
  this.parts = [];
  this.buffer = asBlob ? new Uint8Array(kPieceBytes) : null;
  this.used = 0;
  this.size = 0;
  this.firstLines = [];
  this.partLine = '';
}

Output.prototype.add = function (bytes) {
  if (this.firstLines.length < kFirstLines) this.keepLines(bytes);
  this.size += bytes.length;
  if (!this.asBlob) { this.parts.push(bytes.slice()); return; }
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

Output.prototype.pass = function () {
  const part = this.buffer.slice(0, this.used);
  this.parts.push(this.asBlob ? new Blob([part]) : part);
  this.used = 0;
};

Output.prototype.finish = function () {
  if (this.used > 0) this.pass();
  if (this.asBlob) return new Blob(this.parts, { type: 'text/plain' });
  if (this.parts.length === 1) return this.parts[0];
  const all = new Uint8Array(this.size);
  let at = 0;
  for (const part of this.parts) { all.set(part, at); at += part.length; }
  return all;
};

function startsWith(bytes, prefix) {
  if (bytes.length < prefix.length) return false;
  for (let i = 0; i < prefix.length; i++) if (bytes[i] !== prefix[i]) return false;
  return true;
}

// What the program writes for its command line alone: the header line on
// standard output, or, when the run ends before it (a help request, an
// unrecognised switch), the texts that it prints there; standard error
// joins the messages.
function CommandLineAnswer() {
  this.state = 'start';
  this.header = [];
  this.messages = '';
}

CommandLineAnswer.prototype.write = function (stream, bytes) {
  if (stream === 2) { this.messages += utf8.decode(bytes); return; }
  if (this.state === 'start') this.state = startsWith(bytes, kHeaderStart) ? 'header' : 'messages';
  if (this.state === 'messages') { this.messages += utf8.decode(bytes); return; }
  if (this.state === 'header') {
    const lineFeed = bytes.indexOf(kLineFeed);
    this.header.push(bytes.slice(0, lineFeed < 0 ? bytes.length : lineFeed));
    if (lineFeed >= 0) this.state = 'done';
  }
};

CommandLineAnswer.prototype.headerText = function () {
  if (this.state !== 'done') return null;
  let text = '';
  for (const part of this.header) text += utf8.decode(part);
  return text;
};

// The number (from 1) of the line at which a floating-point stop came: the
// first line that is not blank after the `written` lines that wrote output
// (blank lines write nothing, every other line before the stop one line).
var kWhiteSpace = [32, 9, 11, 12];

function stopLineNumber(source, written) {
  const size = sizeOf(source);
  let number = 1, blank = true, afterNul = false, seen = 0, offset = 0;
  while (offset < size) {
    const piece = pieceOf(source, offset, Math.min(size, offset + kPieceBytes));
    offset += piece.length;
    for (let i = 0; i < piece.length; i++) {
      const c = piece[i];
      if (c === kCtrlZ) return number;
      if (c === kLineFeed) {
        if (!blank && seen++ === written) return number;
        number++;
        blank = true;
        afterNul = false;
      } else if (c === 0) {
        afterNul = true;
      } else if (!afterNul && c !== kCarriageReturn && blank && kWhiteSpace.indexOf(c) < 0) {
        blank = false;
      }
    }
  }
  return number;
}

// The line numbered `number` (from 1) of the input, without its carriage
// returns and from a NUL byte on, as the program reads it.
function lineText(source, number) {
  const size = sizeOf(source);
  let line = 1, offset = 0, bytes = [];
  while (offset < size) {
    const piece = pieceOf(source, offset, Math.min(size, offset + kPieceBytes));
    offset += piece.length;
    for (let i = 0; i < piece.length; i++) {
      const c = piece[i];
      if (c === kCtrlZ || (c === kLineFeed && line === number)) { offset = size; break; }
      if (c === kLineFeed) line++;
      else if (line === number && c !== kCarriageReturn && bytes.length < 1000) bytes.push(c);
    }
  }
  const end = bytes.indexOf(0);
  return utf8.decode(new Uint8Array(end < 0 ? bytes : bytes.slice(0, end)));
}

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

// The program's answer to `args` with empty input; and, when it converts,
// the settings they make (three doubles).
function commandLine(module, args) {
  const answer = new CommandLineAnswer();
  module.zabsRead = function () { return 0; };
  module.zabsWrite = function (stream, bytes, count) { answer.write(stream, module.HEAPU8.subarray(bytes, bytes + count)); };
  const status = withArguments(module, args, function (argc, argv) { return module._zabs_web_run(argc, argv); });
  const result = { status: status, header: answer.headerText(), messages: answer.messages, settings: null };
  if (status !== 0 || result.header === null || result.messages !== '') return result;
  const values = module._malloc(24);
  withArguments(module, args, function (argc, argv) { return module._zabs_web_settings(argc, argv, values); });
  result.settings = values;
  return result;
}

// Runs the program with `args` on `source`.
function convert(module, source, args, forPage, onProgress) {
  const answer = commandLine(module, ['zabs'].concat(args));
  const output = new Output(forPage);
  const result = { status: answer.status, header: answer.header, messages: answer.messages };
  if (answer.settings === null) {
    result.output = output.finish();
    return result;
  }
  const size = sizeOf(source);
  let offset = 0, piece = new Uint8Array(0), used = 0;
  module.zabsRead = function (into, capacity) {
    if (used === piece.length) {
      if (offset >= size) return 0;
      try {
        piece = pieceOf(source, offset, Math.min(size, offset + kPieceBytes));
      } catch {
        return -1;  // a read error (a file that changed or went away since it was chosen)
      }
      offset += piece.length;
      used = 0;
      if (onProgress) onProgress(offset, size);
    }
    const count = Math.min(capacity, piece.length - used);
    module.HEAPU8.set(piece.subarray(used, used + count), into);
    used += count;
    return count;
  };
  module.zabsWrite = function (stream, bytes, count) { output.add(module.HEAPU8.subarray(bytes, bytes + count)); };
  const conversion = module._zabs_web_convert(answer.settings, forPage ? 1 : 0);
  module._free(answer.settings);
  if (conversion === 0) throw new Error('out of memory');
  let report;
  try {
    report = JSON.parse(cString(module, module._zabs_web_report(conversion)));
  } finally {
    module._zabs_web_end(conversion);
  }
  result.status = report.status;
  result.messages = report.message;
  result.output = output.finish();
  if (forPage) {
    result.summary = report.survey;
    result.summary.firstLines = output.firstLines;
    result.summary.bytes = sizeOf(source);
    result.summary.outputBytes = output.size;
    result.summary.lines = report.lines;
    if (report.floatingPointStop) {
      const number = report.stopLine > 0 ? report.stopLine : stopLineNumber(source, report.survey.records + report.survey.comments);
      result.stop = { number: number, text: lineText(source, number) };
      result.summary.lines = number - 1;
    }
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
  convert(module, new TextEncoder().encode(lines), [], true, null);
}

function answer(module, request) {
  if (request.type === 'usage') {
    const help = convert(module, new Uint8Array(0), ['?'], false, null);
    self.postMessage({ id: request.id, type: 'usage', text: help.messages, status: module._zabs_web_refused_status() });
    return;
  }
  if (request.type === 'crlf') {
    self.postMessage({ id: request.id, type: 'crlf', blob: withCarriageReturns(request.blob) });
    return;
  }
  const started = performance.now();
  const onProgress = request.forPage ? function (done, total) {
    self.postMessage({ id: request.id, type: 'progress', done: done, total: total });
  } : null;
  const result = convert(module, request.source, request.args, request.forPage, onProgress);
  result.milliseconds = performance.now() - started;
  result.id = request.id;
  result.type = 'result';
  const transfer = result.output instanceof Uint8Array ? [result.output.buffer] : [];
  self.postMessage(result, transfer);
}

// Requests are answered one after another. One that fails inside fails
// alone: its module, whose state is then unknown, gives way to a new one
// for the requests after it.
var queue = zabsModule.then(warmUp).catch(function () { zabsModule = createZabsModule(); });
self.onmessage = function (event) {
  const request = event.data;
  queue = queue.then(function () { return zabsModule; }).then(function (module) {
    answer(module, request);
  }).catch(function (error) {
    zabsModule = createZabsModule();
    self.postMessage({ id: request.id, type: 'failed', message: 'internal error: ' + error });
  });
};
