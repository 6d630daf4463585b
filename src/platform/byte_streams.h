// Raw byte sources and sinks behind the text streams: a file descriptor, or
// memory for tests, fuzzers and benchmarks. Errors come back as errno values.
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
  // Writes every byte. Returns 0, or the errno of the failure.
  virtual int write(const char* bytes, std::size_t count) = 0;
};

class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long read(char* into, std::size_t capacity, int& error) override;

 private:
  int fd_;
};

class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  int write(const char* bytes, std::size_t count) override;

 private:
  int fd_;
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

}  // namespace zabs
