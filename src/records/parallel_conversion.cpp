#include "parallel_conversion.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "array.h"
#include "arithmetic.h"
#include "chunk_conversion.h"
#include "chunk_reader.h"
#include "mutex.h"
#include "read_ahead.h"
#include "system.h"
#include "text_input.h"

namespace zabs {

namespace {

// More threads than this would only wait for the one that commits, and
// the memory grows with the threads.
constexpr unsigned kMaxThreads = 64;

constexpr std::uint64_t kNoChunk = static_cast<std::uint64_t>(-1);

constexpr unsigned kNobody = static_cast<unsigned>(-1);

// The stack of a worker thread. A worker converts and writes through
// buffers of its own and runs on the least stack a system gives (16 KiB);
// it also calls a library caller's read, write and cancel callbacks, which
// get the rest of a wide margin. A system's default (often 8 MiB) would
// take the address space that a long line needs under a limit on it.
constexpr std::size_t kWorkerStack = 512 * 1024;

class Pipeline;

// A worker thread and what it runs.
struct Worker {
  port::Thread thread;
  Pipeline* pipeline = nullptr;
  unsigned self = 0;
};

// One chunk on its way. These belong to one thread at a time, handed on
// under the pipeline's mutex (see Pipeline's invariants): to the thread that
// reads and converts it, then to the one that commits it.
struct Slot {
  InputChunk input;
  ChunkResult result;
  std::size_t text_size = 0;  // the prepared text's size
};

// What the pipeline's mutex guards of a slot.
struct SlotState {
  bool converted = false;
  bool skipped = false;             // not converted: the run stops before it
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
  // abscissa goes on from there), by whichever thread commits, with
  // `values` carried into the first. A plan of one thread has one slot: the
  // calling thread alone reads, converts and commits each chunk in turn.
  Pipeline(const ParallelPlan& plan, TextOutput& output, RunSettings& settings, ChunkReader& reader,
           const RecordValues& values);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() { stop(); }

  // Allocates the slots and the threads' wake-ups, the first slot's input
  // being `unfinished` when not null; false when they cannot be had.
  bool allocate(InputChunk* unfinished) EXCLUDES(mutex_);
  // Starts up to plan.threads - 1 threads beside the calling one; returns
  // how many started.
  std::size_t start_workers();
  // Takes part in the work until every chunk is committed in order, the
  // data end, a failure, or an unfinished chunk (see take_unfinished);
  // returns what ended it.
  Status run() EXCLUDES(mutex_);
  // After run(): true when it ended at a chunk that its long line could
  // not grow, every chunk before it committed; the chunk is moved to
  // `chunk` and the values carried into it to `values`.
  bool take_unfinished(InputChunk& chunk, RecordValues& values) EXCLUDES(mutex_);

  static void work_on(void* worker) {
    auto& self = *static_cast<Worker*>(worker);
    self.pipeline->work(self.self);
  }

 private:
  void work(unsigned self) EXCLUDES(mutex_);
  // Reads the next chunk and converts it (the mutex released meanwhile).
  void read_and_convert(unsigned self) REQUIRES(mutex_);
  // Waits for the generated abscissa of chunk `index` (in `start`), and
  // advances it by the chunk's `lines` data lines for the next; false when
  // the run stops before the chunk.
  bool take_chain(std::uint64_t index, unsigned self, std::uint64_t lines, double& start) REQUIRES(mutex_);
  // Takes the carried values and the size of a chunk's output from chunk
  // `index`'s conversion, for the guesses and the reads of later chunks.
  void learn(std::uint64_t index, const ChunkResult& result) REQUIRES(mutex_);
  // Commits the oldest chunks while they are converted (the mutex released
  // meanwhile).
  void commit_converted() REQUIRES(mutex_);
  bool oldest_converted() const REQUIRES(mutex_) {
    return committed_ < read_ && states_[committed_ % slot_count_].converted;
  }
  bool can_commit() const REQUIRES(mutex_) { return !committing_ && oldest_converted(); }
  bool can_read() const REQUIRES(mutex_) {
    return !reading_ && !read_all_ && long_chunk_ == kNoChunk && read_ - committed_ < slot_count_;
  }
  // Sleeps until woken, the mutex released meanwhile.
  void sleep(unsigned self) REQUIRES(mutex_);
  // Wakes `thread` if it sleeps.
  void wake(unsigned thread) REQUIRES(mutex_);
  // Wakes a thread that sleeps for want of work.
  void wake_idle() REQUIRES(mutex_);
  // Ends the run for every thread.
  void finish(Status status) REQUIRES(mutex_);
  void stop() EXCLUDES(mutex_);

