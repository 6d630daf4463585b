// The WebAssembly module of the page: one whole run of the program, from
// its arguments, on streams that JavaScript provides. The script supplies
// the input through Module.zabsRead and receives standard output and
// standard error through Module.zabsWrite, piece by piece, so that a file
// of any size passes through in bounded memory.
#include <emscripten.h>

#include <cstddef>

#include "invocation.h"
#include "byte_streams.h"

// Reads up to `capacity` bytes of the input into `into`: the count, 0 at
// its end.
EM_JS(long, zabs_js_read, (char* into, std::size_t capacity), { return Module.zabsRead(into, capacity); });
// Takes `count` bytes written to stream 1 (standard output) or 2 (standard error).
EM_JS(void, zabs_js_write, (int stream, const char* bytes, std::size_t count),
      { Module.zabsWrite(stream, bytes, count); });

namespace {

class ScriptSource final : public zabs::ByteSource {
 public:
  long read(char* into, std::size_t capacity, int&) override { return zabs_js_read(into, capacity); }
};

class ScriptSink final : public zabs::ByteSink {
 public:
  explicit ScriptSink(int stream) : stream_(stream) {}
  int write(const char* bytes, std::size_t count) override {
    zabs_js_write(stream_, bytes, count);
    return 0;
  }

 private:
  int stream_;
};

}  // namespace

// Runs the program with argv[0..argc-1], as `zabs ARGS < input`; returns
// its exit status. The arguments should name no file: the page has none.
extern "C" EMSCRIPTEN_KEEPALIVE int zabs_web_run(int argc, char** argv) {
  ScriptSource input;
  ScriptSink output(1);
  ScriptSink error(2);
  const zabs::RunStreams streams{input, {}, output, {}, false, error};
  return zabs::run_program(argc, argv, streams);
}
