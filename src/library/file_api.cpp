// The file functions of the C interface: an input file converted into an
// output file or to a handler, with the program's file rules.
#include <cerrno>

#include "convert_source.h"
#include "file_rules.h"
#include "line_converter.h"
#include "outcome.h"
#include "system.h"
#include "zabs/zabs.h"

using zabs::library::guarded;
using zabs::library::Outcome;
using zabs::library::outcome_of;
using zabs::library::report;

namespace {

// Converts the open input `file` (of the file `name`) to `handler`; the
// line of a floating-point stop is found by reading a regular file again.
// Waits for the input of a file that may block: anything but a regular file
// (whose reads never wait).
class FileWait final : public zabs::library::InputWait {
 public:
  explicit FileWait(const zabs::port::File& file) : file_(file) {}
  bool wait(int milliseconds) override { return file_.wait_for_input(milliseconds); }

 private:
  const zabs::port::File& file_;
};

Outcome convert_open_file(zabs::port::File& file, const zabs::port::FileIdentity& identity, const char* name,
                          const zabs_settings& settings, const zabs_handler& handler) {
  FileWait wait(file);
  const bool may_block = identity.kind != zabs::port::FileKind::regular;
  Outcome outcome = zabs::library::convert_source(file, settings, handler, may_block ? &wait : nullptr);
  if (outcome.status == ZABS_FLOATING_POINT_STOP && outcome.line == 0 &&
      identity.kind == zabs::port::FileKind::regular) {
    zabs::port::File again;
    zabs::port::FileIdentity again_identity;
    if (zabs::open_input_file(name, again, again_identity) && zabs::port::same_file(identity, again_identity)) {
      outcome.line = zabs::library::locate_stop(again, settings);
    }
  }
  return outcome;
}

int write_to_file(void* context, const char* bytes, size_t size) {
  return zabs::port::write_without_signals(*static_cast<zabs::port::File*>(context), bytes, size);
}

}  // namespace

extern "C" {

zabs_status zabs_convert_file(const char* input_name, const char* output_name, const zabs_settings* settings,
                              zabs_failure* failure) {
  return guarded(failure, [&] {
    if (input_name == nullptr || output_name == nullptr || settings == nullptr) {
      return report(outcome_of(ZABS_INVALID_ARGUMENT), failure);
    }
    zabs::port::File input;
    zabs::port::FileIdentity identity;
    if (!zabs::open_input_file(input_name, input, identity, settings->cancel != nullptr)) {
      return report(outcome_of(ZABS_INPUT_NOT_FOUND, input_name), failure);
    }
    // The library has no standard output of its own to protect.
    zabs::port::File output;
    switch (zabs::open_output_file(output_name, identity, zabs::port::FileIdentity{}, output)) {
      case zabs::OutputOpening::opened: break;
      case zabs::OutputOpening::output_is_input:
        return report(outcome_of(ZABS_OUTPUT_IS_INPUT, output_name), failure);
      case zabs::OutputOpening::standard_output:
      case zabs::OutputOpening::unopenable: return report(outcome_of(ZABS_OUTPUT_NOT_OPENED), failure);
    }
    const zabs_handler handler{&write_to_file, nullptr, &output, 0};
    Outcome outcome = convert_open_file(input, identity, input_name, *settings, handler);
    if (outcome.status != ZABS_WRITE_ERROR) {
      // A failed close counts only when no write failed before it.
      const int closed = output.close();
      if (closed != 0 && outcome.later_write_error == 0) {
        if (outcome.is_ok()) {
          outcome = outcome_of(zabs::Status::write_error(closed));
        } else {
          outcome.later_write_error = closed;
        }
      }
    }
    return report(outcome, failure);
  });
}

zabs_status zabs_convert_file_to(const char* input_name, const zabs_settings* settings, const zabs_handler* handler,
                                 zabs_failure* failure) {
  return guarded(failure, [&] {
    if (input_name == nullptr || settings == nullptr || handler == nullptr) {
      return report(outcome_of(ZABS_INVALID_ARGUMENT), failure);
    }
    zabs::port::File input;
    zabs::port::FileIdentity identity;
    if (!zabs::open_input_file(input_name, input, identity, settings->cancel != nullptr)) {
      return report(outcome_of(ZABS_INPUT_NOT_FOUND, input_name), failure);
    }
    return report(convert_open_file(input, identity, input_name, *settings, *handler), failure);
  });
}

}  // extern "C"
