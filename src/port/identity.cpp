/*
 * Compares file identities; without an index, even equal ones never match.
 */
#include "port/system.h"

namespace zabs::port {

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.indexed && b.indexed && a.volume == b.volume && a.index == b.index;
}

}  // namespace zabs::port
