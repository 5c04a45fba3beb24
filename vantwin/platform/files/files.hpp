// SPDX-License-Identifier: MIT
#pragma once
// Numbered file channels in the current directory, as the main line uses
// them. Names are found as DOS finds them: exactly, or else the one entry
// that matches ignoring case. Reading takes one text field; writing replaces
// a file whole and safely, keeping what it is: its owner, group, mode,
// access control list and other extended attributes, and its links. At
// every moment the file reads as the old one or the new one, and a failed or
// interrupted write leaves the old one. A name that was read is written
// only while it still leads to the file read. Symbolic links are followed
// only where the kernel's protected_symlinks rule would.
#include <string>
#include <string_view>

#include <vantwin/export.hpp>

namespace vantwin::platform::files {

inline constexpr std::size_t max_field = 255;

// `name` as DOS would find it in the current directory: the entry of that
// name; else the one entry whose name matches it ignoring case; else (none
// or several) the name itself.
VANTWIN_EXPORT std::string dos_name(const std::string& name);

// Opens `name` for reading: 53 when it does not exist, 76 when its path does
// not, 75 when it cannot be opened (a link the rule does not follow among
// them): it is read under its shared lock (flock) until the close, so that
// a write in place is never read half done; where another still holds the
// lock after 2 seconds, or the file system keeps none, it is read without. The file read is kept, open, as the one a
// write of `name` goes to, until the next read of `name` or the reset (close_all); each name keeps its own.
VANTWIN_EXPORT void open_for_reading(int channel, const std::string& name);

// The first field from the channel's current position: leading spaces
// skipped; a double-quoted field, or the text up to a comma, carriage return
// or line feed; byte 26 ends the file; cut after 255 bytes. A file that ends
// before the field does is error 62. The file is read a block at a time and
// no further than the field's end.
VANTWIN_EXPORT std::string read_field(int channel);

// Opens `name` for writing as a new file: 75 when it exists and may not be
// written, or when it was read and leads to another file by now (to none at
// all, where the file read was, is fine: it is made again there). A name
// that was read is written only while its file is a one-line record
// (NotWritten::not_a_record, below): a file of other lines is left byte for
// byte (75 at the close).
VANTWIN_EXPORT void open_for_writing(int channel, const std::string& name);

// Appends bytes to a channel open for writing.
VANTWIN_EXPORT void write(int channel, std::string_view bytes);

// Closes a channel; for writing, puts the new contents in place of the old
// (replace_file), into the file read under that name if there was one, or
// 75 and nothing written. 61 when the disk is full, 75 when the file may not
// be written or its lock stays held elsewhere. Closing a channel that is
// not open does nothing.
VANTWIN_EXPORT void close(int channel);

// Why a write did not go in, as its user can be told it: another program
// holds the file's lock past the wait (in use); the name leads to another
// file than the one read, or the file read is no longer there (changed);
// the file read is not a one-line record (its first line followed by more
// than line ends, spaces and Ctrl-Z, or a NUL within it), or is no regular
// file; it may not be written (read only); the disk or quota is full; or
// anything else.
enum class NotWritten { in_use, changed, not_a_record, read_only, disk_full, other };

// Why the last write that failed did (open_for_writing's 75, or the 75 or
// 61 of its close). Only meaningful after such a failure.
VANTWIN_EXPORT NotWritten why_not_written();

// Closes every channel and forgets the files read. A write still open is
// abandoned and the old file stays.
VANTWIN_EXPORT void close_all();

}  // namespace vantwin::platform::files
