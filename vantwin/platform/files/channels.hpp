// SPDX-License-Identifier: MIT
#pragma once
// The numbered file channels of one machine, and the files read through
// them (what files.hpp's calls do, on the current machine).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vantwin/platform/files/fd.hpp>
#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/files/replace.hpp>
#include <vantwin/platform/files/resolve.hpp>

namespace vantwin::platform::files {

class Channels {
 public:
  static constexpr int count = 16;

  Channels();
  ~Channels();  // every channel closed, a write still open abandoned
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  void open_for_reading(int channel, const std::string& name);
  std::string read_field(int channel);
  void open_for_writing(int channel, const std::string& name);
  void write(int channel, std::string_view bytes);
  void close(int channel);
  void close_all();
  // Why the last write that failed (its open or its close) did.
  NotWritten why_not_written() const { return not_written_; }
  // Exchanges the whole table with another's (a machine's switch).
  void swap(Channels& other) noexcept;

  struct Channel {
    int fd = -1;  // reading
    bool writing = false;
    std::string asked;                 // the name it was opened by
    std::string name;                  // the file the channel stands for
    std::string pending;               // writing: the new contents, put in place whole at the close
    std::vector<std::uint8_t> buffer;  // reading: a block of the file, from the open on
    std::size_t buffered = 0, taken = 0;
    bool at_end = false;
  };

 private:
  // The file last read under each name (and since written): a write of
  // that name goes to it only, or, once it is removed, makes it again where
  // it was. The file and its directory are held open (O_PATH, no lock of
  // ours), so that their inodes pass to no other file meanwhile; kept past
  // the close of the read, until the reset.
  struct Kept {
    Tie tie;
    Fd file, dir;
  };

  Channel& at(int channel);
  void keep(const std::string& name, const Place& place);
  void keep_written(const std::string& name, int fd);
  std::optional<Tie> kept_for(const std::string& name) const;

  std::array<Channel, count> table_;
  std::map<std::string, Kept> kept_;
  NotWritten not_written_ = NotWritten::other;
};

}  // namespace vantwin::platform::files
