// SPDX-License-Identifier: MIT
#pragma once
// Rewriting a file where it is, for when a new file cannot take its place.
#include <string_view>

#include <vantwin/platform/files/fd.hpp>
#include <vantwin/platform/files/resolve.hpp>

namespace vantwin::platform::files {

// Puts `contents` in the file of `place` itself, under its lock, waiting at
// most 2 seconds for another holder of the lock. Signals are held back from
// the first change to the last flush, so that one that comes meanwhile acts
// after it: the file is the old one or the new one, byte for byte, whenever
// a signal can see it. Only SIGKILL or a crash can stop it amid the change,
// and then its first field (the only part ever read) is still the old one
// or the new one. Throws the error number, with the old contents put back;
// a lock kept past the wait, or a write refused for a lock held elsewhere
// (SMB), is 75 (in use), nothing changed. An end of the run that
// comes as no signal (signals.hpp) ends it during the wait, or before the
// first change. With `only_a_record`, a file that is no record (a file of
// more lines, record_form.hpp) is left as it is: 75. A descriptor of the
// file.
Fd rewrite_in_place(const Place& place, std::string_view contents, bool only_a_record);

}  // namespace vantwin::platform::files