  // Constant after construction (the arrays' pointers after allocate(),
  // before any thread starts).
  const ParallelPlan plan_;
  const bool auto_abscissa_;
  const double step_;
  const unsigned caller_;  // the calling thread's sleeper
  std::size_t slot_count_ = 0;
  std::size_t wake_batch_ = 1;  // free slots for which a commit wakes a thread
  Array<Slot> slots_;
  Array<Worker> workers_;
  std::size_t started_ = 0;  // workers started

  // The reading thread's alone (reading_).
  ChunkReader& reader_;
  // The committing thread's alone (committing_).
  TextOutput& output_;
  RunSettings& settings_;
  RecordValues values_;

  // Invariants, whenever the mutex is free:
  // - committed_ <= read_ <= committed_ + slot_count_: chunk i, for
  //   committed_ <= i < read_, holds slot i % slot_count_; the others are free.
  // - At most one thread reads (reading_): it fills slot read_ % slot_count_.
  //   At most one commits (committing_): chunks from committed_ on, each
  //   once converted. A chunk's slot is its converting thread's until
  //   `converted`, then the committer's.
  // - long_chunk_ is kNoChunk or a chunk not yet committed whose input grew
  //   beyond a chunk to hold a long line; while it is one, nothing is read.
  // - chain_index_ <= read_: the generated abscissas of the chunks before it
  //   are known, and chain_start_ is the first of chunk chain_index_ unless
  //   an advance overflowed (chain_broken_; the run stops there).
  // - A thread sleeps only with its Sleeper asleep, and is in idle_ or the
  //   chain_waiter of one slot, or waits for the end in stop().
  // - Once stopping_, status_ holds the ending; nothing more is read or
  //   committed, and every thread leaves work().
  Mutex mutex_;
  Array<SlotState> states_ GUARDED_BY(mutex_);
  Array<Sleeper> sleepers_ GUARDED_BY(mutex_);  // the workers', then the calling thread's
  Array<unsigned> idle_ GUARDED_BY(mutex_);     // the threads asleep for want of work
  std::size_t idle_count_ GUARDED_BY(mutex_) = 0;
  std::uint64_t read_ GUARDED_BY(mutex_) = 0;       // chunks read
  std::uint64_t committed_ GUARDED_BY(mutex_) = 0;  // chunks committed, whose slots are free again
  std::uint64_t long_chunk_ GUARDED_BY(mutex_) = kNoChunk;
  bool reading_ GUARDED_BY(mutex_) = false;
  bool read_all_ GUARDED_BY(mutex_) = false;  // the last chunk has been read
  bool committing_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool unfinished_ GUARDED_BY(mutex_) = false;  // the run ended at chunk committed_, unfinished
  Status status_ GUARDED_BY(mutex_);
  std::uint64_t chain_index_ GUARDED_BY(mutex_) = 0;
  double chain_start_ GUARDED_BY(mutex_);
  bool chain_broken_ GUARDED_BY(mutex_) = false;
  // The guess of the values carried into the next chunks: each value as the
  // latest-read chunk that supplied it left it (guess_from_), or the run's
  // start.
  RecordValues guess_ GUARDED_BY(mutex_);
  std::uint64_t guess_from_[3] GUARDED_BY(mutex_) = {0, 0, 0};
  // The input of the next chunk: as much as the latest chunk's conversion
  // shows to fit a chunk's output room; a quarter of a chunk before any
  // is converted.
  std::size_t input_budget_ GUARDED_BY(mutex_);
};

Pipeline::Pipeline(const ParallelPlan& plan, TextOutput& output, RunSettings& settings, ChunkReader& reader,
                   const RecordValues& values)
    : plan_(plan),
      auto_abscissa_(settings.auto_abscissa),
      step_(settings.step),
      caller_(plan.threads - 1),
      reader_(reader),
      output_(output),
      settings_(settings),
      values_(values),
      chain_start_(settings.start),
      guess_(values),
      input_budget_(plan.chunk_bytes / 4 > 0 ? plan.chunk_bytes / 4 : 1) {
  assert(plan.threads >= 1);
}

bool Pipeline::allocate(InputChunk* unfinished) {
  // Twice as many chunks as threads, so that the threads have chunks to
  // convert while the oldest waits to be committed; one for one thread.
  slot_count_ = plan_.threads > 1 ? 2 * static_cast<std::size_t>(plan_.threads) + 2 : 1;
  wake_batch_ = slot_count_ / 4;
  slots_ = allocate_array<Slot>(slot_count_);
  if (slots_ == nullptr) return false;
  if (unfinished != nullptr) slots_[0].input = std::move(*unfinished);
  for (std::size_t i = 0; i < slot_count_; ++i) {
    if ((i > 0 || unfinished == nullptr) && !slots_[i].input.allocate(plan_.chunk_bytes)) return false;
    if (!slots_[i].result.allocate(plan_.output_bytes)) return false;
  }
  MutexLock lock(mutex_);
  states_ = allocate_array<SlotState>(slot_count_);
  sleepers_ = allocate_array<Sleeper>(plan_.threads);
  idle_ = allocate_array<unsigned>(plan_.threads);
  return states_ != nullptr && sleepers_ != nullptr && idle_ != nullptr;
}

std::size_t Pipeline::start_workers() {
  workers_ = allocate_array<Worker>(caller_);
  if (workers_ == nullptr) return 0;
  // Too few resources for more threads: the ones started do the work.
  for (unsigned i = 0; i < caller_; ++i) {
    workers_[i].pipeline = this;
    workers_[i].self = i;
    if (workers_[i].thread.start(&Pipeline::work_on, &workers_[i], kWorkerStack) != 0) break;
    ++started_;
  }
  return started_;
}

void Pipeline::sleep(unsigned self) {
  Sleeper& sleeper = sleepers_[self];
  sleeper.asleep = true;
  sleeper.woken = false;
  while (!sleeper.woken) mutex_.wait(sleeper.condition);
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
  MutexLock lock(mutex_);
  return status_;
}

void Pipeline::finish(Status status) {
  status_ = status;
  stopping_ = true;
  for (unsigned i = 0; i < plan_.threads; ++i) wake(i);
}

void Pipeline::work(unsigned self) {
  MutexLock lock(mutex_);
  while (!stopping_) {
    if (can_commit()) {
      commit_converted();
    } else if (can_read()) {
      read_and_convert(self);
    } else {
      idle_[idle_count_++] = self;  // until wake_idle takes it off
      sleep(self);
    }
  }
}

void Pipeline::commit_converted() {
  committing_ = true;
  while (!stopping_ && oldest_converted()) {
    const std::uint64_t index = committed_;
    Slot& slot = slots_[index % slot_count_];
    if (slot.input.unfinished()) {
      committing_ = false;
      unfinished_ = true;
      return finish(Status::ok());
    }
    mutex_.unlock();
    const std::string_view text(slot.input.data(), slot.text_size);
    Status status = commit_chunk(slot.result, text, output_, settings_, values_);
    // A read failure that ends the data comes after the records before it;
    // the commit leaves the last of them buffered, as line by line, so that
    // a failure to write them is met afterwards.
    if (status.is_ok() && slot.input.last()) status = slot.input.status();
    if (status.is_ok()) slot.input.shrink(plan_.chunk_bytes);
    mutex_.lock();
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

void Pipeline::read_and_convert(unsigned self) {
  const std::uint64_t index = read_;
  Slot& slot = slots_[index % slot_count_];
  SlotState& state = states_[index % slot_count_];
  state = SlotState{};
  reading_ = true;
  const std::size_t budget = input_budget_;
  mutex_.unlock();
  reader_.fill(slot.input, budget);
  // One slot alone holds nothing more to free: its long line is read on.
  if (slot_count_ == 1 && slot.input.unfinished()) reader_.fill(slot.input, budget);
  mutex_.lock();
  reading_ = false;
  read_all_ = reader_.ended();
  // While a chunk made larger by a long line waits to be committed, no
  // other is read, so that memory grows with one long line, not with one
  // in each slot.
  if (slot.input.capacity() > plan_.chunk_bytes) long_chunk_ = index;
  ++read_;
  if (slot.input.unfinished()) {
    // Its line needs the memory that the other slots hold: nothing more is
    // read, and the run ends when the chunks before it are committed.
    read_all_ = true;
    state.converted = true;
    return;
  }
  if (can_read()) wake_idle();  // the next reader
  const RecordValues guess = guess_;
  mutex_.unlock();

  slot.text_size = prepare_chunk(slot.input.data(), slot.input.size());
  const std::string_view text(slot.input.data(), slot.text_size);
  RunSettings settings{auto_abscissa_, step_, 0.0};
  bool convertible = true;
  if (auto_abscissa_) {
    const std::uint64_t lines = count_data_lines(text);
    mutex_.lock();
    convertible = take_chain(index, self, lines, settings.start);
    mutex_.unlock();
  }
  if (convertible) convert_chunk(text, settings, guess, slot.result);
  mutex_.lock();
  if (!convertible) {
    state.skipped = true;
    return;
  }
  learn(index, slot.result);
  // The thread goes on to commit it when it is the oldest.
  state.converted = true;
}

bool Pipeline::take_chain(std::uint64_t index, unsigned self, std::uint64_t lines, double& start) {
  // The abscissas of the chunk follow those before it by repeated
  // addition, which has no shortcut: each chunk in turn advances the chain
  // by its number of data lines.
  SlotState& state = states_[index % slot_count_];
  while (!stopping_ && !chain_broken_ && chain_index_ != index) {
    state.chain_waiter = self;
    sleep(self);
  }
  state.chain_waiter = kNobody;
  if (stopping_ || chain_broken_) return false;  // an earlier chunk's advance overflows: the run stops there
  start = chain_start_;
  mutex_.unlock();
  double next = start;
  for (std::uint64_t i = 0; i < lines && !is_fault(next); ++i) next = add_step(next, step_);
  const bool broken = is_fault(next);  // the chunk's conversion meets the same fault at its line
  mutex_.lock();
  chain_index_ = index + 1;
  chain_start_ = next;
  chain_broken_ = broken;
  // The worker of the next chunk, or every one waiting when the chain ends here.
  if (broken) {
    for (std::size_t i = 0; i < slot_count_; ++i) {
      if (states_[i].chain_waiter != kNobody) wake(states_[i].chain_waiter);
    }
  } else if (const unsigned next_waiter = states_[(index + 1) % slot_count_].chain_waiter; next_waiter != kNobody) {
    wake(next_waiter);
  }
  return true;
}

void Pipeline::learn(std::uint64_t index, const ChunkResult& result) {
  double RecordValues::*const fields[] = {&RecordValues::abscissa, &RecordValues::real, &RecordValues::imag};
  for (int i = 0; i < 3; ++i) {
    if ((result.known & (1u << i)) != 0 && index >= guess_from_[i]) {
      guess_.*fields[i] = result.values.*fields[i];
      guess_from_[i] = index;
    }
  }
  // The input that fills 7/8 of the output room at this chunk's expansion
  // (a record takes up to 33 bytes for a line of 2), so that lines seldom
  // outgrow the room and are left to the commit. Both factors are below
  // 2^40, so the product does not wrap.
  const std::size_t produced = result.output.size();
  if (produced > 0 && result.converted_end > 0) {
    const std::uint64_t budget = static_cast<std::uint64_t>(result.converted_end) * plan_.output_bytes / produced * 7 / 8;
    input_budget_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(budget, 1, plan_.chunk_bytes));
  }
}

void Pipeline::stop() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    if (sleepers_ != nullptr) {
      for (unsigned i = 0; i < plan_.threads; ++i) wake(i);
    }
  }
  for (std::size_t i = 0; i < started_; ++i) workers_[i].thread.join();
  started_ = 0;
}

bool Pipeline::take_unfinished(InputChunk& chunk, RecordValues& values) {
  MutexLock lock(mutex_);
  if (!unfinished_) return false;
  chunk = std::move(slots_[committed_ % slot_count_].input);
  values = values_;
  return true;
}

}  // namespace

