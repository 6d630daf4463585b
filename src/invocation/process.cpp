// The run of this process on its own standard streams.
#include <cerrno>

#include "invocation.h"

namespace zabs {

int run_process(int argc, char** argv) {
  port::StandardStreams standard = port::prepare_process();
  // A stream the process received closed fails as a closed descriptor does.
  FailingStream closed(EBADF);
  auto source = [&](port::StandardStream& s) -> ByteSource& {
    return s.file.is_open() ? static_cast<ByteSource&>(s.file) : closed;
  };
  auto sink = [&](port::StandardStream& s) -> ByteSink& {
    return s.file.is_open() ? static_cast<ByteSink&>(s.file) : closed;
  };
  const RunStreams streams{source(standard.input), standard.input.identity,   sink(standard.output),
                           standard.output.identity, standard.output.terminal, sink(standard.error)};
  return run_program(argc, argv, streams);
}

}  // namespace zabs
