#include "record_chunks.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "array.h"
#include "arithmetic.h"
#include "boundary.h"
#include "chunk_conversion.h"
#include "double_layout.h"
#include "line_converter.h"
#include "mutex.h"
#include "record_line.h"
#include "system.h"
#include "text_input.h"
#include "text_mode.h"
#include "text_output.h"

namespace zabs::library {

namespace {

// A chunk's input at most, beyond a line longer than it.
constexpr std::size_t kChunkBytes = 128 * 1024;
constexpr unsigned kMaxThreads = 64;
// The workers convert into buffers of their own and call nothing of the
// caller's.
constexpr std::size_t kWorkerStack = 512 * 1024;

double value_at(const RecordValues& values, int i) {
  return i == 0 ? values.abscissa : i == 1 ? values.real : values.imag;
}

// A chunk's records, in memory that grows without exceptions: an exception
// on a worker thread reaches the C++ runtime's thread-local data, which in
// a library loaded at run time (the Python module) is allocated at its
// first use and ends the process when memory is short.
class RecordList {
 public:
  void clear() { size_ = 0; }
  // False when the memory for one more cannot be had.
  bool push(const zabs_record& record) {
    if (size_ == capacity_) {
      const std::size_t grown = capacity_ > 0 ? 2 * capacity_ : 256;
      Array<zabs_record> larger = allocate_array<zabs_record>(grown);
      if (larger == nullptr) return false;
      if (size_ > 0) std::memcpy(larger.get(), items_.get(), size_ * sizeof(zabs_record));
      items_ = std::move(larger);
      capacity_ = grown;
    }
    items_[size_++] = record;
    return true;
  }
  zabs_record* begin() { return items_.get(); }
  zabs_record* end() { return items_.get() + size_; }

 private:
  Array<zabs_record> items_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// One chunk of whole lines and, once converted, its records.
struct Chunk {
  Array<char> text;           // the prepared lines, then TextInput::kLinePadding zeroed bytes
  std::size_t capacity = 0;   // the bytes of input it holds at most
  std::size_t size = 0;       // the prepared text's size
  RecordList records;         // output pointers unset: the outputs follow each other in `output`
  LineOutput output;
  std::uint64_t lines = 0;    // the lines converted, a stopping one included
  double start = 0.0;         // the generated abscissa of its first data line
  RecordValues guess;         // the values assumed carried in
  unsigned char known = 0;    // the values its lines supplied
  std::uint64_t before_supply[3] = {};  // per value: the records before its first supply
  RecordValues values;        // the values after it
  bool stopped = false;       // its last line stops the run
  FloatingPointError stop{};
  bool short_of_memory = false;  // its records are incomplete: converted again at commit
  bool skipped = false;          // not converted: the run stops before it

