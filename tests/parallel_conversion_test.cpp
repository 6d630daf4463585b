// The conversion by threads against the line-by-line conversion: on random
// inputs cut into many small chunks, both give the same bytes and the same
// ending, with and without generated abscissas, carried-over values across
// chunk boundaries, floating-point stops, read and write errors, Ctrl-Z,
// NUL, carriage returns and lines longer than a chunk.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chunk_conversion.h"
#include "chunk_reader.h"
#include "conversion.h"
#include "parallel_conversion.h"
#include "support/differential.h"

namespace zabs {
namespace {

using zabs_test::convert;
using zabs_test::describe;
using zabs_test::LimitedSink;
using zabs_test::Faults;
using zabs_test::Outcome;
using zabs_test::PiecewiseSource;
using zabs_test::same_ending;
using zabs_test::small_plan;

const ParallelPlan kLineByLine = default_plan(1);

// Lines of every kind that matter at chunk boundaries: full and partial
// data lines (values carried over), comments, blanks, CRs, NULs, a rare
// Ctrl-Z, long lines, and numbers that stop the run.
std::string random_input(std::mt19937& random, bool allow_stops) {
  auto pick = [&](std::initializer_list<const char*> choices) {
    return std::string(*(choices.begin() + random() % choices.size()));
  };
  std::string input;
  const int lines = static_cast<int>(random() % 60);
  for (int i = 0; i < lines; ++i) {
    const unsigned kind = random() % 100;
    if (kind < 40) {
      input += std::to_string(random() % 1000) + " " + std::to_string(random() % 100) + "." +
               std::to_string(random() % 100) + " -" + std::to_string(random() % 50) + pick({"", " peak", " a b  c", " ; note"});
    } else if (kind < 55) {
      input += pick({"7", "8 3", "x 3 4", " ;x", "+INF 1 +NAN", "1e-400 2", "\xff", "5\t0\t2\tmark"});
    } else if (kind < 65) {
      input += pick({"; comment", ";", "; a longer comment line for the chunks"});
    } else if (kind < 73) {
      input += pick({"", " \t", "\r", " \v\f"});
    } else if (kind < 80) {
      input += std::to_string(i) + pick({" 3\r 4", "\r", " 1 2\0 hidden 9 9"}).c_str();
      if (random() % 2) input += std::string("\0 tail", 6);
    } else if (kind < 86) {
      input += "1 3 4 " + std::string(random() % 300, "wxyz"[random() % 4]);
    } else if (kind < 90) {
      input += ";" + std::string(random() % 200, 'c');
    } else if (kind < 93 && allow_stops) {
      input += pick({"1 1e200 0", "2 -NAN 0", "3 2e4932 1", "4 1e300"});
    } else if (kind < 95) {
      input += pick({"\x1a", "1 2 3\x1a" "4 5 6"});
    } else {
      input += std::to_string(random() % 10) + " " + std::to_string(random() % 10);
    }
    input += random() % 10 == 0 ? "\r\n" : "\n";
  }
  if (random() % 3 == 0 && !input.empty()) input.pop_back();  // no final newline
  return input;
}

// The main property, over many random inputs, settings, chunk sizes and
// faults: the same bytes and the same ending as line by line.
TEST(ParallelConversion, AgreesWithTheLineByLineConversion) {
  std::mt19937 random(13);
  const RunSettings settings[] = {{}, {true, 0.5, 10}, {true, 0.1, 0}, {true, 1e308, 0}, {true, -3, 1e308}};
  for (int trial = 0; trial < 3000; ++trial) {
    const std::string input = random_input(random, trial % 4 != 0);
    const RunSettings& setting = settings[random() % std::size(settings)];
    Faults faults;
    faults.read_piece = 1 + random() % 64;
    if (random() % 6 == 0) faults.fail_read_at = random() % (input.size() + 1);
    if (random() % 6 == 0) faults.fail_write_at = random() % (input.size() * 2 + 40);
    const std::size_t chunk = 1 + random() % 80;
    const std::size_t output = random() % 4 == 0 ? 1 + random() % 100 : 4096;
    ParallelPlan plan = small_plan(2 + random() % 3, chunk, output);
    // A long line that cannot grow its chunk: the calling thread goes on alone.
    if (random() % 5 == 0) plan.largest_chunk = chunk + random() % (2 * chunk);
    if (random() % 8 == 0) {
      // Reads too small or an input too short: line by line after reading ahead.
      plan.read_ahead_bytes = 1 + random() % 200;
      plan.large_read = 1 + random() % 64;
    }

    const Outcome expected = convert(input, setting, kLineByLine, faults);
    const Outcome got = convert(input, setting, plan, faults);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", chunk " + std::to_string(chunk) + ", output " +
                 std::to_string(output));
    ASSERT_EQ(got.text, expected.text) << "input [" << input << "]";
    ASSERT_TRUE(same_ending(got, expected)) << describe(got) << " against " << describe(expected);
  }
}

// A chunk whose lines never supply a value (a column missing from the
// whole file, or blank for a long stretch) is converted to its end by its
// thread, with the carried-in values guessed; the commit keeps its records
// when the guess was right and converts again only the lines before each
// value guessed wrong is supplied, giving the line-by-line output either way.
TEST(ChunkConversion, LinesThatNeverSupplyAValueAreConvertedByTheChunksThread) {
  struct Case {
    const char* name;
    std::string line;  // repeated; the first copy has "7 1 2" before it in `lead`
    RunSettings settings;
  } cases[] = {
      {"two columns", "1.5 3\n", {}},
      {"one column", "2\n", {}},
      {"-a with one part", "3\n", {true, 0.5, 1}},
      {"blank stretch", "\n \n; c\n", {}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += c.line;
    text += "5 3 4\n" + c.line;  // the values supplied late
    text.append(64, '\0');        // the padding that a prepared chunk has
    const std::string_view chunk(text.data(), text.size() - 64);
    // The chunk's first abscissa, after one line before it.
    RunSettings settings = c.settings;
    if (settings.auto_abscissa) settings.start += settings.step;
    const RecordValues guesses[] = {{}, {7, 1, 2}, {-0.0, 0, 0}};
    for (const RecordValues& truth : guesses) {
      // Line by line, with `truth` carried in by a line before the chunk.
      const std::string lead = (c.settings.auto_abscissa ? "" : std::to_string(truth.abscissa) + " ") +
                               std::to_string(truth.real) + " " + std::to_string(truth.imag) + "\n";
      const std::string lead_output = convert_text(lead, c.settings).output;
      const std::string expected = convert_text(lead + std::string(chunk), c.settings).output.substr(lead_output.size());
      for (const RecordValues& guess : guesses) {
        SCOPED_TRACE(std::string(c.name) + ", truth " + lead + "guess " + std::to_string(guess.abscissa) + " " +
                     std::to_string(guess.real));
        ChunkResult result;
        ASSERT_TRUE(result.allocate(1 << 20));
        convert_chunk(chunk, settings, guess, result);
        EXPECT_EQ(result.converted_end, chunk.size());  // nothing left to the commit
        StringSink sink;
        {
          TextOutput output(sink);
          RunSettings committed = settings;
          RecordValues values = truth;
          ASSERT_TRUE(commit_chunk(result, chunk, output, committed, values).is_ok());
          ASSERT_TRUE(output.flush().is_ok());
        }
        EXPECT_TRUE(sink.text() == expected);
      }
    }
  }
}

// A read failure that ends the data and then a failure to write the last
// records are both reported, in that order, as line by line (the last
// records are still buffered when the read fails), whatever the chunks.
TEST(ParallelConversion, AReadFailureThenAWriteFailureAreBothReported) {
  std::string input;
  for (int i = 0; i < 40000; ++i) input += std::to_string(i) + " 3 4 peak\n";
  const std::size_t fail_read_at = input.size() - 500;
  // Chunks whose records are smaller than the output's buffer, and larger.
  for (std::size_t chunk : {std::size_t{64}, std::size_t{4096}, std::size_t{300000}}) {
    for (const ParallelPlan& plan : {kLineByLine, small_plan(4, chunk, 4 * chunk)}) {
      Faults faults;
      faults.fail_read_at = fail_read_at;
      const std::size_t total = convert(input, {}, kLineByLine, faults).text.size();
      PiecewiseSource source(input, 1 << 20, fail_read_at);
      LimitedSink sink(total - 1);
      TextOutput output(sink);
      RunSettings settings;
      const Status status = convert_input(source, output, settings, plan);
      const Status flushed = output.flush();
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", threads " + std::to_string(plan.threads));
      EXPECT_EQ(status.code(), Status::Code::read_error);
      EXPECT_EQ(flushed.code(), Status::Code::write_error);
      EXPECT_EQ(sink.text.size(), total - 1);
    }
  }
}

// While the end of a line longer than a chunk is sought, the bytes after
// its first NUL are not kept, so that a long run of NULs (/dev/zero) does
// not grow the chunk; a Ctrl-Z among them still ends the data, and only a
// line without NUL grows its chunk.
TEST(ChunkReader, ALongLineGrowsItsChunkOnlyUpToItsFirstNul) {
  using namespace std::string_literals;
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
    bool grows;
  } cases[] = {
      {"a\0"s + std::string(1 << 20, '\0') + "b\nnext\n", {"a", "next"}, false},
      {"a\0"s + std::string(1 << 20, 'x') + "\x1a" + std::string(1000, 'y') + "\n", {"a"}, false},
      {std::string(5000, 'x') + "\nnext\n", {std::string(5000, 'x'), "next"}, true},
  };
  for (const Case& c : cases) {
    PiecewiseSource source(c.bytes, 100);
    ChunkReader reader(source, 64);
    InputChunk chunk;
    ASSERT_TRUE(reader.ready() && chunk.allocate(64));
    reader.fill(chunk, 64);
    const std::size_t size = prepare_chunk(chunk.data(), chunk.size());
    ChunkLines lines(std::string_view(chunk.data(), size));
    Lines got;
    for (std::string_view line; lines.next(line);) got.emplace_back(line);
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(chunk.capacity() >= 5000, c.grows) << chunk.capacity();
  }
}

// Input that comes a line at a time is converted as it comes: with output
// for a terminal, each record has been written before the next line is
// read, however many threads the conversion may use.
TEST(ParallelConversion, InputThatComesALineAtATimeIsConvertedAsItComes) {
  class LineSource final : public ByteSource {
   public:
    explicit LineSource(const StringSink& sink) : sink_(sink) {}
    long read(char* into, std::size_t, int&) override {
      if (lines_ == 3000) return 0;
      // Every line read so far has its record in the output.
      if (sink_.text().size() != lines_ * 33) late_ = true;
      std::string line = std::to_string(lines_++ % 10) + " 3 4\n";
      line.copy(into, line.size());
      return static_cast<long>(line.size());
    }
    bool late_ = false;

   private:
    const StringSink& sink_;
    std::size_t lines_ = 0;
  };
  StringSink sink;
  LineSource source(sink);
  TextOutput output(sink, true);
  RunSettings settings;
  ASSERT_TRUE(convert_input(source, output, settings, default_plan(4)).is_ok());
  EXPECT_FALSE(source.late_);
  EXPECT_EQ(sink.text().size(), 3000u * 33);
}

}  // namespace
}  // namespace zabs
