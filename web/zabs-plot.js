// The plot of the magnitude against the abscissa, drawn on a canvas: axes
// with ticks at round values of the range shown, the records as a line (the
// worker's bounded set of points: the lowest and highest of each bucket of
// records, so peaks survive), the labelled records marked with their text,
// and zooming to a range of abscissas.
// The file's one global name is ZabsPlot; the rest stays inside.
/* exported ZabsPlot */
var ZabsPlot = (function () {
'use strict';

// The plot's colours, from the page's style (light or dark).
function plotColours(canvas) {
  const style = getComputedStyle(canvas);
  const colour = function (name, fallback) { return style.getPropertyValue(name).trim() || fallback; };
  return {
    ground: colour('--plot-ground', '#ffffff'), axis: colour('--plot-axis', '#111111'), grid: colour('--plot-grid', '#d0d0d0'),
    line: colour('--plot-line', '#0b4f9c'), label: colour('--plot-label', '#a33000'), zoom: colour('--plot-zoom', 'rgba(11,87,208,0.18)'),
  };
}

function ZabsPlot(canvas) {
  this.canvas = canvas;
  this.points = [];
  this.labels = [];
  this.full = null;   // [low, high] abscissas of the data
  this.view = null;   // [low, high] abscissas shown
  this.margin = { left: 84, right: 20, top: 20, bottom: 48 };
  this.drag = null;
  this.onRangeChange = null;
  this.labelBoxes = [];  // where the labels were drawn, in the canvas's pixels
  this.logarithmic = false;
  this.titles = ['abscissa', 'magnitude'];
  this.yTickTexts = [];
  canvas.zabsPlot = this;
  this.listen();
}

ZabsPlot.prototype.setData = function (points, labels) {
  this.points = points;
  this.labels = labels.filter(function (l) { return Number.isFinite(l[0]) && Number.isFinite(l[1]); });
  let low = Infinity, high = -Infinity;
  for (const p of points) { if (p[0] < low) low = p[0]; if (p[0] > high) high = p[0]; }
  this.full = low <= high ? [low, high] : null;
  this.view = this.full;
  this.draw();
};

// Titles of the two axes.
ZabsPlot.prototype.setTitles = function (x, y) {
  this.titles = [x, y];
  this.draw();
};

// A logarithmic magnitude axis, on which magnitudes of 0 have no place.
ZabsPlot.prototype.setLogarithmic = function (on) {
  this.logarithmic = on;
  this.draw();
};

ZabsPlot.prototype.setView = function (low, high) {
  if (!this.full) return;
  low = Math.max(low, -Number.MAX_VALUE);
  high = Math.min(high, Number.MAX_VALUE);
  if (!(low < high)) return;
  this.view = [low, high];
  this.draw();
};

// The value a fraction `f` of the way from `low` to `high` (f outside 0..1
// beyond them), within the finite doubles: on halves when the span itself
// is beyond them.
function between(low, high, f) {
  const span = high - low;
  const v = Number.isFinite(span) ? low + f * span : 2 * (low / 2 + f * (high / 2 - low / 2));
  return Math.min(Math.max(v, -Number.MAX_VALUE), Number.MAX_VALUE);
}

// The fraction of the way from `low` to `high` at which `v` stands.
function fractionOf(low, high, v) {
  const span = high - low;
  return Number.isFinite(span) ? (v - low) / span : (v / 2 - low / 2) / (high / 2 - low / 2);
}

// Round tick values covering [low, high]: steps of 1, 2 or 5 times a power
// of ten, for any finite range, from spans of a few subnormals to the
// whole range of doubles (ticks beyond it left out).
function niceTicks(low, high, count) {
  if (!(high > low)) {
    const pad = Math.abs(low) * 0.05 || 1;
    low = Math.max(low - pad, -Number.MAX_VALUE);
    high = Math.min(high + pad, Number.MAX_VALUE);
  }
  const span = high - low;
  const raw = Number.isFinite(span) ? span / count : high / count - low / count;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  const fraction = raw / power;
  let step = (fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10) * power;
  if (!(step > 0 && Number.isFinite(step))) step = raw > 0 ? raw : Number.MIN_VALUE;
  const first = Math.floor(low / step), last = Math.ceil(high / step);
  const ticks = [];
  for (let k = first; k <= last && ticks.length <= 4 * count; k++) {
    const value = k * step;
    if (Number.isFinite(value)) ticks.push(value);
  }
  return {
    low: Math.max(first * step, -Number.MAX_VALUE), high: Math.min(last * step, Number.MAX_VALUE), step: step, ticks: ticks,
    text: function (value) { return tickText(value, step); },
  };
}

// Ticks at powers of ten for the logarithms `low` to `high` of the
// magnitudes: a tick at k stands for 10 to the k.
function decadeTicks(low, high, count) {
  let first = Math.floor(low), last = Math.ceil(high);
  if (first === last) { first -= 1; last += 1; }
  const step = Math.max(1, Math.ceil((last - first) / (2 * count)));  // short labels: twice as many
  first = Math.floor(first / step) * step;
  last = Math.ceil(last / step) * step;
  const ticks = [];
  for (let k = first; k <= last; k += step) ticks.push(k);
  return {
    low: first, high: last, step: step, ticks: ticks,
    text: function (k) { return k >= -3 && k <= 5 ? String(Number('1e' + k)) : '1e' + k; },
  };
}

function tickText(value, step) {
  if (value === 0 || Math.abs(value) < step * 1e-6) return '0';
  const magnitude = Math.max(Math.abs(value), Math.abs(step));
  if (magnitude >= 1e6 || magnitude < 1e-3) {
    // As many digits as the step needs: 1.5e+308 between steps of 5e+307.
    const digits = Math.floor(Math.log10(Math.abs(value)) + 1e-9) - Math.floor(Math.log10(step) + 1e-9);
    return value.toExponential(Math.max(0, Math.min(15, digits)));
  }
  const decimals = Math.max(0, Math.min(10, -Math.floor(Math.log10(step) + 1e-9)));
  return value.toFixed(decimals);
}

ZabsPlot.prototype.draw = function () {
  const canvas = this.canvas, ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth || canvas.width, height = Math.round(Math.max(width * 0.49, Math.min(width * 0.9, 240)));  // narrow screens: taller
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  canvas.style.height = height + 'px';
  const g = canvas.getContext('2d');
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  const colours = plotColours(canvas);
  g.fillStyle = colours.ground;
  g.fillRect(0, 0, width, height);
  g.font = '13px system-ui, sans-serif';
  const m = this.margin, plotWidth = width - m.left - m.right, plotHeight = height - m.top - m.bottom;
  this.area = { left: m.left, top: m.top, width: plotWidth, height: plotHeight };
  if (!this.view) {
    g.fillStyle = colours.axis;
    g.fillText('No finite records to plot.', m.left + 10, m.top + 24);
    return;
  }
  const view = this.view, log = this.logarithmic;
  // The magnitude as the axis places it: its logarithm on a logarithmic
  // axis, where 0 has none.
  const level = log ? function (v) { return v > 0 ? Math.log10(v) : NaN; } : function (v) { return v; };
  const inView = this.points.filter(function (p) { return p[0] >= view[0] && p[0] <= view[1]; });
  const shown = inView.filter(function (p) { return !Number.isNaN(level(p[1])); });
  const zeros = inView.length - shown.length;
  let yLow = Infinity, yHigh = -Infinity;
  for (const p of shown) { const v = level(p[1]); if (v < yLow) yLow = v; if (v > yHigh) yHigh = v; }
  if (!(yLow <= yHigh)) { yLow = 0; yHigh = 1; }
  const xTicks = niceTicks(view[0], view[1], Math.max(2, Math.min(8, Math.floor(plotWidth / 90))));
  const yCount = Math.max(2, Math.min(6, Math.floor(plotHeight / 40)));
  const yTicks = log ? decadeTicks(yLow, yHigh, yCount) : niceTicks(yLow, yHigh, yCount);
  const xLow = view[0] < view[1] ? view[0] : xTicks.low, xHigh = view[0] < view[1] ? view[1] : xTicks.high;
  const x = function (v) { return m.left + fractionOf(xLow, xHigh, v) * plotWidth; };
  const yOfLevel = function (v) { return m.top + plotHeight - fractionOf(yTicks.low, yTicks.high, v) * plotHeight; };
  const y = function (v) { return yOfLevel(level(v)); };
  this.toAbscissa = function (px) { return between(xLow, xHigh, (px - m.left) / plotWidth); };

  g.strokeStyle = colours.grid;
  g.lineWidth = 1;
  g.fillStyle = colours.axis;
  g.textAlign = 'center';
  g.textBaseline = 'top';
  // Tick labels within the canvas, and none over the one before it.
  let labelsEnd = -Infinity;
  for (const t of xTicks.ticks) {
    if (t < xLow - xTicks.step * 1e-9 || t > xHigh + xTicks.step * 1e-9) continue;  // beyond the view
    g.beginPath(); g.moveTo(x(t), m.top); g.lineTo(x(t), m.top + plotHeight); g.stroke();
    const text = tickText(t, xTicks.step), half = g.measureText(text).width / 2;
    const at = Math.min(Math.max(x(t), half + 2), width - half - 2);
    if (at - half < labelsEnd + 8) continue;
    g.fillText(text, at, m.top + plotHeight + 6);
    labelsEnd = at + half;
  }
  g.textAlign = 'right';
  g.textBaseline = 'middle';
  this.yTickTexts = [];
  for (const t of yTicks.ticks) {
    g.beginPath(); g.moveTo(m.left, yOfLevel(t)); g.lineTo(m.left + plotWidth, yOfLevel(t)); g.stroke();
    g.fillText(yTicks.text(t), m.left - 6, yOfLevel(t));
    this.yTickTexts.push(yTicks.text(t));
  }
  g.strokeStyle = colours.axis;
  g.strokeRect(m.left, m.top, plotWidth, plotHeight);
  g.textAlign = 'center';
  g.textBaseline = 'bottom';
  g.fillText(this.titles[0], m.left + plotWidth / 2, height - 4);
  g.save();
  g.translate(14, m.top + plotHeight / 2);
  g.rotate(-Math.PI / 2);
  g.textBaseline = 'top';
  g.fillText(this.titles[1] + (log ? ' (logarithmic)' : ''), 0, 0);
  g.restore();

  if (zeros > 0) {  // in the margin above the plot
    g.textAlign = 'right';
    g.textBaseline = 'top';
    g.fillText('magnitudes of 0 left out', m.left + plotWidth, 3);
  }

  g.save();
  g.beginPath();
  g.rect(m.left, m.top, plotWidth, plotHeight);
  g.clip();
  g.strokeStyle = colours.line;
  g.lineWidth = 1.5;
  g.beginPath();
  let drawing = false;
  for (const p of this.points) {
    if (p[0] < view[0] || p[0] > view[1] || Number.isNaN(level(p[1]))) { drawing = false; continue; }
    if (drawing) g.lineTo(x(p[0]), y(p[1])); else g.moveTo(x(p[0]), y(p[1]));
    drawing = true;
  }
  g.stroke();
  // A few points are also marked, so that one alone, or several at one
  // place, can be seen.
  if (shown.length <= 64) {
    g.fillStyle = colours.line;
    for (const p of shown) { g.beginPath(); g.arc(x(p[0]), y(p[1]), 3, 0, 2 * Math.PI); g.fill(); }
  }
  g.fillStyle = colours.label;
  g.strokeStyle = colours.label;
  g.textAlign = 'left';
  g.textBaseline = 'alphabetic';
  this.labelBoxes = [];
  for (const l of this.labels) {
    if (l[0] < view[0] || l[0] > view[1] || Number.isNaN(level(l[1]))) continue;
    const px = x(l[0]), py = y(l[1]);
    g.beginPath(); g.arc(px, py, 4, 0, 2 * Math.PI); g.stroke();
    const box = labelBox(g, l[2], px, py, this.area);
    g.fillText(box.text, box.left, box.baseline);
    this.labelBoxes.push(box);
  }
  if (this.drag) {
    g.fillStyle = colours.zoom;
    g.fillRect(Math.min(this.drag[0], this.drag[1]), m.top, Math.abs(this.drag[1] - this.drag[0]), plotHeight);
  }
  g.restore();
};

// Where a label of the point at (px, py) goes inside `area`: above and
// to the right of the point, or to its left or below it near the area's
// edges, cut short with an ellipsis when it is wider than the area.
function labelBox(g, text, px, py, area) {
  const room = area.width - 4;
  let width = g.measureText(text).width;
  if (width > room) {
    while (text.length > 1 && g.measureText(text + '…').width > room) text = text.slice(0, -1);
    text += '…';
    width = g.measureText(text).width;
  }
  const metrics = g.measureText('Mg');
  const ascent = metrics.actualBoundingBoxAscent || 10, descent = metrics.actualBoundingBoxDescent || 3;
  const right = area.left + area.width - 2, bottom = area.top + area.height - 2;
  let left = px + 6 + width <= right ? px + 6 : px - 6 - width;
  left = Math.min(Math.max(left, area.left + 2), right - width);
  let baseline = py - 5 - ascent >= area.top + 2 ? py - 5 : py + 5 + ascent;
  baseline = Math.min(Math.max(baseline, area.top + 2 + ascent), bottom - descent);
  return { text: text, left: left, right: left + width, top: baseline - ascent, bottom: baseline + descent, baseline: baseline };
}

// Dragging zooms to the range dragged across; keys zoom and move.
ZabsPlot.prototype.listen = function () {
  const plot = this, canvas = this.canvas;
  const position = function (event) { return event.clientX - canvas.getBoundingClientRect().left; };
  canvas.addEventListener('mousedown', function (event) { if (plot.view) { plot.drag = [position(event), position(event)]; } });
  canvas.addEventListener('mousemove', function (event) { if (plot.drag) { plot.drag[1] = position(event); plot.draw(); } });
  window.addEventListener('mouseup', function () {
    if (!plot.drag) return;
    const a = plot.toAbscissa(Math.min(plot.drag[0], plot.drag[1])), b = plot.toAbscissa(Math.max(plot.drag[0], plot.drag[1]));
    const wide = Math.abs(plot.drag[1] - plot.drag[0]) > 4;
    plot.drag = null;
    if (wide) plot.changeView(a, b); else plot.draw();
  });
  canvas.addEventListener('keydown', function (event) {
    if (!plot.view) return;
    const low = plot.view[0], high = plot.view[1];
    const at = function (from, to) { return [between(low, high, from), between(low, high, to)]; };
    const keys = {
      '+': at(0.25, 0.75), '=': at(0.25, 0.75), '-': at(-0.5, 1.5),
      'ArrowLeft': at(-0.2, 0.8), 'ArrowRight': at(0.2, 1.2),
      '0': plot.full, 'Escape': plot.full,
    };
    const range = keys[event.key];
    if (!range) return;
    event.preventDefault();
    plot.changeView(range[0], range[1]);
  });
  window.addEventListener('resize', function () { plot.draw(); });
  if (window.matchMedia) window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', function () { plot.draw(); });
};

ZabsPlot.prototype.changeView = function (low, high) {
  this.setView(low, high);
  if (this.onRangeChange && this.view) this.onRangeChange(this.view);
};

return ZabsPlot;
})();
