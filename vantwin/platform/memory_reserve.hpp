// SPDX-License-Identifier: MIT
#pragma once
// Memory kept back from the start for saying that memory ran out: the first
// allocation that fails gives it back before its std::bad_alloc is thrown,
// so that the exception itself and the Error 7 report have room.
#include <cstddef>

namespace vantwin::platform {

// Takes the reserve (once); false when not even that much memory is there.
bool keep_memory_reserve();

// Whether `bytes` could be allocated just now: asked before calling a
// library that does not survive a failed allocation.
bool memory_headroom(std::size_t bytes);

}  // namespace vantwin::platform