  bool allocate(std::size_t bytes) {
    text = allocate_array<char>(bytes + TextInput::kLinePadding + 1);
    capacity = text != nullptr ? bytes : 0;
    return text != nullptr;
  }
  // Doubles the input it holds at most, keeping its first `kept` bytes.
  bool grow(std::size_t kept) {
    Array<char> larger = allocate_array<char>(2 * capacity + TextInput::kLinePadding + 1);
    if (larger == nullptr) return false;
    if (kept > 0) std::memcpy(larger.get(), text.get(), kept);
    text = std::move(larger);
    capacity *= 2;
    return true;
  }
};

// Converts the lines of `chunk` from `start` with `guess` carried in, the
// `known` of them taken as right, and passes each record (with its output
// line in chunk.output) to keep(record), which returns whether to go on.
// Fills in what the commit needs to check the guess.
template <class Keep>
void convert_chunk_records(Chunk& chunk, RunSettings settings, const RecordValues& guess, unsigned char known,
                           Keep&& keep) {
  chunk.output.clear();
  chunk.lines = 0;
  chunk.stopped = false;
  chunk.short_of_memory = false;
  chunk.guess = guess;
  RecordValues values = guess;
  std::uint64_t records = 0;
  for (std::uint64_t& count : chunk.before_supply) count = 0;
  ChunkLines lines(std::string_view(chunk.text.get(), chunk.size));
  std::string_view line;
  bool go_on = true;
  while (go_on && lines.next(line)) {
    ++chunk.lines;
    zabs_record record{};
    record.line = chunk.lines;
    const std::size_t before = chunk.output.text().size();
    Status status;
    const LineKind kind = classify_line(line);
    if (kind == LineKind::blank) continue;
    if (kind == LineKind::comment) {
      record.kind = ZABS_COMMENT;
      record.text = line.data();
      record.text_size = line.size();
      status = write_comment(chunk.output, line);
    } else {
      std::string_view trailing;
      if (known == kAllKnown) {
        trailing = read_data_line(line, values, settings);
      } else {
        const unsigned char before = known;
        trailing = read_data_line_guessing(line, values, known, guess, settings);
        for (int i = 0; i < 3; ++i) {
          if ((known & ~before & (1u << i)) != 0) chunk.before_supply[i] = records;
        }
      }
      record.magnitude = magnitude(values.real, values.imag);
      if (FloatingPointError code; line_fault(values, settings, record.magnitude, code)) {
        chunk.stopped = true;
        chunk.stop = code;
        break;
      }
      ++records;
      record.kind = ZABS_RECORD;
      record.abscissa = values.abscissa;
      record.text = trailing.data();
      record.text_size = trailing.size();
      status = write_record(chunk.output, record.abscissa, record.magnitude, trailing);
    }
    if (!status.is_ok()) {
      chunk.short_of_memory = true;
      break;
    }
    record.output_size = chunk.output.text().size() - before;
    go_on = keep(record);
  }
  for (int i = 0; i < 3; ++i) {
    if ((known & (1u << i)) == 0) chunk.before_supply[i] = records;
  }
  chunk.known = known;
  chunk.values = values;
}

// Whether a chunk converted with a guess holds the records that the values
// `carried` give: each value guessed wrong was supplied before its first
// record (and before its stop).
bool guess_holds(const Chunk& chunk, const RecordValues& carried, bool auto_abscissa) {
  if (chunk.short_of_memory) return false;
  for (int i = auto_abscissa ? 1 : 0; i < 3; ++i) {
    if (bits_of(value_at(chunk.guess, i)) == bits_of(value_at(carried, i))) continue;
    if (chunk.before_supply[i] > 0 || (chunk.stopped && (chunk.known & (1u << i)) == 0)) return false;
  }
  return true;
}

// The input cut into chunks of whole lines, with the text-mode rules of
// LineFramer: the first Ctrl-Z ends the data, a line longer than a chunk
// grows it, and a line that a failed read leaves unfinished is dropped.
class ChunkCutter {
 public:
  explicit ChunkCutter(ByteSource& source) : source_(source) {}

  // Fills `chunk` with the next lines, prepared; false when the data have
  // ended, failure() then telling how.
  bool next(Chunk& chunk) {
    if (ended_ && carry_size_ == 0) return false;
    std::size_t size = carry_size_;
    while (chunk.capacity < size) {
      if (!chunk.grow(0)) return fail_for_memory();
    }
    if (size > 0) std::memcpy(chunk.text.get(), carry_.get(), size);
    carry_size_ = 0;
    for (;;) {
      while (!ended_ && size < chunk.capacity) {
        int error = 0;
        const long got = source_.read(chunk.text.get() + size, chunk.capacity - size, error);
        if (got <= 0) {
          ended_ = true;
          failure_ = got < 0 ? Status::read_error(error) : Status::ok();
          break;
        }
        const char* stop = find_end_of_data(chunk.text.get() + size, static_cast<std::size_t>(got));
        if (stop != nullptr) {
          // The end of the data: its line is the last.
          size = static_cast<std::size_t>(stop - chunk.text.get());
          ended_ = true;
          break;
        }
        size += static_cast<std::size_t>(got);
      }
      std::size_t end = size;
      while (end > 0 && chunk.text[end - 1] != '\n') --end;
      if (ended_) {
        if (!failure_.is_ok()) size = end;  // the unfinished line is dropped
        break;
      }
      if (end > 0) {
        if (!keep(chunk.text.get() + end, size - end)) {
          // The whole lines go on; the unfinished one is lost for memory.
          ended_ = true;
          failure_ = Status::read_error(ENOMEM);
        }
        size = end;
        break;
      }
      // A line longer than the chunk: its text ends at a NUL, and the rest
      // of it is passed over; else the chunk grows.
      if (const char* nul = find_end_of_text(chunk.text.get(), size); nul != nullptr) {
        size = static_cast<std::size_t>(nul - chunk.text.get()) + 1;
        if (!skip_to_line_feed(chunk, size)) return fail_for_memory();
        continue;
      }
      if (!chunk.grow(size)) return fail_for_memory();
    }
    if (size == 0 && ended_) return false;
    chunk.size = prepare_chunk(chunk.text.get(), size);
    std::memset(chunk.text.get() + chunk.size + 1, 0, TextInput::kLinePadding);
    return true;
  }

