// The C interface (include/zabs/zabs.h) against the conversion it wraps:
// whole buffers, streams fed in pieces of every size, readers and files
// give the bytes and endings of the line-by-line conversion; records,
// failures and their messages, the number functions, and calls from
// several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "conversion.h"
#include "convert_source.h"
#include "double_layout.h"
#include "zabs/zabs.h"

namespace {

using zabs::ConversionResult;
using zabs::RunSettings;

// Builds the C settings for one conversion from the settings that zabs::convert_text takes, so
// that the expected and the tested run share one source. The two null pointers at the end are the
// cancel hook and its context, so these runs have no hook.
zabs_settings settings_of(const RunSettings& run, unsigned threads = 1) {
  // The initializer goes by position: the size, the switch, then step before start, as in
  // RunSettings. Both are doubles, so swapping them would compile; RunSettings{true, 0.25, 1}
  // means a step of 0.25 from a start of 1.
  return zabs_settings{sizeof(zabs_settings), run.auto_abscissa ? 1 : 0, run.step, run.start, threads, nullptr, nullptr};
}

// What a conversion handed out, and how it ended.
struct Converted {
  std::string output;
  zabs_status status = ZABS_OK;
  // The initializer fills in the struct's size, which the library checks before it uses a caller's
  // struct. A zeroed failure would be refused as too small.
  zabs_failure failure = ZABS_FAILURE_INIT;
};

// `context` must point to a std::string. Returning 0 lets the conversion go on; any other value is
// a write error, as write_with_room shows with ENOSPC.
int append_output(void* context, const char* bytes, size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return 0;
}

// Converts in one call and copies the library's buffer into a string before freeing it. The output
// is taken whatever the status is, because a stopped conversion still hands out the lines before
// the stop, and expect_same compares those too.
Converted convert_buffer(const std::string& input, const zabs_settings& settings) {
  Converted result;
  char* output = nullptr;
  size_t size = 0;
  result.status = zabs_convert_to_buffer(input.data(), input.size(), &settings, &output, &size, &result.failure);
  if (output != nullptr) result.output.assign(output, size);
  zabs_free(output);
  return result;
}

// A stream fed in pieces of random sizes from 1 to `largest` bytes.
Converted convert_in_pieces(const std::string& input, const zabs_settings& settings, std::mt19937& random,
                            std::size_t largest) {
  Converted result;
  // The handler points into `result`, so the stream must be freed before `result` leaves this
  // function. The members go by position: size, write, record, context and flush_lines.
  const zabs_handler handler{sizeof(zabs_handler), &append_output, nullptr, &result.output, 0};
  zabs_stream* stream = zabs_stream_new(&settings, &handler);
  EXPECT_NE(stream, nullptr);
  std::size_t at = 0;
  result.status = ZABS_OK;
  while (at < input.size() && result.status == ZABS_OK) {
    // The minimum keeps the last piece inside the input: at offset 9 of 10 bytes the piece is 1
    // byte, whatever was drawn. Since cuts ignore the content, they fall inside numbers and
    // between a carriage return and its newline as well.
    const std::size_t piece = std::min<std::size_t>(1 + random() % largest, input.size() - at);
    result.status = zabs_stream_feed(stream, input.data() + at, piece, &result.failure);
    at += piece;
  }
  // Finishing is what tells the stream that a last line without a newline is complete. It is
  // skipped after a failed feed, so that the status and failure of the feed are the ones reported.
  if (result.status == ZABS_OK) result.status = zabs_stream_finish(stream, &result.failure);
  zabs_stream_free(stream);
  return result;
}

// Compares the bytes first and then the ending. The input is printed with its control characters
// escaped, since it may hold NULs, Ctrl-Z and carriage returns that would garble a message.
void expect_same(const Converted& got, const ConversionResult& expected, const std::string& input) {
  EXPECT_EQ(got.output, expected.output) << "input: " << testing::PrintToString(input);
  if (expected.stop) {
    EXPECT_EQ(got.status, ZABS_FLOATING_POINT_STOP);
    // The cast relies on the conversion's own stop values being numerically equal to the
    // ZABS_FAULT_ constants of the C interface. A change to either side shows up here.
    EXPECT_EQ(got.failure.fault, static_cast<int>(*expected.stop));
  } else {
    EXPECT_EQ(got.status, ZABS_OK) << "input: " << testing::PrintToString(input);
  }
}

// Lines of every kind: values carried over, comments, blanks, carriage
// returns, NULs, Ctrl-Z, long lines and numbers that stop the run.
std::string random_input(std::mt19937& random) {
  // The position of an entry matters: the one at index 14 holds a NUL and is picked out by that
  // index below. An entry added before it must move the index too.
  static const char* const kinds[] = {
      "1 3 4",       "2.5 6 8 peak", "7",          "8 3",       "x 3 4",         " ;x",       "+INF 1 +NAN",
      "5\t0\t2\tm",  "; comment",    ";",          "",          " \t",           "\r",        "3 4\r 5",
      "1 2\0 9 9",   "1e-400 2",     "\xff",       "1 1e200 0", "2 -NAN 0",      "3 2e4932 1", "1 2 3\x1a 4",
      "6 0 1 a  b "};
  std::string input;
  const int lines = static_cast<int>(random() % 40);
  for (int i = 0; i < lines; ++i) {
    // Of the 40 values, 0 to 21 pick a table entry, 22 to 29 three numbers with a negative last
    // one, 30 to 33 a long trailing text, and the rest two numbers.
    const unsigned kind = random() % 40;
    if (kind < std::size(kinds)) {
      const char* text = kinds[kind];
      // strlen would end entry 14 at its NUL, after 3 bytes. The fixed length 9 takes its 8
      // characters and the terminating NUL, so this line carries a NUL in the middle and one at
      // the end.
      input.append(text, kind == 14 ? 9 : std::strlen(text));
    } else if (kind < 30) {
      input += std::to_string(random() % 1000) + " " + std::to_string(random() % 100) + " -" +
               std::to_string(random() % 50);
    } else if (kind < 34) {
      // Up to 599 letters of trailing text. With pieces of at most 3 bytes, such a line is spread
      // over many feeds and has to be put together again by the stream.
      input += "1 3 4 " + std::string(random() % 600, "wxyz"[random() % 4]);
    } else {
      input += std::to_string(random() % 10) + " " + std::to_string(random() % 10);
    }
    input += random() % 8 == 0 ? "\r\n" : "\n";
  }
  // About a third of the inputs lose their last byte, so that they end in a line without a
  // newline. If that line ended in CR LF, a lone carriage return is left at the end.
  if (random() % 3 == 0 && !input.empty()) input.pop_back();
  return input;
}

// Half of the runs read the abscissa from the input. The others generate it with a step of 0, 0.5,
// 1, 1.5 or 2 and a whole start from 0 to 99, so a step of 0, which repeats the same value, is
// tried as well.
RunSettings random_settings(std::mt19937& random) {
  if (random() % 2) return RunSettings{};
  return RunSettings{true, 0.5 * static_cast<double>(random() % 5), static_cast<double>(random() % 100)};
}

TEST(LibraryConversion, BuffersAndStreamsInPiecesAgreeWithTheLineByLineConversion) {
  // The fixed seed makes the inputs, settings and cuts repeatable. One generator serves all of
  // them, so an extra draw anywhere in the loop changes all that follows it.
  std::mt19937 random(21);
  for (int round = 0; round < 1500; ++round) {
    const std::string input = random_input(random);
    const RunSettings run = random_settings(random);
    const ConversionResult expected = zabs::convert_text(input, run);
    expect_same(convert_buffer(input, settings_of(run)), expected, input);
    // Odd rounds cut into pieces of 1 to 3 bytes, which split nearly every line; even rounds go up
    // to 200 bytes, where one piece can hold several whole lines.
    expect_same(convert_in_pieces(input, settings_of(run), random, round % 2 ? 3 : 200), expected, input);
  }
}

// Over a megabyte, which the threads convert in chunks.
std::string large_input(std::size_t lines, std::size_t stop_at) {
  std::string input;
  // `stop_at` is an index counted from 0, and its line ends the conversion with a domain stop.
  // Callers that want no stop pass std::size_t{0} - 1, the largest value, which the index never
  // reaches.
  for (std::size_t i = 0; i < lines; ++i) {
    input += i == stop_at ? "1 -NAN 0\n" : std::to_string(i) + " " + std::to_string(i % 97) + " 4 t\n";
    // The comment and the blank line come after the records with index 0, 1000, 2000 and so on.
    // They shift the line numbers, which the test of the stopping line has to allow for.
    if (i % 1000 == 0) input += "; comment\n\n";
  }
  return input;
}

TEST(LibraryConversion, LargeInputsOnThreadsGiveTheSameBytesAndTheStoppingLine) {
  for (std::size_t stop_at : {std::size_t{0} - 1, std::size_t{150000}}) {
    const std::string input = large_input(200000, stop_at);
    const ConversionResult expected = zabs::convert_text(input, RunSettings{});
    const Converted got = convert_buffer(input, settings_of(RunSettings{}, 4));
    // A short label stands in for the input, because on a failure expect_same would otherwise
    // print megabytes of it.
    expect_same(got, expected, "large input");
    if (expected.stop) {
      // Two lines (a comment and a blank) after every thousandth.
      EXPECT_EQ(got.failure.line, 150001 + 2 * 150);
      EXPECT_EQ(got.failure.fault, ZABS_FAULT_DOMAIN);
    }
  }
}

TEST(LibraryConversion, SeveralThreadsAtOnce) {
  const std::string input = large_input(60000, std::size_t{0} - 1);
  const std::string expected = zabs::convert_text(input, RunSettings{true, 0.25, 1}).output;
  // The vector gets its full size before the threads start and is not resized afterwards. Each
  // thread assigns its own element, so no lock is needed.
  std::vector<std::string> outputs(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // `i` is captured by value because the loop variable changes while the thread runs. Odd
    // indices convert on one thread and even ones on three, so both ways of converting run side by
    // side on the same input.
    threads.emplace_back([&, i] {
      outputs[i] = convert_buffer(input, settings_of(RunSettings{true, 0.25, 1}, i % 2 ? 1 : 3)).output;
    });
  }
  // The outputs are read after all threads have been joined. Comparing earlier would race with the
  // assignments.
  for (auto& thread : threads) thread.join();
  for (const std::string& output : outputs) EXPECT_EQ(output, expected);
}

// What take_record collects. The three vectors run in parallel: index i of each belongs to the
// same callback. The copied records still hold the text and output pointers, but the tests read
// those bytes from `texts` and `outputs`.
struct Records {
  std::vector<zabs_record> records;
  std::vector<std::string> texts, outputs;
  // The number of records after which the callback asks to stop. The default, the largest value,
  // is never reached.
  std::size_t stop_after = static_cast<std::size_t>(-1);
};

int take_record(void* context, const zabs_record* record) {
  // The handler's context must be a Records object; the library passes it back as an untyped
  // pointer.
  auto& self = *static_cast<Records*>(context);
  self.records.push_back(*record);
  self.texts.emplace_back(record->text, record->text_size);
  self.outputs.emplace_back(record->output, record->output_size);
  // The record is stored before the count is tested, so the one that asks for the stop is kept
  // too: with stop_after 1, one record remains.
  return self.records.size() >= self.stop_after ? 1 : 0;
}

TEST(LibraryConversion, RecordsCarryTheirLineUnroundedValuesAndText) {
  const std::string input = "; head\n\n1 3 4 peak\r\n0.1 1 1 ; note\n2 -NAN 0\n3 3 4\n";
  Records records;
  const zabs_settings settings = ZABS_SETTINGS_INIT;
  const zabs_handler handler{sizeof(zabs_handler), nullptr, &take_record, &records, 0};
  zabs_failure failure = ZABS_FAILURE_INIT;
  EXPECT_EQ(zabs_convert(input.data(), input.size(), &settings, &handler, &failure), ZABS_FLOATING_POINT_STOP);
  EXPECT_EQ(failure.line, 5u);
  EXPECT_EQ(failure.fault, ZABS_FAULT_DOMAIN);
  ASSERT_EQ(records.records.size(), 3u);
  EXPECT_EQ(records.records[0].kind, ZABS_COMMENT);
  EXPECT_EQ(records.texts[0], "; head");
  // `text` is the comment without its line end, while `output` is the finished line, newline
  // included.
  EXPECT_EQ(records.outputs[0], "; head\n");
  EXPECT_EQ(records.records[1].kind, ZABS_RECORD);
  EXPECT_EQ(records.records[1].line, 3u);
  EXPECT_EQ(records.texts[1], "peak");
  EXPECT_EQ(records.outputs[1], "              1               5 peak\n");
  EXPECT_EQ(records.records[2].abscissa, 0.1);
  // This is an exact comparison of doubles: the record carries the value as computed, not the
  // rounded digits of the output line.
  EXPECT_EQ(records.records[2].magnitude, std::sqrt(2.0));
  // The "; note" after the numbers is not trailing text of the record, so its text is empty.
  EXPECT_EQ(records.texts[2], "");

  Records first;
  first.stop_after = 1;
  const zabs_handler stopping{sizeof(zabs_handler), nullptr, &take_record, &first, 0};
  // A nonzero return from a record callback ends the run as ZABS_STOPPED, which is distinct from a
  // write error, the result of a nonzero return from a write callback.
  EXPECT_EQ(zabs_convert(input.data(), input.size(), &settings, &stopping, &failure), ZABS_STOPPED);
  EXPECT_EQ(first.records.size(), 1u);
}

// The records of a conversion, each as its fields (the values' bits, and
// hashes of its text and output line), and how it ended.
struct RecordFields {
  int kind;
  // The values are kept as their bits, because a NaN never equals itself as a double and the
  // inputs contain NaNs. It also tells -0 from +0, which compare equal as doubles.
  std::uint64_t line, abscissa, magnitude;
  // Hashes instead of the text keep a run small, since some lines are hundreds of kilobytes long
  // and a run has many thousands of records. Both runs are hashed in the same process, so equal
  // text gives equal values.
  std::size_t text, output;
  bool operator==(const RecordFields&) const = default;
};

struct RecordRun {
  std::vector<RecordFields> records;
  std::string output;  // what the write callback received
  zabs_status status = ZABS_OK;
  zabs_failure failure = ZABS_FAILURE_INIT;
  // Works as in Records: the callback that stores this many records asks to stop, and the default
  // is out of reach.
  std::size_t stop_after = static_cast<std::size_t>(-1);
};

int keep_record(void* context, const zabs_record* record) {
  auto& self = *static_cast<RecordRun*>(context);
  RecordFields fields{record->kind, record->line, 0, 0,
                      std::hash<std::string_view>()(std::string_view(record->text, record->text_size)),
                      std::hash<std::string_view>()(std::string_view(record->output, record->output_size))};
  // For other kinds the two values stay 0 and are not compared, so nothing is assumed about what
  // they hold for a comment.
  if (record->kind == ZABS_RECORD) {
    std::memcpy(&fields.abscissa, &record->abscissa, sizeof fields.abscissa);
    std::memcpy(&fields.magnitude, &record->magnitude, sizeof fields.magnitude);
  }
  self.records.push_back(fields);
  return self.records.size() >= self.stop_after ? 1 : 0;
}

int append_run_output(void* context, const char* bytes, size_t size) {
  // The write and record callbacks share the handler's one context. That is why this casts to
  // RecordRun, where append_output would take the context for a string.
  static_cast<RecordRun*>(context)->output.append(bytes, size);
  return 0;
}

// Runs one conversion with a record callback and, if asked, a write callback beside it, and keeps
// what both receive. The handler's context is the local `run`, which the callbacks fill while
// zabs_convert is running.
RecordRun convert_records(const std::string& input, const zabs_settings& settings, bool with_writes,
                          std::size_t stop_after) {
  RecordRun run;
  run.stop_after = stop_after;
  zabs_handler handler = ZABS_HANDLER_INIT;
  handler.write = with_writes ? &append_run_output : nullptr;
  handler.record = &keep_record;
  handler.context = &run;
  run.status = zabs_convert(input.data(), input.size(), &settings, &handler, &run.failure);
  return run;
}

// Compares two runs of the same input: first the ending and the written bytes, then record by
// record. The ASSERT macros return from this function but not from the caller, so the remaining
// cases still run after a difference.
void expect_same_records(const RecordRun& got, const RecordRun& expected, const std::string& what) {
  EXPECT_EQ(got.status, expected.status) << what;
  EXPECT_EQ(got.failure.line, expected.failure.line) << what;
  EXPECT_EQ(got.failure.fault, expected.failure.fault) << what;
  EXPECT_EQ(got.failure.error, expected.failure.error) << what;
  EXPECT_EQ(got.output, expected.output) << what;
  // This must come before the loop, which indexes both vectors by the size of the first.
  ASSERT_EQ(got.records.size(), expected.records.size()) << what;
  for (std::size_t i = 0; i < got.records.size(); ++i) {
    // Stopping at the first differing record avoids a message for each of the records after it,
    // which one lost or doubled record would shift out of step.
    ASSERT_TRUE(got.records[i] == expected.records[i]) << what << ", record " << i << " of line " << got.records[i].line;
  }
}

// Lines of every kind that goes on (values carried over at chunk starts
// among them), with each of `insertions` put in at its offset.
std::string large_mixed_input(std::mt19937& random, std::size_t bytes,
                              std::vector<std::pair<std::size_t, std::string>> insertions) {
  // None of these entries stops the run, so a stop comes from an insertion, the settings or a
  // callback. The square of 1e100 is 1e200 and still a double, where the 1e200 of random_input
  // would overflow.
  static const char* const kinds[] = {"1 3 4", "2.5 6 8 peak", "7", "8 3", "x 3 4", " ;x", "+INF 1 +NAN",
                                      "5\t0\t2\tm", "; comment", "", " \t", "\r", "3 4\r 5", "1e-400 2",
                                      "\xff", "1 1e100 0", "6 0 1 a  b ", "4", "0.5 2"};
  std::string input;
  std::size_t next = 0;
  while (input.size() < bytes) {
    // Insertions must be in ascending order of their offsets, since `next` only moves forward. One
    // goes in at the first line start at or after its offset, because the test runs between whole
    // lines, and at most one is added per round.
    if (next < insertions.size() && input.size() >= insertions[next].first) input += insertions[next++].second;
    const unsigned kind = random() % 30;
    // With 19 entries, 0 to 18 pick from the table, 19 gives the line with a NUL inside, and 20 to
    // 29 give three numbers, followed by a trailing text when the value is odd.
    if (kind < std::size(kinds)) {
      input += kinds[kind];
    } else if (kind == std::size(kinds)) {
      // The length is given because the literal holds a NUL. Its 8 characters end at the last 9,
      // without the terminating NUL.
      input += std::string("1 2\0 9 9", 8);
    } else {
      input += std::to_string(random() % 1000) + " " + std::to_string(random() % 100) + " -" +
               std::to_string(random() % 50) + (kind % 2 ? " t" : "");
    }
    input += random() % 8 == 0 ? "\r\n" : "\n";
  }
  return input;
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

TEST(LibraryConversion, RecordsOnThreadsAreThoseOfTheLineByLineConversion) {
  std::mt19937 random(28);
  const std::size_t no_stop = static_cast<std::size_t>(-1);
  // Lines longer than a chunk (one cut at a NUL), and a run of lines that
  // give one part only, the other carried over from before.
  const std::string nul_line = std::string("1 2\0", 4) + std::string(600 * 1024, 'q');
  const std::vector<std::pair<std::size_t, std::string>> long_lines = {
      {300 << 10, "1 3 4 " + std::string(700 * 1024, 'w') + "\n"},
      {1100 << 10, nul_line + "\n"},
      {1200 << 10, std::string(3000, '\n') + repeated("7\n", 200000)}};
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> insertions;
    RunSettings run;
    std::size_t stop_after;
    bool with_writes;
    zabs_status ending;  // of the input's conversion
  };
  // The Ctrl-Z cases end as ZABS_OK: the input is over at that byte, and the lines behind it must
  // not show up as records. In the overflow case, a step of 2.5e303 takes about 72,000 additions
  // to pass the largest double, near 1.8e308, so the stop falls deep inside the input and not in
  // its first chunk.
  const Case cases[] = {
      {"long lines and carried parts", long_lines, RunSettings{}, no_stop, true, ZABS_OK},
      {"generated abscissas", long_lines, RunSettings{true, 0.25, 3}, no_stop, false, ZABS_OK},
      {"a stop", {{1100 << 10, "2 -NAN 0\n"}}, RunSettings{}, no_stop, true, ZABS_FLOATING_POINT_STOP},
      {"an overflow of the generated abscissa", {}, RunSettings{true, 2.5e303, 0}, no_stop, false,
       ZABS_FLOATING_POINT_STOP},
      {"a Ctrl-Z", {{1100 << 10, "1 2 3\x1a 4\n5 5 5\n"}}, RunSettings{}, no_stop, false, ZABS_OK},
      {"a Ctrl-Z after a NUL", {{500 << 10, nul_line + "\x1a\n5 5 5\n"}}, RunSettings{}, no_stop, false, ZABS_OK},
      {"a Ctrl-Z soon after a NUL's line", {{500 << 10, nul_line + "\n7 7 7\x1a\n"}}, RunSettings{}, no_stop,
       false, ZABS_OK},
      {"a record callback that stops", {}, RunSettings{}, 40000, true, ZABS_STOPPED},
  };
  for (const Case& c : cases) {
    // Past the megabyte that is read ahead, in chunks of a quarter of one.
    const std::string input = large_mixed_input(random, 1400 << 10, c.insertions);
    for (bool with_writes : {false, true}) {
      // All cases run without a write callback; those marked with_writes run a second time with
      // one.
      if (with_writes && !c.with_writes) continue;
      // The run on one thread is the reference for the run on four. Callbacks must therefore
      // arrive in input order and stop at the same record, even if later chunks have already been
      // converted.
      const RecordRun expected = convert_records(input, settings_of(c.run, 1), with_writes, c.stop_after);
      const RecordRun got = convert_records(input, settings_of(c.run, 4), with_writes, c.stop_after);
      // Checks the reference itself. Without this, two runs that both missed the intended stop
      // would agree and pass.
      EXPECT_EQ(expected.status, c.ending) << c.what;
      expect_same_records(got, expected, std::string(c.what) + (with_writes ? ", with writes" : ""));
    }
  }
}

struct FailingWrites {
  std::string written;
  // The number of bytes that still fit; write_with_room lowers it with each write that it accepts.
  std::size_t room;
};

int write_with_room(void* context, const char* bytes, size_t size) {
  auto& self = *static_cast<FailingWrites*>(context);
  // A write is taken whole or not at all. The returned ENOSPC comes back to the caller as
  // failure.error.
  if (size > self.room) return ENOSPC;
  self.written.append(bytes, size);
  self.room -= size;
  return 0;
}

struct Reads {
  std::string data;
  std::size_t at = 0;
  // An offset into the data; read_pieces delivers everything before it and then fails.
  std::size_t fail_at;  // a read that would go beyond fails
};

ptrdiff_t read_pieces(void* context, char* buffer, size_t capacity, int* error) {
  auto& self = *static_cast<Reads*>(context);
  // This comes before the subtraction of `at` from `fail_at` below, which would wrap around if
  // `at` were larger. A read fails by returning -1 and setting *error.
  if (self.at >= self.fail_at) {
    *error = EIO;
    return -1;
  }
  // At most 7 bytes per call, so that reads do not line up with the 6-byte lines of the test. When
  // the data is used up the count is 0, which means the end of the input.
  const std::size_t count = std::min({capacity, std::size_t{7}, self.fail_at - self.at, self.data.size() - self.at});
  std::memcpy(buffer, self.data.data() + self.at, count);
  self.at += count;
  return static_cast<long>(count);
}

TEST(LibraryConversion, FailedWritesAndReadsKeepWhatCameBefore) {
  const zabs_settings settings = ZABS_SETTINGS_INIT;
  // Lines leave one at a time, so the failing write is the third record's.
  FailingWrites writes{"", 70};
  // The last member asks for a write per line. An output line here takes about 32 bytes (two
  // numbers 15 wide, a space and a newline), so two fit into the 70 bytes and the third does not.
  // Lines gathered into one larger write would be refused together, and nothing would be kept.
  const zabs_handler line_by_line{sizeof(zabs_handler), &write_with_room, nullptr, &writes, 1};
  const std::string input = "1 3 4\n2 3 4\n3 3 4\n4 3 4\n";
  zabs_failure failure = ZABS_FAILURE_INIT;
  EXPECT_EQ(zabs_convert(input.data(), input.size(), &settings, &line_by_line, &failure), ZABS_WRITE_ERROR);
  EXPECT_EQ(failure.error, ENOSPC);
  EXPECT_EQ(writes.written, zabs::convert_text("1 3 4\n2 3 4\n", RunSettings{}).output);

  // A failed read drops the line it leaves unfinished, with and without
  // a record callback.
  for (bool with_records : {false, true}) {
    // Two lines take 12 bytes, so a failure at 15 leaves "3 3" of the third line unfinished. The
    // reads return 7, 7 and 1 bytes, and the next one fails.
    Reads reads{input, 0, 15};
    std::string output;
    Records records;
    const zabs_handler handler = with_records ? zabs_handler{sizeof(zabs_handler), nullptr, &take_record, &records, 0}
                                              : zabs_handler{sizeof(zabs_handler), &append_output, nullptr, &output, 0};
    EXPECT_EQ(zabs_convert_reader(&read_pieces, &reads, &settings, &handler, &failure), ZABS_READ_ERROR);
    EXPECT_EQ(failure.error, EIO);
    if (with_records) {
      EXPECT_EQ(records.records.size(), 2u);
    } else {
      EXPECT_EQ(output, zabs::convert_text("1 3 4\n2 3 4\n", RunSettings{}).output);
    }
  }
}

// The library's own faces' stream: told of each line as the record callback
// would be, with the bytes of a plain stream, and ended by a failed read.
struct ToldLines final : zabs::library::LineObserver {
  std::vector<std::string> lines;
  // The prefix keeps a comment apart from a record with the same words in the list. Both sides of
  // the comparison go through this method, so it does not matter that the line may start with a
  // semicolon already.
  void comment(std::string_view line) override { lines.push_back("; " + std::string(line)); }
  void record(double abscissa, double magnitude, std::string_view trailing) override {
    // Values are compared as printed text, with the six decimals of std::to_string. As text, a NaN
    // equals a NaN, which it would not as a double.
    lines.push_back(std::to_string(abscissa) + " " + std::to_string(magnitude) + " " + std::string(trailing));
  }
};

TEST(LibraryConversion, AnObservedStreamIsToldOfEachLineAndEndsAtAFailedRead) {
  std::mt19937 random(29);
  for (int round = 0; round < 300; ++round) {
    const std::string input = random_input(random);
    const RunSettings run = random_settings(random);
    const zabs_settings settings = settings_of(run);
    ToldLines told;
    Converted got;
    const zabs_handler handler{sizeof(zabs_handler), &append_output, nullptr, &got.output, 0};
    // The stream reports to `told` while it is fed and finished, so `told` has to outlive it. It
    // also writes through the handler like a plain stream, which is checked against convert_text
    // below.
    zabs_stream* stream = zabs::library::new_observed_stream(settings, handler, told);
    ASSERT_NE(stream, nullptr);
    for (std::size_t at = 0; at < input.size() && got.status == ZABS_OK;) {
      const std::size_t piece = std::min<std::size_t>(1 + random() % 40, input.size() - at);
      got.status = zabs_stream_feed(stream, input.data() + at, piece, &got.failure);
      at += piece;
    }
    if (got.status == ZABS_OK) got.status = zabs_stream_finish(stream, &got.failure);
    zabs_stream_free(stream);
    expect_same(got, zabs::convert_text(input, run), input);
    // What it was told is what the record callback gives.
    ToldLines from_records;
    Records records;
    const zabs_handler record_handler{sizeof(zabs_handler), nullptr, &take_record, &records, 0};
    zabs_failure failure = ZABS_FAILURE_INIT;
    // The status is not looked at here: a stop ends both runs at the same line, and the lists hold
    // what came before it.
    zabs_convert(input.data(), input.size(), &settings, &record_handler, &failure);
    // The records are replayed through a second observer, so both lists are formatted by the same
    // code and can be compared directly.
    for (std::size_t i = 0; i < records.records.size(); ++i) {
      if (records.records[i].kind == ZABS_COMMENT) {
        from_records.comment(records.texts[i]);
      } else {
        from_records.record(records.records[i].abscissa, records.records[i].magnitude, records.texts[i]);
      }
    }
    EXPECT_EQ(told.lines, from_records.lines) << testing::PrintToString(input);
  }

  // A failed read drops the unfinished line and keeps the output before it.
  ToldLines told;
  std::string output;
  const zabs_handler handler{sizeof(zabs_handler), &append_output, nullptr, &output, 0};
  const zabs_settings settings = ZABS_SETTINGS_INIT;
  zabs_stream* stream = zabs::library::new_observed_stream(settings, handler, told);
  ASSERT_NE(stream, nullptr);
  zabs_failure failure = ZABS_FAILURE_INIT;
  // Two whole lines and the start of a third. The feed succeeds, as an unfinished line is no error
  // while more input may follow.
  const std::string piece = "1 3 4\n2 6 8\n3 1";
  EXPECT_EQ(zabs_stream_feed(stream, piece.data(), piece.size(), &failure), ZABS_OK);
  EXPECT_EQ(zabs::library::fail_stream_input(stream, EIO, &failure), ZABS_READ_ERROR);
  EXPECT_EQ(failure.error, EIO);
  EXPECT_EQ(output, zabs::convert_text("1 3 4\n2 6 8\n", RunSettings{}).output);
  EXPECT_EQ(told.lines.size(), 2u);
  // The unfinished "3 1" is not counted as a line.
  EXPECT_EQ(zabs::library::stream_lines(stream), 2u);
  // The read error is final for the stream: further input is refused with the same status.
  EXPECT_EQ(zabs_stream_feed(stream, piece.data(), piece.size(), &failure), ZABS_READ_ERROR);
  zabs_stream_free(stream);
}

TEST(LibraryConversion, AStreamStaysStoppedAndRefusesMisuse) {
  // A step of 1e308 from 0. After one record the next abscissa is 1e308, and the second record
  // needs 1e308 + 1e308, which is beyond the largest double.
  const zabs_settings settings{sizeof(zabs_settings), 1, 1e308, 0, 1, nullptr, nullptr};
  std::string output;
  const zabs_handler handler{sizeof(zabs_handler), &append_output, nullptr, &output, 0};
  zabs_stream* stream = zabs_stream_new(&settings, &handler);
  ASSERT_NE(stream, nullptr);
  zabs_failure failure = ZABS_FAILURE_INIT;
  EXPECT_EQ(zabs_stream_feed(stream, "3 4\n; c\n", 8, &failure), ZABS_OK);
  EXPECT_EQ(zabs_stream_next_abscissa(stream), 1e308);
  // The line number runs on across feeds and counts the comment: the record that stops is the
  // third line. Nothing of it is written, so the output equals that of the first two lines alone.
  EXPECT_EQ(zabs_stream_feed(stream, "3 4\n5", 5, &failure), ZABS_FLOATING_POINT_STOP);
  EXPECT_EQ(failure.fault, ZABS_FAULT_OVERFLOW);
  EXPECT_EQ(failure.line, 3u);
  EXPECT_EQ(output, zabs::convert_text("3 4\n; c\n", RunSettings{true, 1e308, 0}).output);
  // A stopped stream repeats its ending for later feeds and for finish. The failure pointer may be
  // null when the caller needs nothing but the status.
  EXPECT_EQ(zabs_stream_feed(stream, "1 2\n", 4, nullptr), ZABS_FLOATING_POINT_STOP);
  EXPECT_EQ(zabs_stream_finish(stream, nullptr), ZABS_FLOATING_POINT_STOP);
  zabs_stream_free(stream);

  stream = zabs_stream_new(&settings, &handler);
  // An empty input is a complete one. After finish the stream takes no more bytes, and the next
  // feed is an invalid argument.
  EXPECT_EQ(zabs_stream_finish(stream, nullptr), ZABS_OK);
  EXPECT_EQ(zabs_stream_feed(stream, "1 2\n", 4, &failure), ZABS_INVALID_ARGUMENT);
  zabs_stream_free(stream);
  EXPECT_EQ(zabs_stream_new(nullptr, &handler), nullptr);
  // A null input is refused when its size is not 0, before any byte of it is read.
  EXPECT_EQ(zabs_convert(nullptr, 3, &settings, &handler, &failure), ZABS_INVALID_ARGUMENT);
  EXPECT_EQ(zabs_convert("", 0, nullptr, &handler, &failure), ZABS_INVALID_ARGUMENT);
  EXPECT_EQ(zabs_convert_reader(nullptr, nullptr, &settings, &handler, &failure), ZABS_INVALID_ARGUMENT);
}

// Asks for the length first, then for the text. The first call passes no buffer, and the length it
// returns leaves out the terminating NUL; "out of memory\n" gives 14, so the second call offers 15
// bytes. The last of them is the string's own terminator, which may be overwritten with a NUL.
std::string message(const zabs_failure& failure) {
  const size_t length = zabs_failure_message(&failure, nullptr, 0);
  std::string text(length, '\0');
  zabs_failure_message(&failure, text.data(), length + 1);
  return text;
}

TEST(LibraryConversion, FailureMessagesAreTheProgramsWords) {
  struct Case {
    zabs_failure failure = ZABS_FAILURE_INIT;
    std::string text;
  } cases[] = {
      {{sizeof(zabs_failure), ZABS_OK, 0, 0, 0, 0, nullptr}, ""},
      {{sizeof(zabs_failure), ZABS_FLOATING_POINT_STOP, ZABS_FAULT_OVERFLOW, 0, 0, 9, nullptr},
       "Floating point error: Overflow.\nAbnormal program termination\n"},
      {{sizeof(zabs_failure), ZABS_FLOATING_POINT_STOP, ZABS_FAULT_DOMAIN, 0, 0, 9, nullptr},
       "Floating point error: Domain.\nAbnormal program termination\n"},
      {{sizeof(zabs_failure), ZABS_READ_ERROR, 0, EIO, 0, 0, nullptr}, std::string("read error: ") + std::strerror(EIO) + "\n"},
      {{sizeof(zabs_failure), ZABS_WRITE_ERROR, 0, ENOSPC, 0, 0, nullptr}, std::string("write error: ") + std::strerror(ENOSPC) + "\n"},
      {{sizeof(zabs_failure), ZABS_OUT_OF_MEMORY, 0, 0, 0, 0, nullptr}, "out of memory\n"},
      {{sizeof(zabs_failure), ZABS_INPUT_NOT_FOUND, 0, 0, 0, 0, "in.dat"}, "file in.dat not found\n"},
      {{sizeof(zabs_failure), ZABS_OUTPUT_NOT_OPENED, 0, 0, 0, 0, nullptr}, "can't open output file"},
      {{sizeof(zabs_failure), ZABS_OUTPUT_IS_INPUT, 0, 0, 0, 0, "a"}, "output file a is the input file\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(message(c.failure), c.text);
  char small[8];
  // The return value is the length of the full message, 14, even though the buffer is shorter. The
  // text is cut to 7 characters, so that the NUL still fits into the 8 bytes.
  EXPECT_EQ(zabs_failure_message(&cases[5].failure, small, sizeof small), 14u);
  EXPECT_STREQ(small, "out of ");
}

// Each status's stable name and the program's exit status for it; the
// words of the floating-point stop's kinds.
TEST(LibraryConversion, EndingsHaveStableNamesAndTheProgramsExitStatuses) {
  const struct {
    // An int and not the enum, because the table also holds 12 and 15, which are not statuses.
    int status;
    const char* name;
    int exit_status;
  } cases[] = {
      {ZABS_OK, "ok", 0},
      {ZABS_FLOATING_POINT_STOP, "floating_point_stop", 3},
      {ZABS_READ_ERROR, "read_error", 1},
      {ZABS_WRITE_ERROR, "write_error", 255},
      {ZABS_OUT_OF_MEMORY, "out_of_memory", 1},
      {ZABS_INPUT_NOT_FOUND, "input_not_found", 1},
      {ZABS_OUTPUT_NOT_OPENED, "output_not_opened", 1},
      {ZABS_OUTPUT_IS_INPUT, "output_is_input", 1},
      {ZABS_STOPPED, "stopped", 1},
      {ZABS_INVALID_ARGUMENT, "invalid_argument", 1},
      {ZABS_INTERNAL_ERROR, "internal_error", 1},
      {ZABS_CANCELLED, "cancelled", 1},
      {12, "unknown_status", 1},
      {15, "unknown_status", 1},
  };
  for (const auto& c : cases) {
    zabs_failure failure = ZABS_FAILURE_INIT;
    // Copying the bytes puts a number without an enumerator into the enum member, as a C caller
    // could. It relies on the member being as wide as an int.
    std::memcpy(&failure.status, &c.status, sizeof c.status);
    EXPECT_STREQ(zabs_ending_name(failure.status), c.name);
    EXPECT_EQ(zabs_exit_status(&failure), c.exit_status) << c.name;
    // A later write error outweighs the status, so even ZABS_OK gives 255 here.
    failure.later_write_error = ENOSPC;  // any failed write makes it a write failure's
    EXPECT_EQ(zabs_exit_status(&failure), 255) << c.name;
  }
  EXPECT_EQ(zabs_exit_status(nullptr), 0);
  // With a size of 0 the struct is too small to be read. Its status says ZABS_OK, yet the exit
  // status is 1: a failure that cannot be read does not count as success.
  zabs_failure unsized = ZABS_FAILURE_INIT;
  unsized.size = 0;
  EXPECT_EQ(zabs_exit_status(&unsized), 1);
  EXPECT_STREQ(zabs_fault_word(ZABS_FAULT_OVERFLOW), "Overflow");
  EXPECT_STREQ(zabs_fault_word(ZABS_FAULT_DOMAIN), "Domain");
  for (const int other : {0, 2, 3, 5, -1}) EXPECT_EQ(zabs_fault_word(other), nullptr) << other;
}

TEST(LibraryFiles, FileToFileWithTheProgramsRules) {
  namespace fs = std::filesystem;
  // The seed and a random number in the name keep test runs that go on at the same time out of
  // each other's files.
  const fs::path folder = fs::temp_directory_path() / ("zabs-library-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const std::string input = "; sweep\n1 3 4 a\n2 6 8\n3 1e300 1e300\n4 1 1\n";
  const std::string in = (folder / "in.dat").string(), out = (folder / "out.dat").string();
  std::ofstream(in, std::ios::binary) << input;
  // The old contents are there to show that the output file is replaced and not appended to.
  std::ofstream(out, std::ios::binary) << "old contents, replaced";
  const zabs_settings settings = ZABS_SETTINGS_INIT;
  zabs_failure failure = ZABS_FAILURE_INIT;
  EXPECT_EQ(zabs_convert_file(in.c_str(), out.c_str(), &settings, &failure), ZABS_FLOATING_POINT_STOP);
  EXPECT_EQ(failure.line, 4u);
  {
    // A platform whose text files end lines in CR LF writes them so.
    std::ifstream written(out, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(written), {});
    // The input has no carriage returns, so any found here come from the platform's line ends and
    // can be dropped before comparing.
    std::erase(text, '\r');
    EXPECT_EQ(text, zabs::convert_text(input, RunSettings{}).output);
  }

  std::string output;
  const zabs_handler handler{sizeof(zabs_handler), &append_output, nullptr, &output, 0};
  EXPECT_EQ(zabs_convert_file_to(in.c_str(), &settings, &handler, &failure), ZABS_FLOATING_POINT_STOP);
  EXPECT_EQ(output, zabs::convert_text(input, RunSettings{}).output);

  const std::string missing = (folder / "missing").string();
  EXPECT_EQ(zabs_convert_file(missing.c_str(), out.c_str(), &settings, &failure), ZABS_INPUT_NOT_FOUND);
  EXPECT_EQ(message(failure), "file " + missing + " not found\n");
  // A folder given as the input counts as not found; given as the output, it counts as an output
  // that cannot be opened.
  EXPECT_EQ(zabs_convert_file(folder.string().c_str(), out.c_str(), &settings, &failure), ZABS_INPUT_NOT_FOUND);
  // The same name for both is refused. Opening the output first would empty the input before it
  // could be read.
  EXPECT_EQ(zabs_convert_file(in.c_str(), in.c_str(), &settings, &failure), ZABS_OUTPUT_IS_INPUT);
  EXPECT_EQ(message(failure), "output file " + in + " is the input file\n");
  EXPECT_EQ(zabs_convert_file(in.c_str(), folder.string().c_str(), &settings, &failure), ZABS_OUTPUT_NOT_OPENED);
  EXPECT_EQ(message(failure), "can't open output file");
  EXPECT_TRUE(fs::exists(in));
  fs::remove_all(folder);
}

// A cancel hook that says stop from its `stop_at`th question on, or once
// `delay` has passed since its first; it notes when it first said stop.
struct Canceller {
  using Clock = std::chrono::steady_clock;
  // The default -1 turns off stopping by count, as the maximal `delay` turns off stopping by time.
  // A test sets the one it needs.
  int stop_at = -1;
  Clock::duration delay = Clock::duration::max();
  std::atomic<int> asked{0};
  Clock::time_point first, stopped;

  static int ask(void* context) {
    auto& self = *static_cast<Canceller*>(context);
    const int count = ++self.asked;
    const Clock::time_point now = Clock::now();
    if (count == 1) self.first = now;
    const bool stop = (self.stop_at > 0 && count >= self.stop_at) || now - self.first >= self.delay;
    // A default time_point marks `stopped` as not set yet. Keeping the first stop lets a test
    // measure how long the library took to return after it.
    if (stop && self.stopped == Clock::time_point{}) self.stopped = now;
    return stop ? 1 : 0;
  }
  // The settings carry a pointer to this object, so it must stay in place and alive until the
  // conversion has returned.
  zabs_settings settings(unsigned threads) { return zabs_settings{sizeof(zabs_settings), 0, 0.0, 0.0, threads, &ask, this}; }
};

// `output` is whole lines from the start of `full`.
void expect_whole_lines_of(const std::string& output, const std::string& full, const std::string& what) {
  // If the output is longer than `full`, compare sees just the shorter rest of `full` and reports
  // a difference, so extra bytes fail too. An empty output passes, since a conversion may be
  // cancelled before its first line is done.
  EXPECT_EQ(full.compare(0, output.size(), output), 0) << what;
  if (!output.empty()) {
    EXPECT_EQ(output.back(), '\n') << what;
  }
}

// Reads a file and drops its carriage returns, so that text files with CR LF line ends compare
// equal to the library's bytes. A file that cannot be opened gives an empty string.
std::string read_whole(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(file), {});
  std::erase(text, '\r');
  return text;
}

// A reader that hands out `piece` bytes at a time.
struct PieceReads {
  // A view and not a copy: the input string must outlive the reads. It shrinks from the front as
  // bytes are handed out.
  std::string_view rest;
  std::size_t piece;
  static ptrdiff_t read(void* context, char* buffer, size_t capacity, int*) {
    auto& self = *static_cast<PieceReads*>(context);
    // When `rest` is empty the count is 0, and the reader thereby reports the end of the input.
    const std::size_t count = std::min({capacity, self.rest.size(), self.piece});
    std::memcpy(buffer, self.rest.data(), count);
    self.rest.remove_prefix(count);
    return static_cast<ptrdiff_t>(count);
  }
};

int never_cancel(void*) { return 0; }

// Starts from the initializer, so the size is set and flush_lines keeps its default. Either
// callback may be null.
zabs_handler handler_of(zabs_write_fn write, zabs_record_fn record, void* context) {
  zabs_handler handler = ZABS_HANDLER_INIT;
  handler.write = write;
  handler.record = record;
  handler.context = context;
  return handler;
}

// The entry points of the conversion functions, each given the same input:
// in memory, from a reader (in large pieces or 7 bytes at a time), fed to a
// stream (in large pieces or byte by byte), and from the file `in`.
enum class Entry { buffer, records, to_buffer, reader, reader_records, trickle, stream, stream_bytes, file_to, file };
// A new entry point has to be added to the enum, to this list and to the switch in run_entry. Test
// messages show an entry as its number, counted from 0 for `buffer`.
constexpr Entry kEntries[] = {Entry::buffer,  Entry::records, Entry::to_buffer,    Entry::reader,  Entry::reader_records,
                              Entry::trickle, Entry::stream,  Entry::stream_bytes, Entry::file_to, Entry::file};

struct EntryRun {
  zabs_status status = ZABS_OK;
  zabs_failure failure = ZABS_FAILURE_INIT;
  std::string output;  // what was written, or the records' output lines
};

// Converts `input` (also the contents of the file `in`) through `entry`;
// zabs_convert_file writes to `out`, which is then read.
EntryRun run_entry(Entry entry, const std::string& input, const std::string& in, const std::string& out,
                   const zabs_settings& settings) {
  EntryRun run;
  Records taken;
  // Both handlers are made up front, and the switch picks one. `writes` appends to run.output
  // directly, while `takes` gathers records whose output lines are joined at the end.
  const zabs_handler writes = handler_of(&append_output, nullptr, &run.output);
  const zabs_handler takes = handler_of(nullptr, &take_record, &taken);
  switch (entry) {
    case Entry::buffer: run.status = zabs_convert(input.data(), input.size(), &settings, &writes, &run.failure); break;
    case Entry::records: run.status = zabs_convert(input.data(), input.size(), &settings, &takes, &run.failure); break;
    case Entry::to_buffer: {
      char* bytes = nullptr;
      size_t size = 0;
      run.status = zabs_convert_to_buffer(input.data(), input.size(), &settings, &bytes, &size, &run.failure);
      if (bytes != nullptr) run.output.assign(bytes, size);
      zabs_free(bytes);
      break;
    }
    case Entry::reader:
    case Entry::reader_records:
    case Entry::trickle: {
      // Pieces of 7 bytes cut through most lines, while those of 100000 bytes hold many whole
      // ones.
      PieceReads reads{input, entry == Entry::trickle ? std::size_t{7} : std::size_t{100000}};
      run.status = zabs_convert_reader(&PieceReads::read, &reads, &settings,
                                       entry == Entry::reader_records ? &takes : &writes, &run.failure);
      break;
    }
    case Entry::stream:
    case Entry::stream_bytes: {
      zabs_stream* fed = zabs_stream_new(&settings, &writes);
      // The function returns a value, so it cannot use ASSERT_NE; a missing stream is reported as
      // a status that the tests do not expect.
      if (fed == nullptr) {
        run.status = ZABS_OUT_OF_MEMORY;
        break;
      }
      const std::size_t piece = entry == Entry::stream_bytes ? 1 : 65536;
      // `at` may step past the end after the last piece; the loop then ends, and the minimum has
      // already cut that piece to what was left.
      for (std::size_t at = 0; at < input.size() && run.status == ZABS_OK; at += piece) {
        run.status = zabs_stream_feed(fed, input.data() + at, std::min(piece, input.size() - at), &run.failure);
      }
      if (run.status == ZABS_OK) run.status = zabs_stream_finish(fed, &run.failure);
      zabs_stream_free(fed);
      break;
    }
    case Entry::file_to: run.status = zabs_convert_file_to(in.c_str(), &settings, &writes, &run.failure); break;
    case Entry::file:
      run.status = zabs_convert_file(in.c_str(), out.c_str(), &settings, &run.failure);
      run.output = read_whole(out);  // kept, with what was written
      break;
  }
  // `taken` is filled by the two record entries alone; for the others this adds nothing.
  // Afterwards run.output can be compared in the same way for all entries.
  for (const std::string& line : taken.outputs) run.output += line;
  return run;
}

TEST(LibraryCancel, EveryEntryPointStopsWithWholeLinesWhenAsked) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("zabs-cancel-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const std::string in = (folder / "in.dat").string(), out = (folder / "out.dat").string();
  const std::string input = large_input(200000, std::size_t{0} - 1);
  const std::string full = zabs::convert_text(input, RunSettings{}).output;
  std::ofstream(in, std::ios::binary) << input;
  for (unsigned threads : {1u, 4u}) {
    // The streams are left out because they have no cancel hook.
    for (Entry entry : {Entry::buffer, Entry::records, Entry::to_buffer, Entry::reader, Entry::file_to, Entry::file}) {
      // Never asked to stop: the whole output, and asked once per 64 KiB
      // at least; asked to stop at the fifth question: a part of it.
      for (int stop_at : {-1, 5}) {
        const std::string what = "entry " + std::to_string(static_cast<int>(entry)) + ", " +
                                 std::to_string(threads) + " threads, stop at " + std::to_string(stop_at);
        Canceller canceller;
        canceller.stop_at = stop_at;
        const auto [status, failure, output] = run_entry(entry, input, in, out, canceller.settings(threads));
        if (stop_at < 0) {
          EXPECT_EQ(status, ZABS_OK) << what;
          EXPECT_EQ(output, full) << what;
          // The input is about 2.7 million bytes, so at least 40 questions are expected. A stop at
          // the fifth therefore comes well before the end, which the comparison of sizes below
          // depends on.
          EXPECT_GE(static_cast<std::size_t>(canceller.asked), input.size() / (64 * 1024)) << what;
        } else {
          EXPECT_EQ(status, ZABS_CANCELLED) << what;
          EXPECT_EQ(failure.status, ZABS_CANCELLED) << what;
          EXPECT_EQ(message(failure), "cancelled\n");
          EXPECT_LT(output.size(), full.size()) << what;
          expect_whole_lines_of(output, full, what);
          // Holds with four threads as well: once one question is answered with stop, no thread
          // may ask another.
          EXPECT_EQ(canceller.asked, stop_at) << what;  // not asked again once it said stop
        }
      }
    }
  }
  fs::remove_all(folder);
}

// The line of a floating-point stop, counted as the input's lines: blank
// and comment lines, lines cut at a NUL and lines with carriage returns
// count, a Ctrl-Z ends the input. Every entry point gives it, on one
// thread and on several (where a long input is converted in chunks), line
// by line or in blocks, with a cancel hook or without.
TEST(LibraryConversion, EveryEntryPointGivesTheLineOfAStop) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("zabs-lines-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const std::string in = (folder / "in.dat").string(), out = (folder / "out.dat").string();
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::uint64_t line;  // 0: no stop
    RunSettings settings;
  } cases[] = {
      {"1 3 4\n2 -NAN 0\n", 2, {}},
      {"; c\n\n \t\n1 3 4\n1 1e200 1e200\n", 5, {}},
      {"1 3 4\r\n\r\n2 3 4\r\n3 -NAN 0\r\n", 4, {}},
      {"\r\r\n1 2\r3\n5 -NAN\r 0\n", 3, {}},
      {"1 2\0 -NAN 0\n\0\n\0\0 x\n3 -NAN 0\n"s, 4, {}},
      {"1 3 4\n\x1a" "2 -NAN 0\n", 0, {}},
      {"1 3 4\n5 -NAN 0\x1a\n7 -NAN 0\n", 2, {}},
      {"; a\n; b\n\n2 -NAN 0", 4, {}},
      {"3 4\n; c\n\n3 4\n", 4, {true, 1e308, 0}},
  };
  // Over a mebibyte of comment and blank lines first, so that several
  // threads convert the input in chunks.
  std::string filler;
  for (int i = 0; i < 100000; ++i) filler += "; filler\n\n\r\n";
  const std::uint64_t filler_lines = 300000;
  for (const Case& c : cases) {
    for (bool long_input : {false, true}) {
      const std::string input = (long_input ? filler : "") + c.text;
      const std::uint64_t expected_line = c.line == 0 ? 0 : c.line + (long_input ? filler_lines : 0);
      const ConversionResult expected = zabs::convert_text(input, c.settings);
      // The table is checked against the line-by-line conversion first. A wrong expectation ends
      // the test here instead of failing for all entry points.
      ASSERT_EQ(expected.stop.has_value(), c.line != 0) << testing::PrintToString(c.text);
      if (expected.stop) {
        ASSERT_EQ(expected.lines, expected_line) << testing::PrintToString(c.text);
      }
      std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
      for (unsigned threads : {1u, 4u}) {
        for (bool hook : {false, true}) {
          for (Entry entry : kEntries) {
            if (hook && (entry == Entry::stream || entry == Entry::stream_bytes)) continue;  // streams have no hook
            const std::string what = testing::PrintToString(c.text) + (long_input ? " after filler" : "") +
                                     ", entry " + std::to_string(static_cast<int>(entry)) + ", " +
                                     std::to_string(threads) + " threads" + (hook ? ", hook" : "");
            zabs_settings settings = ZABS_SETTINGS_INIT;
            settings.auto_abscissa = c.settings.auto_abscissa ? 1 : 0;
            settings.step = c.settings.step;
            settings.start = c.settings.start;
            settings.threads = threads;
            if (hook) settings.cancel = &never_cancel;
            const auto [status, failure, output] = run_entry(entry, input, in, out, settings);
            EXPECT_EQ(status, c.line == 0 ? ZABS_OK : ZABS_FLOATING_POINT_STOP) << what;
            EXPECT_EQ(failure.line, expected_line) << what;
            // Compared inside EXPECT_TRUE, so that a difference does not print outputs of about a
            // megabyte.
            EXPECT_TRUE(output == expected.output) << what;
          }
        }
      }
    }
  }
  fs::remove_all(folder);
}

#ifndef _WIN32
// Reads that never end or wait for input are cut short within moments of
// the hook's stop.
TEST(LibraryCancel, EndlessAndSilentInputsStopSoonAfterTheHookSaysSo) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("zabs-cancel-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing, so that opening it does not wait for a writer;
  // it delivers one line and the start of another, then nothing.
  const int writer = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  // The 9 bytes are one whole line and the unfinished "2 6". The conversion should write the first
  // and, when cancelled, leave out the second.
  ASSERT_EQ(write(writer, "1 3 4\n2 6", 9), 9);
  for (unsigned threads : {1u, 4u}) {
    for (const std::string& name : {std::string("/dev/zero"), fifo}) {
      if (!fs::exists(name)) continue;
      Canceller canceller;
      // The time runs from the hook's first question, so the wait for input is already going on
      // when the hook says stop.
      canceller.delay = std::chrono::milliseconds(200);
      const zabs_settings settings = canceller.settings(threads);
      std::string output;
      const zabs_handler writes{sizeof(zabs_handler), &append_output, nullptr, &output, 0};
      zabs_failure failure = ZABS_FAILURE_INIT;
      EXPECT_EQ(zabs_convert_file_to(name.c_str(), &settings, &writes, &failure), ZABS_CANCELLED) << name;
      const auto late = Canceller::Clock::now() - canceller.stopped;
      EXPECT_LT(late, std::chrono::seconds(1)) << name << ", " << threads << " threads";
      // An endless run of zero bytes has no newline, so no line of it is ever finished and nothing
      // is written.
      EXPECT_EQ(output, name == fifo ? zabs::convert_text("1 3 4\n", RunSettings{}).output : "") << name;
      if (name == fifo) {
        // The conversion has read the FIFO empty, so the same bytes are put back for the round
        // with four threads.
        ASSERT_EQ(write(writer, "1 3 4\n2 6", 9), 9);  // for the next round
      }
    }
  }
  // With no descriptor open on the FIFO any more, the bytes written after the last round are
  // discarded, and the part below starts with an empty FIFO.
  close(writer);
#ifdef __linux__
  // Without a writer, opening does not wait on Linux: the wait is the first
  // read's, asked about; a writer that comes later is read to its end.
  for (unsigned threads : {1u, 4u}) {
    for (bool writer_comes : {false, true}) {
      Canceller canceller;
      // When a writer comes, the hook never says stop, so the conversion has to end by itself at
      // the end of the input.
      if (!writer_comes) canceller.delay = std::chrono::milliseconds(200);
      const zabs_settings settings = canceller.settings(threads);
      std::thread late_writer;
      if (writer_comes) {
        late_writer = std::thread([&] {
          // The pause lets the conversion reach its first read before there is a writer. Closing
          // the descriptor afterwards is what gives the reader the end of the file.
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
          const int fd = open(fifo.c_str(), O_WRONLY);
          EXPECT_EQ(write(fd, "1 3 4\n2 6 8\n", 12), 12);
          close(fd);
        });
      }
      std::string output;
      const zabs_handler writes{sizeof(zabs_handler), &append_output, nullptr, &output, 0};
      const zabs_status status = zabs_convert_file_to(fifo.c_str(), &settings, &writes, nullptr);
      // A thread must be joined before its object is destroyed, or the program is terminated.
      // Without a writer there is no thread to join.
      if (late_writer.joinable()) late_writer.join();
      EXPECT_EQ(status, writer_comes ? ZABS_OK : ZABS_CANCELLED) << threads << " threads";
      EXPECT_EQ(output, writer_comes ? zabs::convert_text("1 3 4\n2 6 8\n", RunSettings{}).output : "");
      if (!writer_comes) {
        // Measured for cancelled runs alone, as `stopped` is not set in the others.
        EXPECT_LT(Canceller::Clock::now() - canceller.stopped, std::chrono::seconds(1));
      }
    }
  }
#endif
  fs::remove_all(folder);
}
#endif

TEST(LibraryNumbers, OneValueAtATime) {
  double result = 0;
  int fault = 0;
  EXPECT_EQ(zabs_magnitude(3, 4, &result, &fault), ZABS_OK);
  EXPECT_EQ(result, 5.0);
  EXPECT_EQ(zabs_magnitude(1e300, 1e300, &result, &fault), ZABS_FLOATING_POINT_STOP);
  EXPECT_EQ(fault, ZABS_FAULT_OVERFLOW);
  EXPECT_EQ(zabs_magnitude(-std::numeric_limits<double>::quiet_NaN(), 1, &result, &fault), ZABS_FLOATING_POINT_STOP);
  EXPECT_EQ(fault, ZABS_FAULT_DOMAIN);
  // The fault pointer may be null. The NaN result is tested with isnan, since comparing it for
  // equality would always fail, and its sign must be clear.
  EXPECT_EQ(zabs_magnitude(std::numeric_limits<double>::quiet_NaN(), 1, &result, nullptr), ZABS_OK);
  EXPECT_TRUE(std::isnan(result) && !std::signbit(result));

  EXPECT_EQ(zabs_next_abscissa(0.1, 0.2, &result, &fault), ZABS_OK);
  EXPECT_EQ(result, 0.30000000000000004);
  // The sum would be 2.7e308, above the largest double of about 1.8e308.
  EXPECT_EQ(zabs_next_abscissa(1.7e308, 1e308, &result, &fault), ZABS_FLOATING_POINT_STOP);
  EXPECT_EQ(fault, ZABS_FAULT_OVERFLOW);

  zabs_scan scan = ZABS_SCAN_INIT;
  const char text[] = "  -2.5e+1x";
  EXPECT_EQ(zabs_scan_number(text, 10, 0, &scan, &fault), ZABS_OK);
  EXPECT_TRUE(scan.converted);
  EXPECT_EQ(scan.value, -25.0);
  // The offsets count from the start of the text: the two blanks are 0 and 1, the minus sign is at
  // 2, and the x that ends the number is at 9.
  EXPECT_EQ(scan.begin, 2u);
  EXPECT_EQ(scan.next, 9u);
  // Scanning at the x finds no number. That is not an error: the status is ZABS_OK, and
  // `converted` is what tells the difference.
  EXPECT_EQ(zabs_scan_number(text, 10, 9, &scan, &fault), ZABS_OK);
  EXPECT_FALSE(scan.converted);
  EXPECT_EQ(zabs_scan_number("2e4932", 6, 0, &scan, &fault), ZABS_FLOATING_POINT_STOP);
  // The text has 10 bytes, so the offset 11 lies outside it and is refused.
  EXPECT_EQ(zabs_scan_number(text, 10, 11, &scan, &fault), ZABS_INVALID_ARGUMENT);

  // One byte more than the field is wide, for the terminating NUL.
  char field[ZABS_NUMBER_WIDTH + 1];
  zabs_format_number(2.0 / 3.0, field);
  EXPECT_STREQ(field, "     0.66666667");
  zabs_format_number(-std::numeric_limits<double>::infinity(), field);
  EXPECT_STREQ(field, "           -INF");
  EXPECT_STREQ(zabs_version(), ZABS_VERSION_STRING);
}

TEST(LibraryNumbers, ArraysWithAnyStrides) {
  const double real[] = {3, 0, 5, 1e300, 1};
  const double imag[] = {4};
  double out[10] = {};
  size_t failed = 0;
  int fault = 0;
  // imag broadcast by stride 0, the magnitudes written backwards every other element.
  EXPECT_EQ(zabs_magnitudes(real, sizeof(double), imag, 0, out + 6, -2 * static_cast<ptrdiff_t>(sizeof(double)), 3,
                            &failed, &fault),
            ZABS_OK);
  // The strides are in bytes: -2 doubles moves two elements back each time. So |3, 4| = 5 goes to
  // out[6], |0, 4| = 4 to out[4] and |5, 4|, the root of 41, to out[2].
  EXPECT_EQ(out[6], 5.0);
  EXPECT_EQ(out[4], 4.0);
  EXPECT_EQ(out[2], std::sqrt(41.0));
  // 1e300 squared is beyond the double range.
  const double two[] = {2};
  EXPECT_EQ(zabs_magnitudes(real, sizeof(double), two, 0, out, sizeof(double), 5, &failed, &fault),
            ZABS_FLOATING_POINT_STOP);
  // The index of the failing element counts from 0: the first three are computed, and the 1e300 at
  // index 3 stops the call. The fifth is not reached.
  EXPECT_EQ(failed, 3u);
  EXPECT_EQ(fault, ZABS_FAULT_OVERFLOW);
  EXPECT_EQ(out[2], std::sqrt(29.0));  // written before the stop
}

// NaNs of every payload: plain, the chunks' "not yet seen" mark, the fault
// mark with its codes, signalling ones (which quieting turns into the fault
// mark), all payload bits.
constexpr std::uint64_t kNaNPayloads[] = {0x7FF8000000000000, 0x7FF8000000000BAD, 0x7FF8FA1700000004,
                                          0x7FF8FA1700000001, 0x7FF0FA1700000004, 0x7FF0FA1700000001,
                                          0x7FF0000000000001, 0x7FFFFFFFFFFFFFFF};
// The sign bit of a double, combined with a payload to give the negative NaN.
constexpr std::uint64_t kSign = std::uint64_t{1} << 63;

using zabs::bits_of;
using zabs::double_from_bits;

// A number function's result: its status, fault and result's bits.
struct Result {
  zabs_status status;
  int fault;
  // Bits, because a NaN result would not equal itself as a double, and because the sign and
  // payload of a NaN are what these tests compare.
  std::uint64_t bits;
  bool operator==(const Result&) const = default;
};

template <class Call>
Result result_of(Call call) {
  Result result{ZABS_OK, 0, 0};
  // The outputs start from fixed values, so two calls that stop without writing a result still
  // compare equal.
  double value = 0;
  result.status = call(&value, &result.fault);
  result.bits = bits_of(value);
  return result;
}

TEST(LibraryBoundary, ANaNOfTheCallerIsThePlainNaNOfItsSign) {
  for (const std::uint64_t sign : {std::uint64_t{0}, kSign}) {
    const double plain = double_from_bits(0x7FF8000000000000 | sign);
    for (const std::uint64_t payload : kNaNPayloads) {
      const double nan = double_from_bits(payload | sign);
      SCOPED_TRACE(testing::Message() << std::hex << (payload | sign));
      auto magnitude_of = [](double real, double imag) {
        return result_of([=](double* out, int* fault) { return zabs_magnitude(real, imag, out, fault); });
      };
      // One element with strides of 0 makes the array function a single-value call, and its result
      // is held against zabs_magnitude, so the two functions are also checked against each other.
      auto magnitudes_of = [](double real, double imag) {
        return result_of([=](double* out, int* fault) {
          return zabs_magnitudes(&real, 0, &imag, 0, out, 0, 1, nullptr, fault);
        });
      };
      auto next_of = [](double start, double step) {
        return result_of([=](double* out, int* fault) { return zabs_next_abscissa(start, step, out, fault); });
      };
      EXPECT_EQ(magnitude_of(nan, 3), magnitude_of(plain, 3));
      EXPECT_EQ(magnitude_of(3, nan), magnitude_of(3, plain));
      EXPECT_EQ(magnitudes_of(nan, 3), magnitude_of(plain, 3));
      EXPECT_EQ(magnitudes_of(3, nan), magnitude_of(3, plain));
      EXPECT_EQ(next_of(nan, 1), next_of(plain, 1));
      EXPECT_EQ(next_of(1, nan), next_of(1, plain));
    }
    // As the program: a -NAN part is a domain stop, a +NAN one gives +NAN.
    double result = 0;
    int fault = 0;
    EXPECT_EQ(zabs_magnitude(double_from_bits(kNaNPayloads[2] | sign), 1, &result, &fault),
              sign != 0 ? ZABS_FLOATING_POINT_STOP : ZABS_OK);
    if (sign != 0) {
      EXPECT_EQ(fault, ZABS_FAULT_DOMAIN);
    }
  }
}

// Every NaN as the settings' start or step gives the bytes of the plain
// NaN of its sign, on the threads (in chunks) as line by line.
TEST(LibraryBoundary, NaNStartsAndStepsGiveTheSameBytesOnEveryPath) {
  std::string input;
  // The size is 1.25 MiB, past the megabyte from which the threads convert in chunks. Every 500th
  // round, from the first on, adds a comment and a line with a single number in place of the usual
  // line.
  for (int i = 0; input.size() < (std::size_t{5} << 18); ++i) input += i % 500 == 0 ? "; c\n7\n" : "3 4 t\n";
  const double payloads[] = {double_from_bits(kNaNPayloads[1]), double_from_bits(kNaNPayloads[2]), double_from_bits(kNaNPayloads[4])};
  for (const std::uint64_t sign : {std::uint64_t{0}, kSign}) {
    const double plain = double_from_bits(0x7FF8000000000000 | sign);
    for (const bool as_start : {true, false}) {
      const ConversionResult expected =
          zabs::convert_text(input, as_start ? RunSettings{true, 0.5, plain} : RunSettings{true, plain, 2});
      // The expected result comes from the plain NaN and is computed once per sign and role; the
      // other payloads must give the same bytes, so a payload that the library took for one of its
      // own marks would show here.
      for (const double payload : payloads) {
        const double nan = double_from_bits(bits_of(payload) | sign);
        SCOPED_TRACE(testing::Message() << (as_start ? "start " : "step ") << std::hex << bits_of(nan));
        for (const unsigned threads : {1u, 4u}) {
          zabs_settings settings = ZABS_SETTINGS_INIT;
          settings.auto_abscissa = 1;
          settings.start = as_start ? nan : 2;
          settings.step = as_start ? 0.5 : nan;
          settings.threads = threads;
          const Converted got = convert_buffer(input, settings);
          // The first line that differs, not the whole outputs.
          const auto [at, _] = std::mismatch(got.output.begin(), got.output.end(), expected.output.begin(),
                                             expected.output.end());
          // Finds the start of the line around the first difference. In the first line rfind
          // returns npos, and adding 1 wraps to 0, the right start. If the outputs are equal, it
          // is the end of the text, and the two substrings below are empty.
          const std::size_t line = expected.output.rfind('\n', at - got.output.begin()) + 1;
          EXPECT_EQ(got.output.size(), expected.output.size());
          EXPECT_EQ(got.output.substr(line, 40), expected.output.substr(line, 40)) << "threads " << threads;
          EXPECT_EQ(got.status, expected.stop ? ZABS_FLOATING_POINT_STOP : ZABS_OK);
        }
      }
    }
  }
}

TEST(LibraryConversion, MessagesForAnyStatusAndALaterWriteFailure) {
  const std::string stop = "Floating point error: Domain.\nAbnormal program termination\n";
  const std::string no_space = std::string("write error: ") + std::strerror(ENOSPC) + "\n";
  // A stop with a failed write after it: `error` stays 0 and the later write's code has its own
  // member, so the message gives the stop's words first and then the write error as another line.
  zabs_failure failure{sizeof(zabs_failure), ZABS_FLOATING_POINT_STOP, ZABS_FAULT_DOMAIN, 0, ENOSPC, 2, nullptr};
  EXPECT_EQ(message(failure), stop + no_space);
  failure.later_write_error = EPIPE;  // as the program: a reader that went away is no failure worth a line
  EXPECT_EQ(message(failure), stop);
  failure = zabs_failure{sizeof(zabs_failure), ZABS_READ_ERROR, 0, EIO, ENOSPC, 0, nullptr};
  EXPECT_EQ(message(failure), std::string("read error: ") + std::strerror(EIO) + "\n" + no_space);
  // Resets the whole struct, as a leftover later write error would add a second line to the
  // messages below.
  failure = zabs_failure ZABS_FAILURE_INIT;
  for (const int status : {12, 42, -1}) {
    // Copies the bytes because these numbers have no enumerator. The message prints the number as
    // signed, so -1 reads "unknown status -1".
    std::memcpy(&failure.status, &status, sizeof status);
    EXPECT_EQ(message(failure), "unknown status " + std::to_string(status) + "\n");
  }
}

}  // namespace
