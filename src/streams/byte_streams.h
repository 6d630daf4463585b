// Raw byte sources and sinks behind the text streams: an open file of the
// platform layer, or memory for tests, fuzzers and benchmarks. Errors come
// back as system error numbers (0 for none).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zabs {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes. Returns the count read (0 at the end), or -1
  // with the reason in `error`.
  virtual long read(char* into, std::size_t capacity, int& error) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes every byte. Returns 0, or the error number of the failure; bytes
  // before the failure may have been written.
  virtual int write(const char* bytes, std::size_t count) = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
  long read(char* into, std::size_t capacity, int& error) override;

 private:
  std::string_view rest_;
};

class StringSink final : public ByteSink {
 public:
  int write(const char* bytes, std::size_t count) override;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A stream that fails every read and write with one error number: a standard
// stream that the process received closed, or a fault injected by a test.
class FailingStream final : public ByteSource, public ByteSink {
 public:
  explicit FailingStream(int error) : error_(error) {}
  long read(char*, std::size_t, int& error) override {
    error = error_;
    return -1;
  }
  int write(const char*, std::size_t) override { return error_; }

 private:
  int error_;
};

}  // namespace zabs
