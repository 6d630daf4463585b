#include "page_survey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zabs::web {

namespace {

// A printed column without its leading blanks.
std::string column_text(const char* printed) {
  std::size_t blanks = 0;
  while (blanks < ZABS_NUMBER_WIDTH && printed[blanks] == ' ') ++blanks;
  return std::string(printed + blanks, ZABS_NUMBER_WIDTH - blanks);
}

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
  append_json_string(out, column_text(range.low_text));
  out += ",\"highText\":";
  append_json_string(out, column_text(range.high_text));
  out += ",\"other\":" + std::to_string(range.not_finite) + "}";
}

}  // namespace

// A JSON string of the bytes; bytes from 128 on pass as they are, and the
// page's decoder replaces those that are not UTF-8.
void append_json_string(std::string& out, const std::string& text) {
  out += '"';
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

void ColumnRange::add(double value, const char* printed) {
  if (!std::isfinite(value)) {
    ++not_finite;
    return;
  }
  if (!any || value < low) {
    low = value;
    std::memcpy(low_text, printed, ZABS_NUMBER_WIDTH);
  }
  if (!any || value > high) {
    high = value;
    std::memcpy(high_text, printed, ZABS_NUMBER_WIDTH);
  }
  any = true;
}

void PageSurvey::add_output(const char* bytes, std::size_t size) {
  const char* const end = bytes + size;
  line_feeds_.forget();
  while (bytes < end) {
    const char* line_feed = line_feeds_.find(bytes, end);
    const std::size_t count = static_cast<std::size_t>(line_feed - bytes);
    if (line_feed == end || !partial_.empty()) {
      if (partial_.size() < kLineKept) partial_.append(bytes, std::min(count, kLineKept - partial_.size()));
      if (line_feed == end) return;
      add_line(partial_.data(), partial_.size());
      partial_.clear();
    } else {
      add_line(bytes, count);
    }
    bytes = line_feed + 1;
  }
}

namespace {

// A printed column's value.
double column_value(const char* column) {
  zabs_scan scan{};
  zabs_scan_number(column, ZABS_NUMBER_WIDTH, 0, &scan, nullptr);
  return scan.value;
}

}  // namespace

void PageSurvey::add_line(const char* line, std::size_t size) {
  if (size > 0 && line[0] == ';') {
    if (comment_lines.size() < kCommentsKept) comment_lines.emplace_back(line, std::min(size, kTextKept));
    ++comments;
    return;
  }
  constexpr std::size_t kColumns = 2 * ZABS_NUMBER_WIDTH + 2;
  if (size < kColumns) return;  // not a record: never in the program's output
  const double x = column_value(line);
  const double y = column_value(line + ZABS_NUMBER_WIDTH + 1);
  abscissa.add(x, line);
  magnitude.add(y, line + ZABS_NUMBER_WIDTH + 1);
  const bool finite = std::isfinite(x) && std::isfinite(y);
  if (size > kColumns) {
    if (labels.size() < kLabelsKept && finite) {
      labels.push_back({x, y, std::string(line + kColumns, std::min(size - kColumns, kTextKept))});
    }
    ++labelled;
  }
  if (finite) {
    add_point(x, y);
  } else {
    if (not_drawn_lines.size() < kNotDrawnKept) not_drawn_lines.emplace_back(line, std::min(size, kLineKept));
    ++not_drawn;
  }
  ++records;
}

void PageSurvey::add_point(double x, double y) {
  std::uint64_t index = records / stride;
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
    stride *= 2;
    index = records / stride;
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
