#include "conversion/parallel_conversion.h"

#include <algorithm>
#include <cassert>
#include <cfenv>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "conversion/arithmetic.h"
#include "conversion/chunk_conversion.h"
#include "conversion/chunk_reader.h"
#include "conversion/read_ahead.h"
#include "streams/text_input.h"

namespace zabs {

namespace {

// More workers than this would only wait for the one writer, and the
// memory grows with the workers.
constexpr unsigned kMaxWorkers = 64;

constexpr std::uint64_t kNoChunk = static_cast<std::uint64_t>(-1);

// One chunk on its way: read and converted by a worker, committed by the
// calling thread.
struct Slot {
  InputChunk input;
  ChunkResult result;
  std::size_t text_size = 0;  // the prepared text's size
  bool done = false;          // converted (guarded by the pipeline's mutex)
  bool skipped = false;       // not converted: the run stops before it
};

// The workers take turns at reading the next chunk into a free slot and
// then convert it; the calling thread commits the chunks in order and frees
// their slots. All shared state is guarded by one mutex, taken a few times
// per chunk.
class Pipeline {
 public:
  Pipeline(const ParallelPlan& plan, const RunSettings& settings, ChunkReader& reader);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() { stop(); }

  // Allocates the slots' buffers; false when they cannot be had.
  bool allocate();
  // Starts up to `count` workers; returns how many started.
  std::size_t start_workers(unsigned count);
  // Commits every chunk in order until the data end or a failure; returns
  // what ended it.
  Status run(TextOutput& output, RunSettings& settings);

 private:
  void work();
  void convert(Slot& slot, std::uint64_t index);
  void stop();

  const ParallelPlan plan_;
  const RunSettings settings_;  // the generated abscissa of the first chunk
  ChunkReader& reader_;         // used by the worker that is reading
  std::fenv_t environment_;     // the calling thread's arithmetic settings, for the workers
  std::size_t slot_count_ = 0;
  std::size_t wake_batch_ = 1;  // free slots for which the writer wakes a worker
  std::unique_ptr<Slot[]> slots_;
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable work_;   // workers wait for a free slot to read into
  std::condition_variable done_;   // the calling thread waits for the chunk to commit
  std::condition_variable chain_;  // workers wait for their chunk's first abscissa
  std::uint64_t read_ = 0;         // chunks read
  std::uint64_t committed_ = 0;    // chunks committed, whose slots are free again
  bool reading_ = false;           // a worker is reading the next chunk
  std::uint64_t long_chunk_ = kNoChunk;  // an uncommitted chunk made larger by a long line
  bool read_all_ = false;          // the last chunk has been read
  bool stopping_ = false;
  // The generated abscissas: chunk chain_index_ starts at chain_start_,
  // unless an earlier chunk's advance overflowed (chain_broken_).
  std::uint64_t chain_index_ = 0;
  double chain_start_ = 0.0;
  bool chain_broken_ = false;
};

Pipeline::Pipeline(const ParallelPlan& plan, const RunSettings& settings, ChunkReader& reader)
    : plan_(plan), settings_(settings), reader_(reader), chain_start_(settings.start) {
  std::fegetenv(&environment_);
}

bool Pipeline::allocate() {
  // Twice as many chunks as workers, so that the workers have chunks to
  // convert while the oldest waits to be committed.
  slot_count_ = 2 * static_cast<std::size_t>(plan_.threads) + 2;
  wake_batch_ = slot_count_ / 4;
  slots_.reset(new (std::nothrow) Slot[slot_count_]);
  if (slots_ == nullptr) return false;
  for (std::size_t i = 0; i < slot_count_; ++i) {
    if (!slots_[i].input.allocate(plan_.chunk_bytes) ||
        !slots_[i].result.allocate(plan_.output_bytes, plan_.hole_capacity)) {
      return false;
    }
  }
  return true;
}

std::size_t Pipeline::start_workers(unsigned count) {
  try {
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
  } catch (...) {
    // Too few resources for more threads: the ones started do the work.
  }
  return workers_.size();
}

Status Pipeline::run(TextOutput& output, RunSettings& settings) {
  RecordValues values;
  Status status;
  for (std::uint64_t index = 0;; ++index) {
    Slot& slot = slots_[index % slot_count_];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [&] { return (index < read_ && slot.done) || (read_all_ && index == read_); });
      if (index == read_) break;  // every chunk committed
    }
    assert(!slot.skipped);
    status = commit_chunk(slot.result, std::string_view(slot.input.data(), slot.text_size), output, settings,
                          values);
    if (status.is_ok() && slot.input.last()) status = slot.input.status();
    if (!status.is_ok()) break;
    slot.input.shrink(plan_.chunk_bytes);
    // Waking a worker costs the writer more than a commit: it is done when a
    // quarter of the slots are free, and the worker that reads then hands
    // on to the next (see work).
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      committed_ = index + 1;
      const bool long_committed = long_chunk_ == index;
      if (long_committed) long_chunk_ = kNoChunk;
      wake = !reading_ && !read_all_ && (long_committed || committed_ + slot_count_ - read_ >= wake_batch_);
    }
    if (wake) work_.notify_one();
  }
  stop();
  return status;
}

