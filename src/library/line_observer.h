// What the library's own faces may be told of a conversion besides its
// bytes: each comment line and record, before its output line is written.
#pragma once

#include <string_view>

namespace zabs::library {

class LineObserver {
 public:
  // A comment line, as the output holds it.
  virtual void comment(std::string_view line) = 0;
  // A record's unrounded values and its trailing text.
  virtual void record(double abscissa, double magnitude, std::string_view trailing) = 0;

 protected:
  ~LineObserver() = default;
};

}  // namespace zabs::library
