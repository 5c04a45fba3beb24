// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include <vantwin/platform/files/channels.hpp>
#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/machine/machine_rooms.hpp>

namespace vantwin::platform::files {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The current machine's channels; another machine's wait in its slot
// (machine_rooms.hpp) until it is current again.
Channels the_channels;

struct ChannelVariables final : RoomVariables {
  Channels channels;
  void exchange() override { channels.swap(the_channels); }
};

const InTheMachine<ChannelVariables> in_the_machine;

Channels& channels() { return the_channels; }

}  // namespace

// DOS names ignore case; a package copied from DOS media often has its
// files in lower case. Two or more that match are as good as none.
std::string dos_name(const std::string& name) {
  struct stat st {};
  if (name.find('/') != std::string::npos || ::lstat(name.c_str(), &st) == 0 || errno != ENOENT) return name;
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return name;
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir))
    if (same_ignoring_case(entry->d_name, name) && ++matches == 1) found = entry->d_name;
  ::closedir(dir);
  return matches == 1 ? found : name;
}

void open_for_reading(int channel, const std::string& name) { channels().open_for_reading(channel, name); }
std::string read_field(int channel) { return channels().read_field(channel); }
void open_for_writing(int channel, const std::string& name) { channels().open_for_writing(channel, name); }
void write(int channel, std::string_view bytes) { channels().write(channel, bytes); }
void close(int channel) { channels().close(channel); }
void close_all() { channels().close_all(); }
NotWritten why_not_written() { return channels().why_not_written(); }

}  // namespace vantwin::platform::files
