// A mutex and its scoped lock as Clang's thread-safety analysis knows them
// (the standard library's carry no annotations), with the wait on a
// condition variable that releases the mutex while it sleeps.
#pragma once

#include <condition_variable>
#include <mutex>

#include "thread_annotations.h"

namespace zabs {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

  // Sleeps on `condition` until it is notified (or wakes spuriously), the
  // mutex released meanwhile and held again on return: the caller tests
  // what it waits for in a loop around it.
  void wait(std::condition_variable& condition) REQUIRES(this) {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    condition.wait(lock);
    lock.release();  // still held, by the caller
  }

 private:
  std::mutex mutex_;
};

// Holds a Mutex from its construction to the end of its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace zabs