void Pipeline::work() {
  std::fesetenv(&environment_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // While a chunk made larger by a long line waits to be committed, no
    // other is read, so that memory grows with one long line, not with one
    // in each slot.
    work_.wait(lock, [&] {
      return stopping_ ||
             (!reading_ && !read_all_ && long_chunk_ == kNoChunk && read_ - committed_ < slot_count_);
    });
    if (stopping_) return;
    const std::uint64_t index = read_;
    Slot& slot = slots_[index % slot_count_];
    slot.done = false;
    reading_ = true;
    lock.unlock();
    reader_.fill(slot.input);
    lock.lock();
    reading_ = false;
    read_all_ = reader_.ended();
    if (slot.input.capacity() > plan_.chunk_bytes) long_chunk_ = index;
    ++read_;
    const bool read_all = read_all_;
    lock.unlock();
    // The next reader may start, and the writer may learn the end.
    work_.notify_one();
    if (read_all) done_.notify_one();
    convert(slot, index);
    lock.lock();
    slot.done = true;
    done_.notify_one();
  }
}

void Pipeline::convert(Slot& slot, std::uint64_t index) {
  slot.skipped = false;
  slot.text_size = prepare_chunk(slot.input.data(), slot.input.size());
  const std::string_view text(slot.input.data(), slot.text_size);
  RunSettings settings = settings_;
  if (settings.auto_abscissa) {
    // The abscissas of the chunk follow those before it by repeated
    // addition, which has no shortcut: each chunk in turn advances the
    // chain by its number of data lines, which it counts first.
    const std::uint64_t lines = count_data_lines(text);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      chain_.wait(lock, [&] { return stopping_ || chain_broken_ || chain_index_ == index; });
      if (stopping_ || chain_broken_) {
        // An earlier chunk's advance overflows: the run stops there.
        slot.skipped = true;
        return;
      }
      settings.start = chain_start_;
    }
    double next = settings.start;
    bool broken = false;
    try {
      for (std::uint64_t i = 0; i < lines; ++i) next = add_step(next, settings.step);
    } catch (const FloatingPointTrap&) {
      broken = true;  // the chunk's conversion meets the same fault at its line
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chain_index_ = index + 1;
      chain_start_ = next;
      chain_broken_ = broken;
    }
    chain_.notify_all();
  }
  convert_chunk(text, settings, slot.result);
}

void Pipeline::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  chain_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

}  // namespace

ParallelPlan default_plan(unsigned threads) {
  ParallelPlan plan;
  plan.threads = std::min(threads, kMaxWorkers);
  plan.chunk_bytes = 256 * 1024;
  plan.output_bytes = 4 * plan.chunk_bytes;
  plan.hole_capacity = 256;
  plan.read_ahead_bytes = 1024 * 1024;
  plan.large_read = 16 * 1024;
  return plan;
}

Status convert_input(ByteSource& source, TextOutput& output, RunSettings& settings, const ParallelPlan& plan) {
  if (plan.threads <= 1) {
    TextInput input(source);
    return convert_stream(input, output, settings);
  }
  assert(plan.chunk_bytes > 0 && plan.output_bytes > 0 && plan.read_ahead_bytes > 0);
  ReadAhead ahead(source);
  if (ahead.arrives_in_large_blocks(plan.read_ahead_bytes, plan.large_read)) {
    ChunkReader reader(ahead, plan.chunk_bytes);
    Pipeline pipeline(plan, settings, reader);
    if (reader.ready() && pipeline.allocate() && pipeline.start_workers(plan.threads) > 0) {
      return pipeline.run(output, settings);
    }
  }
  // Nothing has been read beyond what was read ahead.
  TextInput input(ahead);
  return convert_stream(input, output, settings);
}

Status convert_input(ByteSource& source, TextOutput& output, RunSettings& settings, unsigned threads) {
  return convert_input(source, output, settings, default_plan(threads));
}

}  // namespace zabs
