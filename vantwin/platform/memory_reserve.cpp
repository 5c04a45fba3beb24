// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <new>

#include <vantwin/platform/memory_reserve.hpp>

namespace vantwin::platform {
namespace {

// Enough for the exception and for presenting the report.
constexpr std::size_t reserve_size = 256 * 1024;
void* reserve = nullptr;

// Runs when operator new fails. The handler is removed before the throw, so later failures throw
// at once, until keep_memory_reserve() takes a new reserve.
void give_back_reserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool keep_memory_reserve() {
  if (reserve != nullptr) return true;
  reserve = std::malloc(reserve_size);
  if (reserve == nullptr) return false;
  std::set_new_handler(give_back_reserve);
  return true;
}

// malloc does not call the new-handler, so a failed probe leaves the reserve untouched.
bool memory_headroom(std::size_t bytes) {
  void* probe = std::malloc(bytes);
  std::free(probe);
  return probe != nullptr;
}

}  // namespace vantwin::platform
