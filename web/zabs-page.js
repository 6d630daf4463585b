// The page: takes a file (chosen, dropped or pasted), runs the program on it
// in a worker with the options of the form, and shows the header line, a
// summary, the plot, the first output lines and the comment lines, with the
// records to download. window.zabs.convert offers the conversion to scripts.
// The file defines no global name besides window.zabs.
(function () {
'use strict';

// Workers start from the source of zabsWorkerMain (zabs-worker.js), which
// holds the module: a page opened as a file may not load a worker's script.
function startWorker() {
  const source = '(' + zabsWorkerMain.toString() + ')();';
  return new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
}

// A worker that answers requests in turn, each by its id.
function WorkerChannel() {
  this.worker = null;
  this.pending = new Map();
  this.nextId = 1;
}

WorkerChannel.prototype.request = function (message, onProgress) {
  if (!this.worker) {
    this.worker = startWorker();
    const channel = this;
    this.worker.onmessage = function (event) {
      const answer = event.data, waiting = channel.pending.get(answer.id);
      if (!waiting) return;
      if (answer.type === 'progress') { if (waiting.onProgress) waiting.onProgress(answer.done, answer.total); return; }
      channel.pending.delete(answer.id);
      // A request that failed inside the worker fails alone: the worker
      // goes on with the next on a new module.
      if (answer.type === 'failed') waiting.reject(new Error(answer.message));
      else waiting.resolve(answer);
    };
    this.worker.onerror = function (event) { channel.fail(new Error('the worker failed: ' + event.message)); };
  }
  const id = this.nextId++;
  message.id = id;
  const channel = this;
  return new Promise(function (resolve, reject) {
    channel.pending.set(id, { resolve: resolve, reject: reject, onProgress: onProgress });
    channel.worker.postMessage(message);
  });
};

// A request whose bytes follow it in pieces, each copied from `bytes` and
// handed over to the worker, which converts the first while the next are
// copied; all are copied when it returns.
WorkerChannel.prototype.requestInPieces = function (message, bytes) {
  message.inPieces = bytes.length;
  const answer = this.request(message);
  for (let at = 0; at < bytes.length; at += kPieceBytes) {
    const piece = bytes.slice(at, at + kPieceBytes);
    this.worker.postMessage({ id: message.id, type: 'piece', bytes: piece }, [piece.buffer]);
  }
  this.worker.postMessage({ id: message.id, type: 'end' });
  return answer;
};

// Stops the worker at once, whatever it is doing; the next request starts another.
WorkerChannel.prototype.fail = function (error) {
  if (this.worker) this.worker.terminate();
  this.worker = null;
  for (const waiting of this.pending.values()) waiting.reject(error);
  this.pending.clear();
};

// The command-line words for the options: "-a", then step and start when
// given (a start without a step takes the step 0).
function optionWords(autoAbscissa, step, start) {
  if (!autoAbscissa) return [];
  const words = ['-a'];
  step = step === undefined || step === null ? '' : String(step).trim();
  start = start === undefined || start === null ? '' : String(start).trim();
  if (step !== '' || start !== '') words.push(step === '' ? '0' : step);
  if (start !== '') words.push(start);
  return words;
}

const zabsApiChannel = new WorkerChannel();

// The pieces in which a script's bytes go to the worker.
const kPieceBytes = 1 << 22;

// The bytes of what a caller hands window.zabs.convert, as a Uint8Array
// over them or a Blob; a TypeError for anything else.
function sourceOf(data) {
  if (typeof data === 'string') return new TextEncoder().encode(data);
  if (data instanceof Blob) return data;
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  const kind = Object.prototype.toString.call(data);
  if (kind === '[object ArrayBuffer]' || kind === '[object SharedArrayBuffer]') return new Uint8Array(data);
  throw new TypeError('window.zabs.convert: the data must be a Uint8Array (or another typed array or DataView), ' +
                      'an ArrayBuffer, a string or a Blob, not ' + describe(data));
}

// The option words for {autoAbscissa, step, start}; a TypeError when the
// options are not an object, or step or start neither a number nor a string.
function wordsOf(options) {
  if (options === undefined || options === null) return [];
  if (typeof options !== 'object' || Array.isArray(options)) {
    throw new TypeError('window.zabs.convert: the options must be an object {autoAbscissa, step, start}, not ' + describe(options));
  }
  for (const name of ['step', 'start']) {
    const value = options[name];
    if (value !== undefined && value !== null && typeof value !== 'number' && typeof value !== 'string') {
      throw new TypeError('window.zabs.convert: ' + name + ' must be a number or a string, not ' + describe(value));
    }
  }
  return optionWords(options.autoAbscissa, options.step, options.start);
}

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value === 'object' ? Object.prototype.toString.call(value).slice(8, -1) : typeof value;
}

window.zabs = {
  // Converts `bytes` (a Uint8Array or another typed array or DataView, an
  // ArrayBuffer, a string, a Blob or a File) with the options
  // {autoAbscissa, step, start}, as `zabs -a STEP START < FILE` does.
  // Resolves to {output, header, messages, status, ended}: output a
  // Uint8Array of the records, as the program writes them to an output
  // file; header the header line without its line end (null when the run
  // ended before it); messages the texts that the program prints besides
  // (usage text, diagnostics); status its exit status, and ended the name of
  // its ending ("ok", "floating_point_stop", "not_a_number" for a value of
  // -a that the program would take for a file name, ...). Wrong arguments reject at once
  // with a TypeError, and reach no conversion; the data is copied, so the
  // caller may change it at once.
  convert: function (bytes, options) {
    let source, words;
    try {
      source = sourceOf(bytes);
      words = wordsOf(options);
    } catch (error) {
      return Promise.reject(error);
    }
    const request = { type: 'convert', args: words, forPage: false };
    const answer = source instanceof Blob ? zabsApiChannel.request(Object.assign(request, { source: source }))
                                          : zabsApiChannel.requestInPieces(request, source);
    return answer
      .then(function (result) {
        return { output: result.output, header: result.header, messages: result.messages, status: result.status,
                 ended: result.ended };
      });
  },
};

// The page itself.
(function () {
  const $ = function (id) { return document.getElementById(id); };
  const channel = new WorkerChannel();
  const plot = new ZabsPlot($('plot'));
  let current = null;       // the last source converted and its name
  let result = null;        // the last conversion's answer
  let downloadUrl = null;

  plot.onRangeChange = function (view) {
    $('zoom-from').value = formatValue(view[0]);
    $('zoom-to').value = formatValue(view[1]);
  };

  function formatValue(v) { return String(Number(v.toPrecision(8))); }

  function setStatus(text) { $('status').textContent = text; }

  function options() {
    return optionWords($('auto-abscissa').checked, $('step').value, $('start').value);
  }

  function run(source, name) {
    const words = options();
    current = { source: source, name: name, automatic: words.length > 0 };
    $('reconvert').disabled = false;
    if (channel.pending.size > 0) channel.fail(new Error('replaced'));  // a conversion still running
    clearResults();
    $('progress').value = 0;
    $('cancel').disabled = false;
    setStatus('Converting ' + name + ' …');
    const started = performance.now();
    channel.request({ type: 'convert', source: source, args: words, forPage: true }, function (done, total) {
      $('progress').value = total > 0 ? done / total : 1;
    }).then(function (answer) {
      $('cancel').disabled = true;
      $('progress').value = 1;
      show(answer, name, performance.now() - started);
    }, function (error) {
      $('cancel').disabled = true;
      if (error.message !== 'replaced' && error.message !== 'cancelled') setStatus('Failed: ' + error.message);
    });
  }

  function clearResults() {
    result = null;
    $('results').hidden = true;
    $('failure').hidden = true;
    $('printed').hidden = true;
    $('downloads').hidden = true;
    $('stop-line').textContent = '';
    document.body.dataset.state = 'running';
  }

  function showFailure(messages, stop) {
    $('failure').hidden = false;
    $('messages').textContent = messages;
    if (stop) {
      $('stop-line').textContent = 'It stopped at line ' + stop.number + ': ' + stop.text +
        ' — everything before that line was converted and can be downloaded.';
    }
    document.body.dataset.state = 'done';
  }

  function showPrinted(messages) {
    $('printed').hidden = false;
    $('printed-text').textContent = messages;
  }

  // A size in bytes, kilobytes or megabytes, as fits.
  function sizeText(bytes) {
    if (bytes < 1000) return bytes + ' B';
    if (bytes < 1e6) return (bytes / 1e3).toFixed(1) + ' KB';
    return (bytes / 1e6).toFixed(1) + ' MB';
  }

  function show(answer, name, milliseconds) {
    result = answer;
    const summary = answer.summary;
    let text = name + ': exit status ' + answer.status;
    if (summary) {
      text += ', ' + summary.records + ' records';
      if (summary.bytes > 0) text += ' (' + sizeText(summary.bytes) + ' in ' + (milliseconds / 1000).toFixed(2) + ' s)';
    }
    setStatus(text + '.');
    // What the program prints on a run that succeeds (its usage text, on a
    // help request) is no failure.
    if (!answer.succeeded) showFailure(answer.messages, answer.stop);
    else if (answer.messages !== '') showPrinted(answer.messages);
    if (summary) {
      $('results').hidden = false;
      $('header-line').textContent = answer.header;
      showSummary(summary);
      $('first-lines').textContent = summary.firstLines.join('\n');
      $('comment-lines').textContent = summary.commentLines.length > 0 ? summary.commentLines.join('\n') : '(none)';
      if (summary.comments > summary.commentLines.length) {
        $('comment-lines').textContent += '\n… and ' + (summary.comments - summary.commentLines.length) + ' more';
      }
      plot.titles = axisTitles(summary.commentLines, current.automatic);
      plot.setData(summary.points, summary.labelPoints);
      if (plot.view) plot.onRangeChange(plot.view);
      else $('zoom-from').value = $('zoom-to').value = '';
      showNotDrawn(summary);
      prepareDownload(name);
    }
    document.body.dataset.state = 'done';
  }

  function showSummary(s) {
    const rows = [
      ['Input lines', s.lines], ['Records', s.records], ['Comment lines', s.comments],
      ['Labelled records', s.labels], ['Output bytes', s.outputBytes],
      ['Abscissa', rangeText(s.abscissa)], ['Magnitude', rangeText(s.magnitude)],
    ];
    const body = $('summary').tBodies[0];
    body.textContent = '';
    for (const row of rows) {
      const tr = body.insertRow();
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = row[0];
      tr.appendChild(th);
      const td = tr.insertCell();
      td.className = 'number';
      td.textContent = row[1];
    }
  }

  // The axes' titles: the abscissa's name from a comment line that names
  // the columns ("; columns: frequency/Hz real imag"), unless the abscissas
  // are generated; else "abscissa".
  function axisTitles(commentLines, automatic) {
    for (const line of commentLines) {
      const match = /^;\s*columns\s*:(.*)$/i.exec(line);
      if (!match) continue;
      const names = match[1].split(/\s+/).filter(function (word) { return word !== '' && word[0] !== '['; });
      if (!automatic && names.length >= 3) return [names[0], 'magnitude'];
      break;
    }
    return ['abscissa', 'magnitude'];
  }

  // Names the records that the plot leaves out: those whose abscissa or
  // magnitude is infinite or NaN, with the first few as printed.
  function showNotDrawn(s) {
    const note = $('plot-note');
    note.textContent = '';
    if (s.notDrawn === 0) return;
    note.append('Not drawn: ' + s.notDrawn + (s.notDrawn === 1 ? ' record' : ' records') +
                ' with an infinite or NaN value (abscissa ' + s.abscissa.other + ', magnitude ' + s.magnitude.other +
                ')' + (s.notDrawnLines.length > 0 ? ', such as ' : '.'));
    s.notDrawnLines.forEach(function (line, i) {
      const code = document.createElement('code');
      code.textContent = line.trim().replace(/ +/g, ' ');
      note.append(code, i + 1 < s.notDrawnLines.length ? ', ' : (s.notDrawn > s.notDrawnLines.length ? ', …' : '.'));
    });
  }

  function rangeText(range) {
    let text = range.any ? range.lowText + ' to ' + range.highText : 'no finite value';
    if (range.other > 0) text += ' (' + range.other + ' infinite or NaN)';
    return text;
  }

  function prepareDownload(name) {
    const base = name.replace(/\.[^.]*$/, '') || 'records';
    const crlf = $('crlf').checked;
    const link = $('download');
    delete link.dataset.ready;
    link.download = base + (crlf ? '-crlf' : '') + '.mag';
    const ready = crlf ? channel.request({ type: 'crlf', blob: result.output }).then(function (a) { return a.blob; })
                       : Promise.resolve(result.output);
    ready.then(function (blob) {
      if (downloadUrl) URL.revokeObjectURL(downloadUrl);
      downloadUrl = URL.createObjectURL(blob);
      link.href = downloadUrl;
      link.dataset.size = blob.size;
      link.dataset.ready = crlf ? 'crlf' : 'lf';
      $('downloads').hidden = false;
    });
  }

  $('file-input').addEventListener('change', function () {
    const file = this.files[0];
    if (file) run(file, file.name);
  });
  $('paste-convert').addEventListener('click', function () {
    run(new TextEncoder().encode($('paste-input').value), 'pasted text');
  });
  $('reconvert').addEventListener('click', function () { if (current) run(current.source, current.name); });
  $('cancel').addEventListener('click', function () {
    channel.fail(new Error('cancelled'));
    $('cancel').disabled = true;
    $('progress').value = 0;
    setStatus('Cancelled.');
    document.body.dataset.state = 'cancelled';
  });
  $('crlf').addEventListener('change', function () { if (result && result.header !== null) prepareDownload(current.name); });
  $('zoom').addEventListener('click', function () {
    plot.changeView(Number($('zoom-from').value), Number($('zoom-to').value));
  });
  $('log-magnitude').addEventListener('change', function () { plot.setLogarithmic(this.checked); });
  $('zoom-reset').addEventListener('click', function () { if (plot.full) plot.changeView(plot.full[0], plot.full[1]); });

  const zone = $('drop-zone');
  document.addEventListener('dragover', function (event) { event.preventDefault(); zone.classList.add('active'); });
  document.addEventListener('dragleave', function () { zone.classList.remove('active'); });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    zone.classList.remove('active');
    const file = event.dataTransfer.files[0];
    if (file) run(file, file.name);
  });
})();
})();
