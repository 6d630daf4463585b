#include "conversion/parallel_conversion.h"

#include <algorithm>
#include <cassert>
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

constexpr unsigned kNobody = static_cast<unsigned>(-1);

// One chunk on its way: read and converted by a worker, committed by the
// calling thread.
struct Slot {
  InputChunk input;
  ChunkResult result;
  std::size_t text_size = 0;     // the prepared text's size
  bool done = false;             // converted
  bool skipped = false;          // not converted: the run stops before it
  unsigned chain_waiter = kNobody;  // the worker waiting for this chunk's first abscissa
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

// The workers take turns at reading the next chunk into a free slot and
// then convert it; the calling thread, the writer, commits the chunks in
// order and frees their slots. All shared state is guarded by one mutex,
// taken a few times per chunk.
class Pipeline {
 public:
  Pipeline(const ParallelPlan& plan, const RunSettings& settings, ChunkReader& reader);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() { stop(); }

  // Allocates the slots and the workers' wake-ups; false when they cannot
  // be had.
  bool allocate();
  // Starts up to plan.threads workers; returns how many started.
  std::size_t start_workers();
  // Commits every chunk in order until the data end or a failure; returns
  // what ended it.
  Status run(TextOutput& output, RunSettings& settings);

 private:
  void work(unsigned self);
  void convert(Slot& slot, std::uint64_t index, unsigned self, std::unique_lock<std::mutex>& lock);
  // Whether a worker may read the next chunk now.
  bool can_read() const {
    return !reading_ && !read_all_ && long_chunk_ == kNoChunk && read_ - committed_ < slot_count_;
  }
  // With the lock held: sleeps until woken, the lock released meanwhile.
  void sleep(unsigned self, std::unique_lock<std::mutex>& lock);
  // With the lock held: wakes `thread` if it sleeps.
  void wake(unsigned thread);
  // With the lock held: wakes a worker that sleeps for want of a chunk.
  void wake_idle();
  void stop();

  const ParallelPlan plan_;
  const RunSettings settings_;  // the generated abscissa of the first chunk
  ChunkReader& reader_;         // used by the worker that is reading
  std::size_t slot_count_ = 0;
  std::size_t wake_batch_ = 1;  // free slots for which the writer wakes a worker
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<Sleeper[]> sleepers_;  // the workers', then the writer's
  std::unique_ptr<unsigned[]> idle_;     // the workers asleep for want of a chunk
  std::vector<std::thread> workers_;
  unsigned writer_ = 0;  // the writer's sleeper

  std::mutex mutex_;
  std::size_t idle_count_ = 0;
  std::uint64_t read_ = 0;       // chunks read
  std::uint64_t committed_ = 0;  // chunks committed, whose slots are free again
  std::uint64_t awaited_ = kNoChunk;     // the chunk the writer sleeps for
  std::uint64_t long_chunk_ = kNoChunk;  // an uncommitted chunk made larger by a long line
  bool reading_ = false;                 // a worker is reading the next chunk
  bool read_all_ = false;                // the last chunk has been read
  bool stopping_ = false;
  // The generated abscissas: chunk chain_index_ starts at chain_start_,
  // unless an earlier chunk's advance overflowed (chain_broken_).
  std::uint64_t chain_index_ = 0;
  double chain_start_ = 0.0;
  bool chain_broken_ = false;
};

Pipeline::Pipeline(const ParallelPlan& plan, const RunSettings& settings, ChunkReader& reader)
    : plan_(plan), settings_(settings), reader_(reader), writer_(plan.threads), chain_start_(settings.start) {}

bool Pipeline::allocate() {
  // Twice as many chunks as workers, so that the workers have chunks to
  // convert while the oldest waits to be committed.
  slot_count_ = 2 * static_cast<std::size_t>(plan_.threads) + 2;
  wake_batch_ = slot_count_ / 4;
  slots_.reset(new (std::nothrow) Slot[slot_count_]);
  sleepers_.reset(new (std::nothrow) Sleeper[plan_.threads + 1]);
  idle_.reset(new (std::nothrow) unsigned[plan_.threads]);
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
    workers_.reserve(plan_.threads);
    for (unsigned i = 0; i < plan_.threads; ++i) workers_.emplace_back([this, i] { work(i); });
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

Status Pipeline::run(TextOutput& output, RunSettings& settings) {
  RecordValues values;
  Status status;
  for (std::uint64_t index = 0;; ++index) {
    Slot& slot = slots_[index % slot_count_];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!((index < read_ && slot.done) || (read_all_ && index == read_))) {
        awaited_ = index;
        sleep(writer_, lock);
      }
      awaited_ = kNoChunk;
      if (index == read_) break;  // every chunk committed
    }
    assert(!slot.skipped);
    status = commit_chunk(slot.result, std::string_view(slot.input.data(), slot.text_size), output, settings,
                          values);
    if (status.is_ok() && slot.input.last()) status = slot.input.status();
    if (!status.is_ok()) break;
    slot.input.shrink(plan_.chunk_bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    committed_ = index + 1;
    // Waking a worker costs the writer more than a commit: it is done when
    // a quarter of the slots are free (or a long line's chunk has left), and
    // the worker that reads then hands on to the next (see work).
    const bool long_committed = long_chunk_ == index;
    if (long_committed) long_chunk_ = kNoChunk;
    if (can_read() && (long_committed || committed_ + slot_count_ - read_ >= wake_batch_)) wake_idle();
  }
  stop();
  return status;
}

void Pipeline::work(unsigned self) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) return;
    if (!can_read()) {
      idle_[idle_count_++] = self;  // until wake_idle takes it off
      sleep(self, lock);
      continue;
    }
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
    if (read_all_ && awaited_ == read_) wake(writer_);  // the writer learns the end
    convert(slot, index, self, lock);
    slot.done = true;
    if (awaited_ == index) wake(writer_);
  }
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
    if (reader.ready() && pipeline.allocate() && pipeline.start_workers() > 0) {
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
