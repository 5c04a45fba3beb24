// SPDX-License-Identifier: MIT
#pragma once
#include <string_view>

namespace vantwin::platform {

// Where presented bytes go: the terminal, or a benchmark's output.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace vantwin::platform