  Status failure() const { return failure_; }

 private:
  // Reads past the rest of a line after a NUL, keeping what follows its
  // line feed at `size`; a Ctrl-Z before the line feed ends the data.
  // False when no room for the reads can be had.
  bool skip_to_line_feed(Chunk& chunk, std::size_t& size) {
    if (chunk.capacity - size < kChunkBytes / 2 && !chunk.grow(size)) return false;
    char* const room = chunk.text.get() + size;
    while (!ended_) {
      int error = 0;
      const long got = source_.read(room, chunk.capacity - size, error);
      if (got <= 0) {
        ended_ = true;
        failure_ = got < 0 ? Status::read_error(error) : Status::ok();
        return true;
      }
      const auto count = static_cast<std::size_t>(got);
      const char* stop = find_end_of_data(room, count);
      const char* feed = static_cast<const char*>(std::memchr(room, '\n', count));
      if (stop != nullptr && (feed == nullptr || stop < feed)) {
        ended_ = true;
        return true;
      }
      if (feed != nullptr) {
        // What follows, up to a Ctrl-Z in it.
        const std::size_t kept =
            static_cast<std::size_t>((stop != nullptr ? stop : room + count) - feed);
        std::memmove(room, feed, kept);
        size += kept;
        ended_ = stop != nullptr;
        return true;
      }
    }
    return true;
  }

  // Keeps the `count` bytes at `bytes` for the next chunk; false when the
  // memory for them cannot be had.
  bool keep(const char* bytes, std::size_t count) {
    if (carry_capacity_ < count) {
      Array<char> larger = allocate_array<char>(count);
      if (larger == nullptr) return false;
      carry_ = std::move(larger);
      carry_capacity_ = count;
    }
    if (count > 0) std::memcpy(carry_.get(), bytes, count);
    carry_size_ = count;
    return true;
  }

  bool fail_for_memory() {
    ended_ = true;
    carry_size_ = 0;
    failure_ = Status::read_error(ENOMEM);  // a line too long for memory
    return false;
  }

  ByteSource& source_;
  Array<char> carry_;  // the start of the next chunk's first line
  std::size_t carry_size_ = 0;
  std::size_t carry_capacity_ = 0;
  bool ended_ = false;
  Status failure_;
};

enum class SlotState : unsigned char { free, queued, converting, converted };

class RecordPipeline;

struct Worker {
  port::Thread thread;
  RecordPipeline* pipeline = nullptr;
};

// The calling thread reads the chunks into free slots and commits the
// converted ones in order; the workers, and the calling thread when it has
// nothing else to do, convert them in the order they were read. Generated
// abscissas follow each other by repeated addition: each chunk in turn
// advances the chain by its data lines before it is converted.
class RecordPipeline {
 public:
  RecordPipeline(ByteSource& source, const zabs_settings& settings, const zabs_handler& handler, unsigned threads)
      : cutter_(source),
        handler_(handler),
        sink_(handler),
        output_(sink_, false),
        settings_(run_settings(settings)),
        threads_(threads < kMaxThreads ? threads : kMaxThreads),
        chain_start_(settings_.start) {}
  RecordPipeline(const RecordPipeline&) = delete;
  RecordPipeline& operator=(const RecordPipeline&) = delete;
  ~RecordPipeline() { stop_workers(); }

  bool allocate() EXCLUDES(mutex_) {
    slots_ = allocate_array<Chunk>(threads_ + 3);
    workers_ = allocate_array<Worker>(threads_ - 1);
    if (slots_ == nullptr || workers_ == nullptr) return false;
    slot_count_ = threads_ + 3;
    {
      MutexLock lock(mutex_);
      states_ = allocate_array<SlotState>(slot_count_);
      if (states_ == nullptr) return false;
      for (std::size_t i = 0; i < slot_count_; ++i) states_[i] = SlotState::free;
    }
    for (std::size_t i = 0; i < slot_count_; ++i) {
      if (!slots_[i].allocate(kChunkBytes)) return false;
    }
    return true;
  }

