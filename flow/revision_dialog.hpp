// SPDX-License-Identifier: MIT
#pragma once

namespace flow {

// The revision-date dialog under the error trap: the last revision date
// from LSTMPTS.TXT beside today's in the date window, the new date asked for
// (Enter takes today's), both windows closed and the date recorded. Any
// error abandons it silently; the reset that ends it closes every file and
// discards the window stack.
void revision_dialog();

// The record file and the main module.
inline constexpr const char* record_file = "LSTMPTS.TXT";
inline constexpr const char* main_module = "VANTMAIN.TBC";

}  // namespace flow
