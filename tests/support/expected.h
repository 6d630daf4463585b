// The texts that runs are expected to write, shared by the tests of whole runs.
#pragma once

#include <string>

namespace zabs_test {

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
