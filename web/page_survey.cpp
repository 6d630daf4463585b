#include "page_survey.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>

namespace zabs::web {

namespace {

// A value's column as the output prints it.
std::string column_of(double value) {
  char printed[ZABS_NUMBER_WIDTH];
  zabs_format_number(value, printed);
  return std::string(printed, ZABS_NUMBER_WIDTH);
}

// The column of a range's value without its leading blanks; empty without
// a value.
std::string column_text(bool any, double value) {
  if (!any) return std::string();
  const std::string column = column_of(value);
  return column.substr(column.find_first_not_of(' '));
}

// Seventeen significant digits bring a double back unchanged when read. The value must be finite,
// as JSON cannot write inf or nan; add_line lets only finite pairs into the labels and buckets.
void append_number(std::string& out, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  out += text;
}

void append_range(std::string& out, const char* name, const ColumnRange& range) {
  out += ",\"";
  out += name;
  out += "\":{\"any\":";
  out += range.any ? "true" : "false";
  out += ",\"lowText\":";
  append_json_string(out, column_text(range.any, range.low));
  out += ",\"highText\":";
  append_json_string(out, column_text(range.any, range.high));
  out += ",\"other\":" + std::to_string(range.not_finite) + "}";
}

}  // namespace

// A JSON string of the bytes; bytes from 128 on pass as they are, and the
// page's decoder replaces those that are not UTF-8.
void append_json_string(std::string& out, const std::string& text) {
  out += '"';
  // Unsigned, because a signed char from 128 on would be negative and pass for a control character
  // below.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void ColumnRange::add(double value) {
  if (!std::isfinite(value)) {
    ++not_finite;
    return;
  }
  if (!any || value < low) low = value;
  if (!any || value > high) high = value;
  any = true;
}

namespace {

// Adds what `make()` gives to `kept` while it holds fewer than `limit`.
// The survey is told of lines inside the conversion, which a shortage of
// memory for what it keeps must not stop: what finds no room is left out.
template <class Kept, class Make>
void keep(Kept& kept, std::size_t limit, Make make) {
  if (kept.size() >= limit) return;
  try {
    kept.push_back(make());
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void PageSurvey::comment(std::string_view line) {
  keep(comment_lines, kCommentsKept, [&] { return std::string(line.substr(0, kTextKept)); });
  ++comments;
}

void PageSurvey::record(double x, double y, std::string_view trailing) {
  abscissa.add(x);
  magnitude.add(y);
  const bool finite = std::isfinite(x) && std::isfinite(y);
  if (!trailing.empty()) {
    if (finite) keep(labels, kLabelsKept, [&] { return Label{x, y, std::string(trailing.substr(0, kTextKept))}; });
    ++labelled;
  }
  if (finite) {
    try {
      add_point(x, y);
    } catch (const std::bad_alloc&) {
      // The plot's buckets could not grow: the point is left out.
    }
  } else {
    // The record's output line, as the output holds it.
    keep(not_drawn_lines, kNotDrawnKept,
         [&] { return column_of(x) + ' ' + column_of(y) + ' ' + std::string(trailing.substr(0, kTextKept)); });
    ++not_drawn;
  }
  ++records;
}

void PageSurvey::add_point(double x, double y) {
  // A shift, not a division (a 64-bit division is a slow instruction in
  // WebAssembly too).
  std::uint64_t index = records >> stride_shift;
  while (index >= kPlotBuckets) {
    // Twice as many records per bucket: pairs of buckets merge.
    buckets.resize(kPlotBuckets);
    filled.resize(kPlotBuckets, false);
    for (std::size_t i = 0; i < kPlotBuckets / 2; ++i) {
      const PlotBucket& a = buckets[2 * i];
      const PlotBucket& b = buckets[2 * i + 1];
      const bool fa = filled[2 * i], fb = filled[2 * i + 1];
      PlotBucket merged = fa ? a : b;
      if (fa && fb) {
        if (b.low_y < a.low_y) merged.low_x = b.low_x, merged.low_y = b.low_y;
        if (b.high_y > a.high_y) merged.high_x = b.high_x, merged.high_y = b.high_y;
      }
      buckets[i] = merged;
      filled[i] = fa || fb;
    }
    buckets.resize(kPlotBuckets / 2);
    filled.resize(kPlotBuckets / 2);
    ++stride_shift;
    index = records >> stride_shift;
  }
  if (index >= buckets.size()) {
    buckets.resize(index + 1);
    filled.resize(index + 1, false);
  }
  PlotBucket& bucket = buckets[index];
  if (!filled[index]) {
    bucket = {x, y, x, y};
    filled[index] = true;
    return;
  }
  if (y < bucket.low_y) bucket.low_x = x, bucket.low_y = y;
  if (y > bucket.high_y) bucket.high_x = x, bucket.high_y = y;
}

std::string PageSurvey::json() const {
  std::string out = "{\"records\":" + std::to_string(records) + ",\"comments\":" + std::to_string(comments) +
                    ",\"labels\":" + std::to_string(labelled) + ",\"notDrawn\":" + std::to_string(not_drawn);
  append_range(out, "abscissa", abscissa);
  append_range(out, "magnitude", magnitude);
  out += ",\"commentLines\":[";
  for (std::size_t i = 0; i < comment_lines.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, comment_lines[i]);
  }
  out += "],\"notDrawnLines\":[";
  for (std::size_t i = 0; i < not_drawn_lines.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, not_drawn_lines[i]);
  }
  out += "],\"labelPoints\":[";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out += i > 0 ? ",[" : "[";
    append_number(out, labels[i].x);
    out += ',';
    append_number(out, labels[i].y);
    out += ',';
    append_json_string(out, labels[i].text);
    out += ']';
  }
  // Each bucket's two points in the order of their abscissas.
  out += "],\"points\":[";
  bool first = true;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    if (!filled[i]) continue;
    const PlotBucket& b = buckets[i];
    const bool low_first = b.low_x <= b.high_x;
    const double points[4] = {low_first ? b.low_x : b.high_x, low_first ? b.low_y : b.high_y,
                              low_first ? b.high_x : b.low_x, low_first ? b.high_y : b.low_y};
    for (int p = 0; p < 2; ++p) {
      out += first ? "[" : ",[";
      first = false;
      append_number(out, points[2 * p]);
      out += ',';
      append_number(out, points[2 * p + 1]);
      out += ']';
    }
  }
  out += "]}";
  return out;
}

}  // namespace zabs::web
