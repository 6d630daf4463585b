// The parts of the platform layer that every backend shares.
#include "system.h"

namespace zabs::port {

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.indexed && b.indexed) return a.volume == b.volume && a.index == b.index;
  return (a.indexed || a.index_only) && (b.indexed || b.index_only) && a.index == b.index && a.stamp != 0 &&
         a.stamp == b.stamp;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

File::~File() { close(); }

}  // namespace zabs::port
