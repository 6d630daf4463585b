// The settings of one run, filled from the command line's "-a [step [start]]"
// and read by the record conversion, which advances `start`.
#pragma once

namespace zabs {

struct RunSettings {
  bool auto_abscissa = false;
  double step = 0.0;
  double start = 0.0;  // the next generated abscissa
};

}  // namespace zabs
