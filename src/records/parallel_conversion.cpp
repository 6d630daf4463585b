#include "parallel_conversion.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "array.h"
#include "arithmetic.h"
#include "chunk_conversion.h"
#include "chunk_reader.h"
#include "read_ahead.h"
#include "text_input.h"

namespace zabs {

namespace {

// More threads than this would only wait for the one that commits, and
// the memory grows with the threads.
constexpr unsigned kMaxThreads = 64;

constexpr std::uint64_t kNoChunk = static_cast<std::uint64_t>(-1);

constexpr unsigned kNobody = static_cast<unsigned>(-1);

// One chunk on its way: read, converted and committed by the threads.
struct Slot {
  InputChunk input;
  ChunkResult result;
  std::size_t text_size = 0;     // the prepared text's size
  bool done = false;             // converted
  bool skipped = false;          // not converted: the run stops before it
  unsigned chain_waiter = kNobody;  // the thread waiting for this chunk's first abscissa
};

// A thread's own wake-up: each thread sleeps on a condition of its own and
// is woken by name, so that a wake-up goes to the thread that can use it,
// and no condition ever has more than one waiter (with several, a signal
// can be lost in some C libraries). Guarded by the pipeline's mutex.
struct Sleeper {
  std::condition_variable condition;
  bool asleep = false;
  bool woken = false;
};

// The threads, the calling one among them, take turns at reading the next
// chunk into a free slot and then convert it. A thread that finds the
// oldest uncommitted chunk converted and nobody committing commits it and
// those converted after it, in order, and frees their slots; so no thread
// waits only to write, and as many threads as processors keep them all
// busy. All shared state is guarded by one mutex, taken a few times per
// chunk.
class Pipeline {
 public:
  // The chunks are committed to `output` and `settings` (the generated
  // abscissa goes on from there), by whichever thread commits.
  Pipeline(const ParallelPlan& plan, TextOutput& output, RunSettings& settings, ChunkReader& reader);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() { stop(); }

  // Allocates the slots and the threads' wake-ups; false when they cannot
  // be had.
  bool allocate();
  // Starts up to plan.threads - 1 threads beside the calling one; returns
  // how many started.
  std::size_t start_workers();
  // Takes part in the work until every chunk is committed in order, the
  // data end or a failure; returns what ended it.
  Status run();

 private:
  void work(unsigned self);
  // With the lock held: reads the next chunk and converts it.
  void read_and_convert(unsigned self, std::unique_lock<std::mutex>& lock);
  void convert(Slot& slot, std::uint64_t index, unsigned self, std::unique_lock<std::mutex>& lock);
  // With the lock held: commits the oldest chunks while they are converted.
  void commit_converted(std::unique_lock<std::mutex>& lock);
  // With the lock held: whether the oldest uncommitted chunk is converted.
  bool oldest_converted() const { return committed_ < read_ && slots_[committed_ % slot_count_].done; }
  // With the lock held: whether a thread may commit now.
  bool can_commit() const { return !committing_ && oldest_converted(); }
  // With the lock held: whether a thread may read the next chunk now.
  bool can_read() const {
    return !reading_ && !read_all_ && long_chunk_ == kNoChunk && read_ - committed_ < slot_count_;
  }
  // With the lock held: sleeps until woken, the lock released meanwhile.
  void sleep(unsigned self, std::unique_lock<std::mutex>& lock);
  // With the lock held: wakes `thread` if it sleeps.
  void wake(unsigned thread);
  // With the lock held: wakes a thread that sleeps for want of work.
  void wake_idle();
  // With the lock held: ends the run for every thread.
  void finish(Status status);
  void stop();

  const ParallelPlan plan_;
  const RunSettings settings_;  // the generated abscissa of the first chunk
  ChunkReader& reader_;         // used by the thread that is reading
  std::size_t slot_count_ = 0;
  std::size_t wake_batch_ = 1;  // free slots for which a commit wakes a thread
  Array<Slot> slots_;
  Array<Sleeper> sleepers_;  // the workers', then the calling thread's
  Array<unsigned> idle_;        // the threads asleep for want of work
  std::vector<std::thread> workers_;
  unsigned caller_ = 0;  // the calling thread's sleeper
  // The committing thread's alone, handed on with the lock.
  TextOutput& output_;
  RunSettings& run_settings_;
  RecordValues values_;

