// The parts of the platform layer that every backend shares.
#include "system.h"

namespace zabs::port {

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.indexed && b.indexed && a.volume == b.volume && a.index == b.index;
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
