#pragma once
// Numbered file channels in the current directory, as the main line uses
// them. Reading takes one text field; writing replaces a file whole and
// safely: the bytes go to a temporary file beside it that is flushed to disk
// and renamed over the old one when the channel is closed, so that a failed
// or interrupted write leaves the old file exactly as it was.
#include <string>
#include <string_view>

namespace platform::files {

inline constexpr std::size_t max_field = 255;

// Opens `name` for reading: 53 when it does not exist, 76 when its path does
// not, 75 when it cannot be opened.
void open_for_reading(int channel, const std::string& name);

// The first field from the channel's current position: leading spaces
// skipped; a double-quoted field, or the text up to a comma, carriage return
// or line feed; byte 26 ends the file; cut after 255 bytes. A file that ends
// before the field does is error 62. The file is read a block at a time and
// no further than the field's end.
std::string read_field(int channel);

// Opens `name` for writing as a new file: 75 when it exists and may not be
// written, or when the directory refuses the new file.
void open_for_writing(int channel, const std::string& name);

// Appends bytes to a channel open for writing (61 when the disk is full).
void write(int channel, std::string_view bytes);

// Closes a channel; for writing, puts the new file in place of the old one.
// Closing a channel that is not open does nothing.
void close(int channel);

// Closes every channel. A write still open is abandoned: its temporary file
// is removed and the old file stays.
void close_all();

}  // namespace platform::files
