// SPDX-License-Identifier: MIT
#pragma once
// Frame files (CELLFRM1): complete 80x25 screen states in presentation order.
#include <string>
#include <vector>

#include <vantwin/platform/page.hpp>

namespace bench {

// The frames of `path`; throws std::runtime_error when it is no frame file.
std::vector<vantwin::platform::Page> read_frames(const std::string& path);

// Writes `frames` to `path` as a frame file; throws std::runtime_error when it cannot.
void write_frames(const std::string& path, const std::vector<vantwin::platform::Page>& frames);

}  // namespace bench
