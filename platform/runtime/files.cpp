#include "platform/runtime/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/runtime/error.hpp"
#include "platform/runtime/file_io.hpp"

namespace platform::files {
namespace {

constexpr int channels = 16;
constexpr std::uint8_t end_of_file_mark = 26;

int open_cloexec(const char* path, int flags, mode_t mode) { return ::open(path, flags | O_CLOEXEC, mode); }
int mkstemp_cloexec(char* path_template) { return ::mkostemp(path_template, O_CLOEXEC); }

const Io real_io = {open_cloexec, mkstemp_cloexec, ::read, ::write, ::fsync, ::fchmod, ::rename, ::close, ::unlink};
Io current_io = real_io;

struct Channel {
  int fd = -1;
  bool writing = false;
  std::string name;       // the file the channel stands for
  std::string temporary;  // writing: the new file until it is put in place
  mode_t mode = 0;        // writing: the permission bits it will have
  std::array<std::uint8_t, 65536> buffer{};
  std::size_t buffered = 0, taken = 0;
  bool at_end = false;
};

std::array<Channel, channels> table;

Channel& channel_at(int channel) {
  if (channel < 1 || channel > channels) throw Error(error_number::access_refused);
  return table[static_cast<std::size_t>(channel - 1)];
}

[[noreturn]] void fail(int err) { throw Error(error_number_for(err)); }

// Reads the next block when the buffer is used up; false at the end of the file.
bool fill(Channel& ch) {
  if (ch.taken < ch.buffered) return true;
  if (ch.at_end) return false;
  ssize_t n;
  do {
    n = io().read(ch.fd, ch.buffer.data(), ch.buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) fail(errno);
  ch.buffered = static_cast<std::size_t>(n);
  ch.taken = 0;
  ch.at_end = n == 0;
  return n > 0;
}

// The next byte of a channel open for reading; none at the end of the file.
std::optional<std::uint8_t> next_byte(Channel& ch) {
  if (!fill(ch)) return std::nullopt;
  const std::uint8_t byte = ch.buffer[ch.taken++];
  if (byte == end_of_file_mark) {
    ch.at_end = true;
    ch.taken = ch.buffered;
    return std::nullopt;
  }
  return byte;
}

// Passes over the rest of a field too long to keep, a block at a time, up
// to one of `delimiters`; false when the file ends first.
bool skip_past(Channel& ch, std::string_view delimiters) {
  while (fill(ch)) {
    const std::uint8_t* from = ch.buffer.data() + ch.taken;
    const std::size_t size = ch.buffered - ch.taken;
    const void* end_mark = std::memchr(from, end_of_file_mark, size);
    const std::uint8_t* first = nullptr;
    for (char d : delimiters) {
      const auto* hit = static_cast<const std::uint8_t*>(std::memchr(from, d, size));
      if (hit != nullptr && (first == nullptr || hit < first)) first = hit;
    }
    if (end_mark != nullptr && (first == nullptr || end_mark < static_cast<const void*>(first))) return false;
    if (first != nullptr) {
      ch.taken += static_cast<std::size_t>(first - from) + 1;
      return true;
    }
    ch.taken = ch.buffered;
  }
  return false;
}

void discard(Channel& ch) {
  if (ch.fd >= 0) io().close(ch.fd);
  if (ch.writing && !ch.temporary.empty()) io().unlink(ch.temporary.c_str());
  ch = Channel{};
}

// The record may be replaced only if the user may write it; the superuser
// too keeps off a file that has no write bit set, as off a read-only file.
bool may_replace(const std::string& name, mode_t& mode) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
    return true;
  }
  mode = st.st_mode & 07777;
  if (S_ISDIR(st.st_mode)) return false;
  if (::access(name.c_str(), W_OK) != 0) return false;
  return ::geteuid() != 0 || (st.st_mode & 0222) != 0;
}

std::string directory_of(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string base_of(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

const Io& system_io() { return real_io; }
Io& io() { return current_io; }

void open_for_reading(int channel, const std::string& name) {
  Channel& ch = channel_at(channel);
  if (ch.fd >= 0) throw Error(error_number::access_refused);
  const int fd = io().open(name.c_str(), O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    io().close(fd);
    throw Error(error_number::access_refused);  // a directory, a FIFO, a device
  }
  ::fcntl(fd, F_SETFL, 0);
  ch.fd = fd;
  ch.name = name;
}

std::string read_field(int channel) {
  Channel& ch = channel_at(channel);
  if (ch.fd < 0 || ch.writing) throw Error(error_number::access_refused);
  auto byte = next_byte(ch);
  while (byte && *byte == ' ') byte = next_byte(ch);
  if (!byte) throw Error(error_number::input_past_end);
  std::string field;
  const bool quoted = *byte == '"';
  const std::string_view delimiters = quoted ? std::string_view("\"") : std::string_view(",\r\n");
  if (quoted) byte = next_byte(ch);
  for (;;) {
    if (!byte) throw Error(error_number::input_past_end);
    if (delimiters.find(static_cast<char>(*byte)) != std::string_view::npos) return field;
    field += static_cast<char>(*byte);
    if (field.size() == max_field) break;
    byte = next_byte(ch);
  }
  // Past 255 bytes the field is cut, but it still has to end.
  if (!skip_past(ch, delimiters)) throw Error(error_number::input_past_end);
  return field;
}

void open_for_writing(int channel, const std::string& name) {
  Channel& ch = channel_at(channel);
  if (ch.fd >= 0) throw Error(error_number::access_refused);
  mode_t mode = 0;
  if (!may_replace(name, mode)) throw Error(error_number::access_refused);
  std::string temporary = directory_of(name) + "." + base_of(name) + ".XXXXXX";
  const int fd = io().mkstemp(temporary.data());
  if (fd < 0) fail(errno);
  ch.fd = fd;
  ch.writing = true;
  ch.name = name;
  ch.temporary = temporary;
  ch.mode = mode;
}

void write(int channel, std::string_view bytes) {
  Channel& ch = channel_at(channel);
  if (ch.fd < 0 || !ch.writing) throw Error(error_number::access_refused);
  while (!bytes.empty()) {
    const ssize_t n = io().write(ch.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      discard(ch);
      fail(err);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void close(int channel) {
  Channel& ch = channel_at(channel);
  if (ch.fd < 0) return;
  if (!ch.writing) {
    discard(ch);
    return;
  }
  // Flushed to disk with its final permissions, then put in place in one step.
  if (io().fsync(ch.fd) != 0 || io().fchmod(ch.fd, ch.mode) != 0) {
    const int err = errno;
    discard(ch);
    fail(err);
  }
  const int fd = ch.fd;
  ch.fd = -1;
  if (io().close(fd) != 0 || io().rename(ch.temporary.c_str(), ch.name.c_str()) != 0) {
    const int err = errno;
    discard(ch);
    fail(err);
  }
  const std::string directory = directory_of(ch.name).empty() ? "." : directory_of(ch.name);
  ch = Channel{};
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // the rename itself, on disk
    ::close(dir);
  }
}

void close_all() {
  for (Channel& ch : table) discard(ch);
}

}  // namespace platform::files
