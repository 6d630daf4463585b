/*
 * Admits input names by file kind, and tests output names against the input and standard output
 * before removing or opening anything.
 */
#include "file_rules.h"

namespace zabs {

using port::FileIdentity;
using port::FileKind;

bool open_input_file(const char* name, port::File& file, FileIdentity& identity, bool at_once) {
  return port::open_for_reading(name, file, identity, at_once) == 0 && identity.kind != FileKind::directory;
}

OutputOpening open_output_file(const char* name, const FileIdentity& input, const FileIdentity& standard_output,
                               port::File& file) {
  const FileIdentity entry = port::inspect(name, false);
  const FileIdentity target = port::inspect(name, true);
  // Must stay ahead of the removal below, which would otherwise delete the input when both names
  // mean one file.
  if (port::same_file(target, input) && input.kind != FileKind::character_device) {
    return OutputOpening::output_is_input;
  }
  if (target.kind == FileKind::directory) return OutputOpening::unopenable;
  if (entry.kind != FileKind::regular && port::same_file(target, standard_output)) {
    return OutputOpening::standard_output;
  }
  if (entry.kind == FileKind::regular) port::remove_file(name);  // a failure shows when it is created
  // A link whose target is missing has that target created, while an existing device is opened
  // with create false.
  const bool create = entry.kind == FileKind::regular || target.kind == FileKind::regular ||
                      target.kind == FileKind::missing;
  if (port::open_for_writing(name, create, file) != 0) return OutputOpening::unopenable;
  return OutputOpening::opened;
}

}  // namespace zabs
