// Whole runs of zabs, in this process or as a program: what a run left, and
// the texts that runs are expected to write.
#pragma once

#include <string>

namespace zabs_test {

// What a run left: its exit status (-1 after a signal) and what its
// standard output and standard error received. `both` holds the two in
// the order written, each piece tagged, where the run is in this process.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::string both;
};

inline const std::string kUsage =
    "zabs   version " ZABS_VERSION " - convert real & imag parts to magnitude\n"
    "usage: zabs  infile  [outfile]  [options]\n"
    "options are:\n"
    "  -a  [step [start]] automatic abscissas \n";

inline const std::string kOverflowReport = "Floating point error: Overflow.\nAbnormal program termination\n";

// One record line: both numbers right-justified in 15 columns.
inline std::string record(const std::string& abscissa, const std::string& magnitude,
                          const std::string& trailing = "") {
  return std::string(15 - abscissa.size(), ' ') + abscissa + " " + std::string(15 - magnitude.size(), ' ') +
         magnitude + " " + trailing + "\n";
}

}  // namespace zabs_test
