// What the page shows of a conversion besides its bytes, gathered from the
// records as the C interface hands them out: the counts, the range of each
// column, the first comment lines, the labelled records, and a bounded set
// of points to plot (the lowest and the highest magnitude of each bucket of
// consecutive records, so that peaks survive however long the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zabs/zabs.h"

namespace zabs::web {

// The lowest and highest finite value of a column, with their printed forms.
struct ColumnRange {
  double low = 0;
  double high = 0;
  char low_text[ZABS_NUMBER_WIDTH] = {};  // the printed columns, blanks first
  char high_text[ZABS_NUMBER_WIDTH] = {};
  bool any = false;
  std::uint64_t not_finite = 0;  // infinities and NaNs, outside the range

  void add(double value, const char* printed);
};

struct PlotBucket {
  double low_x, low_y, high_x, high_y;
};

struct PageSurvey {
  static constexpr std::size_t kCommentsKept = 200;
  static constexpr std::size_t kLabelsKept = 500;
  static constexpr std::size_t kTextKept = 300;      // bytes of a kept text
  static constexpr std::size_t kPlotBuckets = 4096;  // a power of two, halved by merging pairs

  std::uint64_t records = 0;
  std::uint64_t comments = 0;
  std::uint64_t labelled = 0;
  ColumnRange abscissa;
  ColumnRange magnitude;
  std::vector<std::string> comment_lines;
  struct Label {
    double x, y;
    std::string text;
  };
  std::vector<Label> labels;
  std::uint64_t stride = 1;  // records per bucket
  std::vector<PlotBucket> buckets;
  std::vector<bool> filled;

  void add(const zabs_record& record);
  // The survey as a JSON object.
  std::string json() const;

 private:
  void add_point(double x, double y);
};

}  // namespace zabs::web