  // Starts the workers; false when none started.
  bool start_workers() {
    for (std::size_t i = 0; i + 1 < threads_; ++i) {
      Worker& worker = workers_[i];
      worker.pipeline = this;
      if (worker.thread.start(&RecordPipeline::work_on, &worker, kWorkerStack) != 0) break;
      ++started_;
    }
    return started_ > 0;
  }

  // Converts the input; hands out all output before it returns.
  Outcome run() EXCLUDES(mutex_);

 private:
  static void work_on(void* worker) { static_cast<Worker*>(worker)->pipeline->work(); }
  void work() EXCLUDES(mutex_);
  // Converts the next queued chunk (the mutex released meanwhile).
  void convert_next() REQUIRES(mutex_);
  // Hands out chunk `chunk`'s records; false when the run ends with it.
  bool commit(Chunk& chunk);
  bool hand_out(zabs_record& record);
  void stop_workers() EXCLUDES(mutex_);

  ChunkCutter cutter_;
  const zabs_handler& handler_;
  HandlerSink sink_;
  TextOutput output_;
  const RunSettings settings_;
  const unsigned threads_;
  Array<Chunk> slots_;  // each owned by the thread whose turn its state gives
  std::size_t slot_count_ = 0;
  Array<Worker> workers_;  // threads_ - 1 of them
  std::size_t started_ = 0;

  // Of the committing (calling) thread alone.
  RecordValues carried_;
  std::uint64_t lines_ = 0;
  Outcome outcome_;

