// The structs of the C interface can grow: the library reads and writes a
// caller's struct no further than its size, refuses one smaller than the
// first version's, and leaves a newer caller's added fields alone. Structs
// sit in heap blocks of exactly their size, so that a read or write past
// the end is an error under AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "sized_struct.h"
#include "zabs/zabs.h"

namespace {

// A caller's struct in a heap block of `size` bytes, its first bytes those
// of `value` and its size member `size`.
template <class Struct>
class Exact {
 public:
  Exact(const Struct& value, std::size_t size) : block_(static_cast<char*>(std::malloc(size))) {
    if (block_ == nullptr) throw std::bad_alloc();
    std::memcpy(block_, &value, std::min(size, sizeof value));
    std::memcpy(block_, &size, sizeof size);
  }
  ~Exact() { std::free(block_); }
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;

  Struct* get() { return reinterpret_cast<Struct*>(block_); }
  // The block's bytes, to see that nothing was written.
  std::string bytes(std::size_t size) const { return std::string(block_, size); }

 private:
  char* block_;
};

int append_output(void* context, const char* bytes, size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return 0;
}

// One struct as a later version may have it, and as an older caller has it.
struct Later {
  std::size_t size;
  int kept;
  double value;
  int added;  // a field of the later version
};
struct Earlier {
  std::size_t size;
  int kept;
  double value;
};

TEST(LibraryStructs, AnOlderCallersStructIsReadAndWrittenWithinItsSize) {
  using zabs::library::give_out;
  using zabs::library::take_in;
  Exact<Earlier> earlier(Earlier{0, 7, 2.5}, sizeof(Earlier));
  Later taken{sizeof(Later), 0, 0.0, 42};  // the later version's _INIT values
  ASSERT_TRUE(take_in(earlier.get(), taken, sizeof(Earlier)));
  EXPECT_EQ(taken.size, sizeof(Later));
  EXPECT_EQ(taken.kept, 7);
  EXPECT_EQ(taken.value, 2.5);
  EXPECT_EQ(taken.added, 42);  // beyond the caller's struct: the default

  ASSERT_TRUE(give_out(Later{sizeof(Later), 8, 3.5, 43}, earlier.get(), sizeof(Earlier)));
  EXPECT_EQ(earlier.get()->size, sizeof(Earlier));
  EXPECT_EQ(earlier.get()->kept, 8);
  EXPECT_EQ(earlier.get()->value, 3.5);

  // Below the first version's size: neither read nor written.
  earlier.get()->size = offsetof(Earlier, value);
  const std::string before = earlier.bytes(sizeof(Earlier));
  EXPECT_FALSE(take_in(earlier.get(), taken, sizeof(Earlier)));
  EXPECT_EQ(taken.kept, 7);
  EXPECT_FALSE(give_out(Later{sizeof(Later), 9, 4.5, 44}, earlier.get(), sizeof(Earlier)));
  EXPECT_EQ(earlier.bytes(sizeof(Earlier)), before);
}

// Each entry point with each of its structs one field short: refused before
// anything is converted or written, a short failure left as it was.
TEST(LibraryStructs, AStructSmallerThanTheFirstVersionsIsRefusedUntouched) {
  const std::string input = "1 3 4 a\n2 1e300 1e300\n";
  std::string output;
  zabs_settings settings_value = ZABS_SETTINGS_INIT;
  zabs_handler handler_value = ZABS_HANDLER_INIT;
  handler_value.write = &append_output;
  handler_value.context = &output;
  const std::size_t short_settings = offsetof(zabs_settings, cancel_context);
  const std::size_t short_handler = offsetof(zabs_handler, flush_lines);
  const std::size_t short_failure = offsetof(zabs_failure, name);
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    Exact<zabs_settings> settings(settings_value, which == 0 ? short_settings : sizeof(zabs_settings));
    Exact<zabs_handler> handler(handler_value, which == 1 ? short_handler : sizeof(zabs_handler));
    Exact<zabs_failure> failure(zabs_failure ZABS_FAILURE_INIT, which == 2 ? short_failure : sizeof(zabs_failure));
    const std::string failure_before = failure.bytes(which == 2 ? short_failure : sizeof(zabs_failure));
    EXPECT_EQ(zabs_convert(input.data(), input.size(), settings.get(), handler.get(), failure.get()),
              ZABS_INVALID_ARGUMENT);
    char* buffer = nullptr;
    size_t size = 0;
    if (which != 1) {
      EXPECT_EQ(zabs_convert_to_buffer(input.data(), input.size(), settings.get(), &buffer, &size, failure.get()),
                ZABS_INVALID_ARGUMENT);
      zabs_free(buffer);
      EXPECT_EQ(zabs_convert_file("in", "out", settings.get(), failure.get()), ZABS_INVALID_ARGUMENT);
    }
    EXPECT_EQ(zabs_convert_file_to("in", settings.get(), handler.get(), failure.get()), ZABS_INVALID_ARGUMENT);
    EXPECT_EQ(zabs_convert_reader([](void*, char*, size_t, int*) -> ptrdiff_t { return 0; }, nullptr,
                                  settings.get(), handler.get(), failure.get()),
              ZABS_INVALID_ARGUMENT);
    if (which != 2) {
      EXPECT_EQ(zabs_stream_new(settings.get(), handler.get()), nullptr);
    } else {
      zabs_stream* stream = zabs_stream_new(settings.get(), handler.get());
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(zabs_stream_feed(stream, input.data(), input.size(), failure.get()), ZABS_INVALID_ARGUMENT);
      EXPECT_EQ(zabs_stream_finish(stream, failure.get()), ZABS_INVALID_ARGUMENT);
      zabs_stream_free(stream);
      char text[64] = "unchanged";
      EXPECT_EQ(zabs_failure_message(failure.get(), text, sizeof text), 0u);
      EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(output, "");
    if (which == 2) EXPECT_EQ(failure.bytes(short_failure), failure_before);
    else EXPECT_EQ(failure.get()->status, ZABS_INVALID_ARGUMENT);
  }
  Exact<zabs_scan> scan(zabs_scan ZABS_SCAN_INIT, offsetof(zabs_scan, next));
  const std::string scan_before = scan.bytes(offsetof(zabs_scan, next));
  EXPECT_EQ(zabs_scan_number("12", 2, 0, scan.get(), nullptr), ZABS_INVALID_ARGUMENT);
  EXPECT_EQ(scan.bytes(offsetof(zabs_scan, next)), scan_before);
}

// A caller built against a later header: its structs are larger, and the
// fields that this library does not know are neither read nor written.
TEST(LibraryStructs, ANewerCallersLargerStructsWork) {
  struct NewerSettings {
    zabs_settings known;
    double added;
  };
  struct NewerHandler {
    zabs_handler known;
    void* added;
  };
  struct NewerFailure {
    zabs_failure known;
    std::uint64_t added;
  };
  struct NewerScan {
    zabs_scan known;
    int added;
  };
  std::string output;
  NewerSettings settings{ZABS_SETTINGS_INIT, 1e300};
  settings.known.size = sizeof settings;
  NewerHandler handler{ZABS_HANDLER_INIT, &output};
  handler.known.size = sizeof handler;
  handler.known.write = &append_output;
  handler.known.context = &output;
  const std::string input = "1 3 4 a\n2 1e300 1e300\n";
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream);
    output.clear();
    Exact<NewerFailure> failure(NewerFailure{ZABS_FAILURE_INIT, 77}, sizeof(NewerFailure));
    if (stream) {
      zabs_stream* fed = zabs_stream_new(&settings.known, &handler.known);
      ASSERT_NE(fed, nullptr);
      EXPECT_EQ(zabs_stream_feed(fed, input.data(), input.size(), &failure.get()->known), ZABS_FLOATING_POINT_STOP);
      zabs_stream_free(fed);
    } else {
      EXPECT_EQ(zabs_convert(input.data(), input.size(), &settings.known, &handler.known, &failure.get()->known),
                ZABS_FLOATING_POINT_STOP);
    }
    EXPECT_EQ(output, "              1               5 a\n");
    EXPECT_EQ(failure.get()->known.size, sizeof(NewerFailure));
    EXPECT_EQ(failure.get()->known.status, ZABS_FLOATING_POINT_STOP);
    EXPECT_EQ(failure.get()->known.fault, ZABS_FAULT_OVERFLOW);
    EXPECT_EQ(failure.get()->known.line, 2u);
    EXPECT_EQ(failure.get()->added, 77u);
  }
  NewerScan scan{ZABS_SCAN_INIT, 5};
  scan.known.size = sizeof scan;
  ASSERT_EQ(zabs_scan_number(" 12 x", 5, 0, &scan.known, nullptr), ZABS_OK);
  EXPECT_EQ(scan.known.size, sizeof scan);
  EXPECT_EQ(scan.known.value, 12.0);
  EXPECT_EQ(scan.known.next, 3u);
  EXPECT_EQ(scan.added, 5);
}

TEST(LibraryStructs, TheVersionNumberIsTheVersionStringsParts) {
  int major = -1, minor = -1, patch = 0;
  ASSERT_GE(std::sscanf(zabs_version(), "%d.%d.%d", &major, &minor, &patch), 2);
  EXPECT_EQ(zabs_version_number(), major * 10000 + minor * 100 + patch);
  EXPECT_EQ(zabs_version_number(), ZABS_VERSION_NUMBER);
}

}  // namespace
