/*
 * Collects the ways a run ended in a small fixed list and turns that list into text and one exit
 * status. end_run passes each entry to report, which takes the wording and the stream from the
 * library's table and prints through a Diagnostics object. That object refers to the same list, so
 * a standard output failure met while printing becomes a further entry, which the loops in end_run
 * still reach.
 */
#include "run_end.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace zabs {

using library::entry_of;

void RunEndings::add(const RunEnding& ending) {
  // An ending that finds the list full is dropped, so the first one, which can decide the exit
  // status, keeps its place.
  if (count_ < kCapacity) endings_[count_++] = ending;
}

void RunEndings::add(const zabs_failure& failure) {
  const Ending ending = library::ending_of_status(failure.status);
  if (ending != Ending::ok) {
    // The detail is a fault code for a floating-point stop and an error number otherwise, so it
    // can be read only together with its ending.
    add(RunEnding{ending, failure.name, ending == Ending::floating_point_stop ? failure.fault : failure.error});
  }
  if (failure.later_write_error != 0) add(RunEnding{Ending::write_error, nullptr, failure.later_write_error});
}

bool RunEndings::has_write_failure() const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (endings_[i].ending == Ending::write_error) return true;
  }
  return false;
}

namespace {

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
        // A full buffer leaves only when more bytes are waiting: pieces of 500 and 30 bytes fill
        // it to 512, which go out here, and the last 18 leave after the loop.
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
    // Once set, this makes both callers skip the stream, so a Diagnostics object adds at most one
    // entry and the loops in end_run come to an end.
    standard_output_failed_ = true;
    endings_.add(status);
    return false;
  }

  TextOutput& standard_output_;
  ByteSink& standard_error_;
  RunEndings& endings_;
  bool standard_output_failed_ = false;
};

void report(const RunEnding& ending, Diagnostics& diagnostics) {
  // A reader that went away is no failure worth a message, as with any filter.
  if (ending.ending == Ending::write_error && library::is_silent_write_error(ending.detail)) return;
  const library::EndingEntry& entry = entry_of(ending.ending);
  char room[16];
  const library::MessagePieces message = library::message_pieces(ending.ending, ending.name, ending.detail, room);
  if (entry.to_standard_output) {
    diagnostics.to_standard_output({message.before, message.detail, message.after});
  } else if (!message.before.empty() || !message.detail.empty() || !message.after.empty()) {
    diagnostics.to_standard_error({message.before, message.detail, message.after});
  }
  if (entry.usage_follows) diagnostics.to_standard_output({library::usage_text()});
}

}  // namespace

int end_run(RunEndings endings, TextOutput& standard_output, ByteSink& standard_error) {
  Diagnostics diagnostics(standard_output, standard_error, endings);
  // A failure of standard output found while reporting joins the list and
  // is reported in its turn.
  for (std::size_t i = 0; i < endings.size(); ++i) report(endings[i], diagnostics);
  // Entries added during the loop above were reported by it; this mark leaves the second loop just
  // what the final flush adds.
  const std::size_t reported = endings.size();
  diagnostics.flush_standard_output();
  for (std::size_t i = reported; i < endings.size(); ++i) report(endings[i], diagnostics);
  if (endings.has_write_failure()) return entry_of(Ending::write_error).exit_status;
  return entry_of(endings.empty() ? Ending::ok : endings[0].ending).exit_status;
}

}  // namespace zabs