  Mutex mutex_;
  // Each woken by name, one thread at a time where one can use it: the
  // workers when a chunk is queued, the calling thread when one is
  // converted, the chain's waiters when it moves; all when the run stops.
  std::condition_variable queued_chunk_, converted_chunk_, chain_moved_;
  Array<SlotState> states_ GUARDED_BY(mutex_);
  std::uint64_t queued_ GUARDED_BY(mutex_) = 0;
  std::uint64_t claimed_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  RecordValues guess_ GUARDED_BY(mutex_);  // the values of the chunk converted last that supplied each
  std::uint64_t guess_from_[3] GUARDED_BY(mutex_) = {};
  std::uint64_t chain_index_ GUARDED_BY(mutex_) = 0;
  double chain_start_ GUARDED_BY(mutex_);
  bool chain_broken_ GUARDED_BY(mutex_) = false;
};

void RecordPipeline::convert_next() {
  const std::uint64_t index = claimed_++;
  Chunk& chunk = slots_[index % slot_count_];
  states_[index % slot_count_] = SlotState::converting;
  const RecordValues guess = guess_;
  RunSettings settings = settings_;
  mutex_.unlock();
  if (settings.auto_abscissa) {
    const std::uint64_t data_lines = count_data_lines(std::string_view(chunk.text.get(), chunk.size));
    mutex_.lock();
    while (!stopping_ && !chain_broken_ && chain_index_ != index) mutex_.wait(chain_moved_);
    chunk.skipped = stopping_ || chain_broken_;
    double start = chain_start_;
    mutex_.unlock();
    if (!chunk.skipped) {
      chunk.start = start;
      for (std::uint64_t i = 0; i < data_lines && !is_fault(start); ++i) start = add_step(start, settings.step);
      mutex_.lock();
      chain_index_ = index + 1;
      chain_start_ = start;
      chain_broken_ = is_fault(start);  // the chunk's conversion meets the fault at its line
      chain_moved_.notify_all();
      mutex_.unlock();
    }
    settings.start = chunk.start;
  }
  if (!chunk.skipped) {
    chunk.records.clear();
    convert_chunk_records(chunk, settings, guess, 0, [&](const zabs_record& record) {
      if (chunk.records.push(record)) return true;
      chunk.short_of_memory = true;
      return false;
    });
  }
  mutex_.lock();
  states_[index % slot_count_] = SlotState::converted;
  double RecordValues::*const fields[] = {&RecordValues::abscissa, &RecordValues::real, &RecordValues::imag};
  for (int i = 0; i < 3; ++i) {
    if (!chunk.skipped && (chunk.known & (1u << i)) != 0 && index >= guess_from_[i]) {
      guess_.*fields[i] = chunk.values.*fields[i];
      guess_from_[i] = index;
    }
  }
  converted_chunk_.notify_one();
}

void RecordPipeline::work() {
  MutexLock lock(mutex_);
  for (;;) {
    while (!stopping_ && claimed_ >= queued_) mutex_.wait(queued_chunk_);
    if (stopping_) return;
    convert_next();
  }
}

bool RecordPipeline::hand_out(zabs_record& record) {
  record.line += lines_;
  if (handler_.write != nullptr) {
    if (Status status = output_.write(std::string_view(record.output, record.output_size)); !status.is_ok()) {
      outcome_ = outcome_of(status);
      return false;
    }
  }
  if (handler_.record(handler_.context, &record) != 0) {
    outcome_ = outcome_of(ZABS_STOPPED);
    return false;
  }
  return true;
}

bool RecordPipeline::commit(Chunk& chunk) {
  if (chunk.skipped) {
    outcome_ = outcome_of(ZABS_INTERNAL_ERROR);  // the chunk before it stops the run
    return false;
  }
  bool go_on = true;
  if (guess_holds(chunk, carried_, settings_.auto_abscissa)) {
    const char* output = chunk.output.text().data();
    for (zabs_record& record : chunk.records) {
      record.output = output;
      output += record.output_size;
      if (!hand_out(record)) return false;
    }
  } else {
    // Converted again with the values carried in, each record handed out
    // as it is made.
    RunSettings settings = settings_;
    settings.start = chunk.start;
    convert_chunk_records(chunk, settings, carried_, kAllKnown, [&](zabs_record& record) {
      record.output = chunk.output.text().data() + (chunk.output.text().size() - record.output_size);
      go_on = hand_out(record);
      chunk.output.clear();
      return go_on;
    });
    if (!go_on) return false;
    if (chunk.short_of_memory) {
      outcome_ = outcome_of(Status::out_of_memory());
      return false;
    }
  }
  carried_ = choose(chunk.known, chunk.values, carried_);
  lines_ += chunk.lines;
  if (chunk.stopped) {
    outcome_ = outcome_of(stop_status(chunk.stop));
    outcome_.lines = lines_;
    return false;
  }
  return true;
}

Outcome RecordPipeline::run() {
  bool input_ended = false;
  std::uint64_t committed = 0;
  mutex_.lock();
  for (;;) {
    // The converted chunks, in order.
    bool go_on = true;
    while (go_on && committed < queued_ && states_[committed % slot_count_] == SlotState::converted) {
      Chunk& chunk = slots_[committed % slot_count_];
      mutex_.unlock();
      go_on = commit(chunk);
      mutex_.lock();
      states_[committed % slot_count_] = SlotState::free;
      ++committed;
    }
    if (!go_on) break;
    if (input_ended && committed == queued_) {
      outcome_ = outcome_of(cutter_.failure());
      break;
    }
    if (!input_ended && queued_ - committed < slot_count_) {
      const std::uint64_t index = queued_;
      mutex_.unlock();
      const bool read = cutter_.next(slots_[index % slot_count_]);
      mutex_.lock();
      if (read) {
        states_[index % slot_count_] = SlotState::queued;
        ++queued_;
        queued_chunk_.notify_one();
      } else {
        input_ended = true;
      }
      continue;
    }
    if (claimed_ < queued_) {
      convert_next();
      continue;
    }
    mutex_.wait(converted_chunk_);
  }
  stopping_ = true;
  queued_chunk_.notify_all();
  chain_moved_.notify_all();
  mutex_.unlock();
  finish_output(output_, outcome_);
  return outcome_;
}

void RecordPipeline::stop_workers() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    queued_chunk_.notify_all();
    chain_moved_.notify_all();
  }
  for (std::size_t i = 0; i < started_; ++i) workers_[i].thread.join();
  started_ = 0;
}

}  // namespace

bool convert_record_chunks(ByteSource& source, const zabs_settings& settings, const zabs_handler& handler,
                           unsigned threads, Outcome& outcome) {
  RecordPipeline pipeline(source, settings, handler, threads);
  if (!pipeline.allocate() || !pipeline.start_workers()) return false;
  outcome = pipeline.run();
  return true;
}

}  // namespace zabs::library
