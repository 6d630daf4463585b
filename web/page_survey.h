// What the page shows of a conversion besides its bytes, told of each line
// by the conversion (a LineObserver): the counts, the range of each column,
// the first comment lines, the labelled records, and a bounded set of
// points to plot (the lowest and the highest magnitude of each bucket of
// consecutive records, so that peaks survive however long the file). The
// ranges' texts are the printed columns of their values, as the output
// holds them. (Reading the numbers back from the output's columns instead
// took half the time of the page's conversion, and a record callback
// nearly as much.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert_source.h"
#include "zabs/zabs.h"

namespace zabs::web {

// The lowest and highest finite value of a column.
struct ColumnRange {
  double low = 0;
  double high = 0;
  bool any = false;
  std::uint64_t not_finite = 0;  // infinities and NaNs, outside the range

  void add(double value);
};

struct PlotBucket {
  double low_x, low_y, high_x, high_y;
};

struct PageSurvey final : library::LineObserver {
  static constexpr std::size_t kCommentsKept = 200;
  static constexpr std::size_t kLabelsKept = 500;
  static constexpr std::size_t kTextKept = 300;      // bytes of a kept text
  static constexpr std::size_t kPlotBuckets = 4096;  // a power of two, halved by merging pairs
  static constexpr std::size_t kNotDrawnKept = 3;    // records not drawn, kept to name them

  std::uint64_t records = 0;
  std::uint64_t comments = 0;
  std::uint64_t labelled = 0;
  std::uint64_t not_drawn = 0;  // records whose abscissa or magnitude is infinite or NaN
  std::vector<std::string> not_drawn_lines;
  ColumnRange abscissa;
  ColumnRange magnitude;
  std::vector<std::string> comment_lines;
  struct Label {
    double x, y;
    std::string text;
  };
  std::vector<Label> labels;
  int stride_shift = 0;  // records per bucket: 2 to this power
  std::vector<PlotBucket> buckets;
  std::vector<bool> filled;

  void comment(std::string_view line) override;
  void record(double x, double y, std::string_view trailing) override;
  // The survey as a JSON object.
  std::string json() const;

 private:
  void add_point(double x, double y);
};

// Appends `text` to `out` as a JSON string: quotes and backslashes escaped,
// control characters as \u00XX, bytes from 128 on as they are (the page's
// decoder replaces those that are not UTF-8).
void append_json_string(std::string& out, const std::string& text);

}  // namespace zabs::web