ParallelPlan default_plan(unsigned threads) {
  ParallelPlan plan;
  plan.threads = std::min(threads, kMaxThreads);
  plan.chunk_bytes = 256 * 1024;
  plan.output_bytes = plan.chunk_bytes;
  plan.read_ahead_bytes = 1024 * 1024;
  plan.large_read = 16 * 1024;
  return plan;
}

namespace {

// Converts what `reader` delivers on the plan's threads, its ending in
// `status`; false, with nothing read, when the threads or their memory
// cannot be had.
bool convert_chunks(ChunkReader& reader, TextOutput& output, RunSettings& settings, const ParallelPlan& plan,
                    Status& status) {
  InputChunk unfinished;
  RecordValues values;
  {
    Pipeline pipeline(plan, output, settings, reader, values);
    if (!pipeline.allocate(nullptr) || pipeline.start_workers() == 0) return false;
    status = pipeline.run();
    if (!pipeline.take_unfinished(unfinished, values)) return true;
  }
  // The threads' memory is free again for the long line: the calling
  // thread goes on alone, a chunk at a time.
  ParallelPlan alone = plan;
  alone.threads = 1;
  Pipeline pipeline(alone, output, settings, reader, values);
  status = pipeline.allocate(&unfinished) ? pipeline.run() : Status::read_error(ENOMEM);
  return true;
}

}  // namespace

Status convert_input(ByteSource& source, TextOutput& output, RunSettings& settings, const ParallelPlan& plan) {
  if (plan.threads <= 1) {
    TextInput input(source);
    return convert_stream(input, output, settings);
  }
  assert(plan.chunk_bytes > 0 && plan.output_bytes > 0 && plan.read_ahead_bytes > 0);
  ReadAhead ahead(source);
  if (ahead.arrives_in_large_blocks(plan.read_ahead_bytes, plan.large_read)) {
    ChunkReader reader(ahead, plan.chunk_bytes, plan.largest_chunk);
    Status status;
    if (reader.ready() && convert_chunks(reader, output, settings, plan, status)) return status;
  }
  // Nothing has been read beyond what was read ahead.
  TextInput input(ahead);
  return convert_stream(input, output, settings);
}

Status convert_input(ByteSource& source, TextOutput& output, RunSettings& settings, unsigned threads) {
  return convert_input(source, output, settings, default_plan(threads));
}

}  // namespace zabs