  std::mutex mutex_;
  std::size_t idle_count_ = 0;
  std::uint64_t read_ = 0;       // chunks read
  std::uint64_t committed_ = 0;  // chunks committed, whose slots are free again
  std::uint64_t long_chunk_ = kNoChunk;  // an uncommitted chunk made larger by a long line
  bool reading_ = false;                 // a thread is reading the next chunk
  bool read_all_ = false;                // the last chunk has been read
  bool committing_ = false;              // a thread is committing chunks
  bool stopping_ = false;
  Status status_;  // what ended the run, once stopping_
  // The generated abscissas: chunk chain_index_ starts at chain_start_,
  // unless an earlier chunk's advance overflowed (chain_broken_).
  std::uint64_t chain_index_ = 0;
  double chain_start_ = 0.0;
  bool chain_broken_ = false;
};

Pipeline::Pipeline(const ParallelPlan& plan, TextOutput& output, RunSettings& settings, ChunkReader& reader)
    : plan_(plan),
      settings_(settings),
      reader_(reader),
      caller_(plan.threads - 1),
      output_(output),
      run_settings_(settings),
      chain_start_(settings.start) {
  assert(plan.threads >= 1);
}

bool Pipeline::allocate() {
  // Twice as many chunks as threads, so that the threads have chunks to
  // convert while the oldest waits to be committed.
  slot_count_ = 2 * static_cast<std::size_t>(plan_.threads) + 2;
  wake_batch_ = slot_count_ / 4;
  slots_ = allocate_array<Slot>(slot_count_);
  sleepers_ = allocate_array<Sleeper>(plan_.threads);
  idle_ = allocate_array<unsigned>(plan_.threads);
  if (slots_ == nullptr || sleepers_ == nullptr || idle_ == nullptr) return false;
  for (std::size_t i = 0; i < slot_count_; ++i) {
    if (!slots_[i].input.allocate(plan_.chunk_bytes) ||
        !slots_[i].result.allocate(plan_.output_bytes, plan_.hole_capacity)) {
      return false;
    }
  }
  return true;
}

std::size_t Pipeline::start_workers() {
  try {
    workers_.reserve(plan_.threads - 1);
    for (unsigned i = 0; i < caller_; ++i) workers_.emplace_back([this, i] { work(i); });
  } catch (...) {
    // Too few resources for more threads: the ones started do the work.
  }
  return workers_.size();
}

void Pipeline::sleep(unsigned self, std::unique_lock<std::mutex>& lock) {
  Sleeper& sleeper = sleepers_[self];
  sleeper.asleep = true;
  sleeper.woken = false;
  sleeper.condition.wait(lock, [&] { return sleeper.woken; });
}

void Pipeline::wake(unsigned thread) {
  Sleeper& sleeper = sleepers_[thread];
  if (!sleeper.asleep) return;
  sleeper.asleep = false;
  sleeper.woken = true;
  sleeper.condition.notify_one();
}

void Pipeline::wake_idle() {
  if (idle_count_ > 0) wake(idle_[--idle_count_]);
}

Status Pipeline::run() {
  work(caller_);
  stop();
  return status_;
}

void Pipeline::finish(Status status) {
  status_ = status;
  stopping_ = true;
  for (unsigned i = 0; i < plan_.threads; ++i) wake(i);
}

void Pipeline::work(unsigned self) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (can_commit()) {
      commit_converted(lock);
    } else if (can_read()) {
      read_and_convert(self, lock);
    } else {
      idle_[idle_count_++] = self;  // until wake_idle takes it off
      sleep(self, lock);
    }
  }
}

