// What the page shows of a conversion besides its bytes, read from the
// output as the C interface hands it out: the counts, the range of each
// column, the first comment lines, the labelled records, and a bounded set
// of points to plot (the lowest and the highest magnitude of each bucket of
// consecutive records, so that peaks survive however long the file). The
// output's lines are comments (';' first) or records of two 15-column
// numbers, each followed by a blank, and the trailing text; the numbers are
// read back from their printed columns, which is all the plot and the
// summary show of them. (Handing each record to a callback instead made
// the whole conversion half as slow again.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "line_feeds.h"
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
  std::uint64_t stride = 1;  // records per bucket
  std::vector<PlotBucket> buckets;
  std::vector<bool> filled;

  // Takes the next `size` bytes of the output.
  void add_output(const char* bytes, std::size_t size);
  // The survey as a JSON object.
  std::string json() const;

 private:
  static constexpr std::size_t kLineKept = 2 * ZABS_NUMBER_WIDTH + 2 + kTextKept;

  void add_line(const char* line, std::size_t size);
  void add_point(double x, double y);

  std::string partial_;  // the start of a line that the next bytes finish
  LineFeedSearch line_feeds_;
};

// Appends `text` to `out` as a JSON string: quotes and backslashes escaped,
// control characters as \u00XX, bytes from 128 on as they are (the page's
// decoder replaces those that are not UTF-8).
void append_json_string(std::string& out, const std::string& text);

}  // namespace zabs::web
