#include "run_end.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "arithmetic.h"
#include "exit_status.h"
#include "invocation.h"
#include "system.h"

namespace zabs {

namespace {

// The usage text, piece by piece. ZABS_VERSION is the project's version,
// which the build defines.
constexpr const char* usage_lines[] = {
    "zabs   version ",
    ZABS_VERSION,
    " - convert real & imag parts to magnitude\n",
    "usage: zabs  infile  [outfile]  [options]\n",
    "options are:\n",
    "  -a  [step [start]] automatic abscissas \n",
    nullptr,
};

}  // namespace

void RunEndings::add(const RunEnding& ending) {
  if (count_ < kCapacity) endings_[count_++] = ending;
}

bool RunEndings::has_write_failure() const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (endings_[i].status.code() == Status::Code::write_error) return true;
  }
  return false;
}

namespace {

int status_of(const RunEnding& ending) {
  switch (ending.ending) {
    case Ending::help_request: return kSuccess;
    case Ending::illegal_switch:
    case Ending::not_a_number: return kIllegalSwitch;
    case Ending::missing_input:
    case Ending::unopenable_output:
    case Ending::output_is_input:
    case Ending::standard_output_is_input: return kFileError;
    case Ending::status: break;
  }
  switch (ending.status.code()) {
    case Status::Code::ok: return kSuccess;
    case Status::Code::read_error:
    case Status::Code::out_of_memory: return kFileError;
    case Status::Code::floating_point_stop: return kFloatingPointStop;
    case Status::Code::write_error: return kWriteFailure;
  }
  return kFileError;
}

// Writes diagnostics without allocating: pieces gather in a small buffer
// and leave in as few writes as their length allows.
class Diagnostics {
 public:
  Diagnostics(TextOutput& standard_output, ByteSink& standard_error, RunEndings& endings)
      : standard_output_(standard_output), standard_error_(standard_error), endings_(endings) {}

  void to_standard_output(std::initializer_list<std::string_view> pieces) {
    if (standard_output_failed_) return;
    for (std::string_view piece : pieces) {
      if (!note(standard_output_.write(piece))) return;
    }
  }

  void to_standard_error(std::initializer_list<std::string_view> pieces) {
    flush_standard_output();
    char message[512];
    std::size_t used = 0;
    for (std::string_view piece : pieces) {
      while (!piece.empty()) {
        if (used == sizeof message) {
          standard_error_.write(message, used);
          used = 0;
        }
        const std::size_t part = std::min(piece.size(), sizeof message - used);
        std::memcpy(message + used, piece.data(), part);
        used += part;
        piece.remove_prefix(part);
      }
    }
    if (used > 0) standard_error_.write(message, used);
  }

  void flush_standard_output() {
    if (!standard_output_failed_) note(standard_output_.flush());
  }

 private:
  // Records a failure of standard output, which is then written no more.
  bool note(Status status) {
    if (status.is_ok()) return true;
    standard_output_failed_ = true;
    endings_.add(status);
    return false;
  }

  TextOutput& standard_output_;
  ByteSink& standard_error_;
  RunEndings& endings_;
  bool standard_output_failed_ = false;
};

void write_usage(Diagnostics& diagnostics) {
  for (const char* const* piece = usage_lines; *piece != nullptr; ++piece) {
    diagnostics.to_standard_output({*piece});
  }
}

void report_status(Status status, Diagnostics& diagnostics) {
  switch (status.code()) {
    case Status::Code::ok: return;
    case Status::Code::read_error:
      return diagnostics.to_standard_error({"read error: ", port::error_text(status.detail()), "\n"});
    case Status::Code::write_error:
      // A reader that went away is no failure worth a message, as with any filter.
      if (status.detail() == EPIPE) return;
      return diagnostics.to_standard_error({"write error: ", port::error_text(status.detail()), "\n"});
    case Status::Code::out_of_memory: return diagnostics.to_standard_error({"out of memory\n"});
    case Status::Code::floating_point_stop:
      return diagnostics.to_standard_error(
          {"Floating point error: ", floating_point_error_word(static_cast<FloatingPointError>(status.detail())),
           ".\nAbnormal program termination\n"});
  }
}

void report(const RunEnding& ending, Diagnostics& diagnostics) {
  switch (ending.ending) {
    case Ending::help_request: return write_usage(diagnostics);
    case Ending::illegal_switch:
      diagnostics.to_standard_error({ending.name, " isn't a legal argument \n\n"});
      return write_usage(diagnostics);
    case Ending::not_a_number:
      diagnostics.to_standard_error({ending.name, " isn't a number for -a (", kNumericWordRule, " only)\n\n"});
      return write_usage(diagnostics);
    case Ending::missing_input: return diagnostics.to_standard_output({"file ", ending.name, " not found\n"});
    case Ending::unopenable_output: return diagnostics.to_standard_error({"can't open output file"});
    case Ending::output_is_input:
      return diagnostics.to_standard_error({"output file ", ending.name, " is the input file\n"});
    case Ending::standard_output_is_input:
      return diagnostics.to_standard_error({"standard output is the input file\n"});
    case Ending::status: return report_status(ending.status, diagnostics);
  }
}

}  // namespace

int end_run(RunEndings endings, TextOutput& standard_output, ByteSink& standard_error) {
  Diagnostics diagnostics(standard_output, standard_error, endings);
  // A failure of standard output found while reporting joins the list and
  // is reported in its turn.
  for (std::size_t i = 0; i < endings.size(); ++i) report(endings[i], diagnostics);
  const std::size_t reported = endings.size();
  diagnostics.flush_standard_output();
  for (std::size_t i = reported; i < endings.size(); ++i) report(endings[i], diagnostics);
  if (endings.has_write_failure()) return kWriteFailure;
  return endings.empty() ? kSuccess : status_of(endings[0]);
}

}  // namespace zabs
