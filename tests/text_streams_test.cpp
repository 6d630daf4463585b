#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "line_feeds.h"

#include "array.h"
#include "text_input.h"
#include "text_output.h"

namespace zabs {
namespace {

std::vector<std::string> lines_of(std::string_view bytes, std::size_t block_size = 8) {
  MemorySource source(bytes);
  TextInput input(source, block_size);
  std::vector<std::string> lines;
  std::string_view line;
  while (input.next_line(line)) lines.emplace_back(line);
  return lines;
}

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// An element that counts its lives, to see an Array construct and destroy
// each of its elements exactly once.
struct Counted {
  static inline int alive = 0;
  Counted() noexcept { ++alive; }
  ~Counted() { --alive; }
};

TEST(Array, ConstructsAndDestroysEveryElementAndRefusesSizesBeyondTheAddressSpace) {
  {
    Array<Counted> elements = allocate_array<Counted>(5);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(Counted::alive, 5);
    Array<Counted> moved = std::move(elements);
    EXPECT_EQ(Counted::alive, 5);
  }
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_NE(allocate_array<char>(0), nullptr);
  // The byte count overflows: refused before malloc sees a wrapped size.
  EXPECT_EQ(allocate_array<std::uint64_t>(std::numeric_limits<std::size_t>::max() / 4), nullptr);
}

TEST(TextInput, SplitsLinesAndKeepsALastLineWithoutNewline) {
  EXPECT_EQ(lines_of("a\n\nbc\nlast"), (Lines{"a", "", "bc", "last"}));
  EXPECT_EQ(lines_of("a\n"), (Lines{"a"}));
  EXPECT_EQ(lines_of(""), Lines{});
}

TEST(TextInput, DropsEveryCarriageReturn) {
  EXPECT_EQ(lines_of("1 2 3\r\n\r\r\n4\r5\r"), (Lines{"1 2 3", "", "45"}));
}

TEST(TextInput, CtrlZEndsTheData) {
  EXPECT_EQ(lines_of("a\nb\x1a" "c\nd\n"), (Lines{"a", "b"}));
  EXPECT_EQ(lines_of("\x1a" "a\n"), Lines{});
}

TEST(TextInput, NulEndsTheLineText) {
  EXPECT_EQ(lines_of(std::string("ab\0cd\nef\n", 9)), (Lines{"ab", "ef"}));
  EXPECT_EQ(lines_of(std::string("\0x", 2)), (Lines{""}));
  EXPECT_EQ(lines_of("a\0b\nc\nlonger line\0\0\nd\ne\0"s, 4),
            (Lines{"a", "c", "longer line", "d", "e"}));
}

TEST(TextInput, LinesLongerThanTheBlockStayWhole) {
  std::string long_line(10000, 'x');
  std::string bytes = "a\n" + long_line + "\r\nb";
  EXPECT_EQ(lines_of(bytes, 16), (Lines{"a", long_line, "b"}));
}

// Readers of a line load whole words at its end and stop at the byte after
// it, which must never be left over from earlier data.
TEST(TextInput, EveryLineIsFollowedByALineFeedOrNul) {
  const std::string inputs[] = {"12 34\n5 6\n78", "1\r\n2\r\n333\r", "99999\n1\x1a" "999\n", "1\0" "99\n2 99"s,
                                "9999999999\n1", "1\n\n9999\n\n2"};
  for (const std::string& bytes : inputs) {
    for (std::size_t block_size = 2; block_size <= 12; ++block_size) {
      MemorySource source(bytes);
      TextInput input(source, block_size);
      std::string_view line;
      while (input.next_line(line)) {
        const char after = line.data()[line.size()];
        EXPECT_TRUE(after == '\n' || after == '\0') << '"' << line << "\" with blocks of " << block_size;
      }
    }
  }
}

TEST(TextInput, BytesAfterANulDoNotGrowTheBuffer) {
  std::string bytes = "a\0"s + std::string(1 << 20, 'x') + "\nb\n";
  MemorySource source(bytes);
  TextInput input(source, 256);
  std::string_view line;
  ASSERT_TRUE(input.next_line(line));
  EXPECT_TRUE(line == "a") << line.size() << " bytes";
  ASSERT_TRUE(input.next_line(line));
  EXPECT_TRUE(line == "b") << line.size() << " bytes";
  EXPECT_LT(input.buffer_capacity(), 4096u);
}

// Delivers its bytes in pieces, then fails.
class FailingSource final : public ByteSource {
 public:
  explicit FailingSource(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  long read(char* into, std::size_t, int& error) override {
    if (next_ == pieces_.size()) {
      error = EIO;
      return -1;
    }
    const std::string& piece = pieces_[next_++];
    piece.copy(into, piece.size());
    return static_cast<long>(piece.size());
  }

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
};

TEST(TextInput, AFailedReadEndsTheDataAndDropsTheUnfinishedLine) {
  FailingSource source({"one\ntw", "o\nthr"});
  TextInput input(source, 64);
  std::string_view line;
  Lines lines;
  while (input.next_line(line)) lines.emplace_back(line);
  EXPECT_EQ(lines, (Lines{"one", "two"}));
  EXPECT_EQ(input.status().code(), Status::Code::read_error);
  EXPECT_EQ(input.status().detail(), EIO);
}

class CountingSink final : public ByteSink {
 public:
  int write(const char* bytes, std::size_t count) override {
    writes.emplace_back(bytes, count);
    return fail_with;
  }
  std::vector<std::string> writes;
  int fail_with = 0;
};

// The masks of 64 bytes against memchr: line feeds from none to every byte,
// searches that go on from each line's end, skip ahead or stop short of
// the text's end, across window boundaries.
TEST(LineFeedSearch, AgreesWithMemchr) {
  std::mt19937_64 random(7);
  for (int density : {0, 1, 3, 20, 60, 100}) {
    for (int round = 0; round < 200; ++round) {
      std::string text(random() % 400, 'x');
      for (char& c : text) c = static_cast<int>(random() % 100) < density ? '\n' : 'x';
      const char* const begin = text.data();
      const char* const end = begin + text.size();
      LineFeedSearch search;
      const char* from = begin;
      while (from < end) {
        const char* stop = random() % 4 == 0 ? from + random() % (end - from + 1) : end;
        const void* line_feed = std::memchr(from, '\n', static_cast<std::size_t>(stop - from));
        const char* expected = line_feed != nullptr ? static_cast<const char*>(line_feed) : stop;
        ASSERT_EQ(search.find(from, stop), expected) << density << " " << (from - begin) << " " << (stop - begin);
        from = random() % 8 == 0 ? from + random() % 100 : expected + 1;
      }
    }
  }
}

// Many lines through blocks of several sizes, the data moved and read
// again at every block: the same lines as a plain split.
TEST(TextInput, ManyLinesAcrossBlocks) {
  std::mt19937_64 random(11);
  std::string bytes;
  Lines expected;
  while (bytes.size() < 300000) {
    std::string line(random() % (random() % 10 == 0 ? 300 : 60), 'y');
    bytes += line + "\n";
    expected.push_back(line);
  }
  for (std::size_t block_size : {64, 1000, 4096, 65536}) {
    EXPECT_EQ(lines_of(bytes, block_size), expected) << block_size;
  }
}

TEST(TextOutput, BuffersUntilFullOrFlushed) {
  CountingSink sink;
  TextOutput out(sink, false, 8);
  for (std::string_view piece : {"abc"}) ASSERT_TRUE(out.write(piece).is_ok());
  ASSERT_TRUE(out.end_line().is_ok());
  EXPECT_TRUE(sink.writes.empty());  // "defgh" does not fit: "abc\n" leaves first
  for (std::string_view piece : {"defgh", "0123456789", "z"}) {
    ASSERT_TRUE(out.write(piece).is_ok());  // the long piece is larger than the buffer: passed on whole
  }
  ASSERT_TRUE(out.flush().is_ok());
  EXPECT_EQ(sink.writes, (Lines{"abc\n", "defgh", "0123456789", "z"}));
}

TEST(TextOutput, ImmediateModePassesOnEachFinishedLine) {
  CountingSink sink;
  TextOutput out(sink, true, 64);
  ASSERT_TRUE(out.write("a").is_ok());
  EXPECT_TRUE(sink.writes.empty());
  ASSERT_TRUE(out.end_line().is_ok());
  ASSERT_TRUE(out.write("b").is_ok());
  ASSERT_TRUE(out.end_line().is_ok());
  EXPECT_EQ(sink.writes, (Lines{"a\n", "b\n"}));
}

// The failing write reports its reason, and the bytes it held are gone:
// nothing buffered before a failure is written after it.
TEST(TextOutput, AFailedWriteReturnsItsReasonAndDropsWhatItHeld) {
  CountingSink sink;
  sink.fail_with = ENOSPC;
  TextOutput out(sink, false, 8);
  ASSERT_TRUE(out.write("abc").is_ok());
  Status status = out.flush();
  EXPECT_EQ(status.code(), Status::Code::write_error);
  EXPECT_EQ(status.detail(), ENOSPC);
  sink.fail_with = 0;
  ASSERT_TRUE(out.write("d").is_ok());
  ASSERT_TRUE(out.flush().is_ok());
  EXPECT_EQ(sink.writes, (Lines{"abc", "d"}));
}

// Without a buffer, text still reaches the sink; only room for records fails.
TEST(TextOutput, WithoutABufferWritesGoStraightToTheSink) {
  CountingSink sink;
  TextOutput out(sink, false, 0);
  ASSERT_TRUE(out.write("usage").is_ok());
  char* room = nullptr;
  EXPECT_EQ(out.reserve(40, room).code(), Status::Code::out_of_memory);
  EXPECT_EQ(sink.writes, Lines{"usage"});
}

}  // namespace
}  // namespace zabs
