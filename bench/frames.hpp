#pragma once
// Frame files (CELLFRM1): complete 80x25 screen states in presentation order.
#include <string>
#include <vector>

#include "platform/terminal/encoder.hpp"

namespace bench {

// The frames of `path`; throws std::runtime_error when it is no frame file.
std::vector<platform::Page> read_frames(const std::string& path);

}  // namespace bench