void Pipeline::commit_converted(std::unique_lock<std::mutex>& lock) {
  committing_ = true;
  while (!stopping_ && oldest_converted()) {
    const std::uint64_t index = committed_;
    Slot& slot = slots_[index % slot_count_];
    lock.unlock();
    assert(!slot.skipped);
    const std::string_view text(slot.input.data(), slot.text_size);
    Status status = commit_chunk(slot.result, text, output_, run_settings_, values_);
    if (status.is_ok() && slot.input.last()) status = slot.input.status();
    if (status.is_ok()) slot.input.shrink(plan_.chunk_bytes);
    lock.lock();
    if (!status.is_ok()) {
      committing_ = false;
      return finish(status);
    }
    committed_ = index + 1;
    // Waking a thread costs more than a commit: it is done when a quarter
    // of the slots are free (or a long line's chunk has left), and the
    // thread that reads then hands on to the next (see read_and_convert).
    const bool long_committed = long_chunk_ == index;
    if (long_committed) long_chunk_ = kNoChunk;
    if (can_read() && (long_committed || committed_ + slot_count_ - read_ >= wake_batch_)) wake_idle();
  }
  committing_ = false;
  if (read_all_ && committed_ == read_) finish(Status::ok());  // every chunk committed
}

void Pipeline::read_and_convert(unsigned self, std::unique_lock<std::mutex>& lock) {
  const std::uint64_t index = read_;
  Slot& slot = slots_[index % slot_count_];
  slot.done = false;
  slot.skipped = false;
  reading_ = true;
  lock.unlock();
  reader_.fill(slot.input);
  lock.lock();
  reading_ = false;
  read_all_ = reader_.ended();
  // While a chunk made larger by a long line waits to be committed, no
  // other is read, so that memory grows with one long line, not with one
  // in each slot.
  if (slot.input.capacity() > plan_.chunk_bytes) long_chunk_ = index;
  ++read_;
  if (can_read()) wake_idle();  // the next reader
  convert(slot, index, self, lock);
  // The thread goes on to commit it when it is the oldest.
  slot.done = true;
}

// Called and returns with the lock held; converts with it released.
void Pipeline::convert(Slot& slot, std::uint64_t index, unsigned self, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  slot.text_size = prepare_chunk(slot.input.data(), slot.input.size());
  const std::string_view text(slot.input.data(), slot.text_size);
  RunSettings settings = settings_;
  if (settings.auto_abscissa) {
    // The abscissas of the chunk follow those before it by repeated
    // addition, which has no shortcut: each chunk in turn advances the
    // chain by its number of data lines, which it counts first.
    const std::uint64_t lines = count_data_lines(text);
    lock.lock();
    while (!stopping_ && !chain_broken_ && chain_index_ != index) {
      slot.chain_waiter = self;
      sleep(self, lock);
    }
    slot.chain_waiter = kNobody;
    if (stopping_ || chain_broken_) {
      // An earlier chunk's advance overflows: the run stops there.
      slot.skipped = true;
      return;
    }
    settings.start = chain_start_;
    lock.unlock();
    double next = settings.start;
    bool broken = false;
    try {
      for (std::uint64_t i = 0; i < lines; ++i) next = add_step(next, settings.step);
    } catch (const FloatingPointTrap&) {
      broken = true;  // the chunk's conversion meets the same fault at its line
    }
    lock.lock();
    chain_index_ = index + 1;
    chain_start_ = next;
    chain_broken_ = broken;
    // The worker of the next chunk, or every one waiting when the chain
    // ends here.
    for (std::size_t i = 0; i < slot_count_; ++i) {
      Slot& waiting = slots_[i];
      if (waiting.chain_waiter != kNobody && (broken || &waiting == &slots_[(index + 1) % slot_count_])) {
        wake(waiting.chain_waiter);
      }
    }
    lock.unlock();
  }
  convert_chunk(text, settings, slot.result);
  lock.lock();
}

void Pipeline::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (sleepers_ != nullptr) {
      for (unsigned i = 0; i < plan_.threads; ++i) wake(i);
    }
  }
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

}  // namespace

ParallelPlan default_plan(unsigned threads) {
  ParallelPlan plan;
  plan.threads = std::min(threads, kMaxThreads);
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
    Pipeline pipeline(plan, output, settings, reader);
    if (reader.ready() && pipeline.allocate() && pipeline.start_workers() > 0) {
      return pipeline.run();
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
