// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/channels.hpp>
#include <vantwin/platform/files/fd.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/files/lock.hpp>
#include <vantwin/platform/files/replace.hpp>
#include <vantwin/platform/files/resolve.hpp>

namespace vantwin::platform::files {
namespace {

constexpr std::uint8_t end_of_file_mark = 26;

using Channel = Channels::Channel;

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
  ch.fd = -1;
  ch.writing = false;
  ch.asked.clear();
  ch.name.clear();
  std::string().swap(ch.pending);
  std::vector<std::uint8_t>().swap(ch.buffer);
  ch.buffered = ch.taken = 0;
  ch.at_end = false;
}

Fd duplicate(int fd) {
  Fd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) fail(errno);
  return copy;
}

// A read excludes an in-place write of the file (another run's among them),
// which holds the exclusive lock: a reader sees the old contents or the new,
// never a write half done. A lock held past the writer's own deadline (a
// program that keeps it), or one the file system cannot give, does not
// keep the record from being read: it is read without, as it always was
// before there were locks.
void lock_for_reading(int fd) { (void)lock_within(fd, LockKind::shared, lock_wait); }

// Reads into the buffer from the file's start until it is full or the file
// ends; whether it ended.
bool read_block(Channel& ch) {
  ch.buffered = ch.taken = 0;
  while (ch.buffered < ch.buffer.size()) {
    const ssize_t n = io().read(ch.fd, ch.buffer.data() + ch.buffered, ch.buffer.size() - ch.buffered);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) return true;
    ch.buffered += static_cast<std::size_t>(n);
  }
  return false;
}

// The first block, read whole. Under the lock a file system can still give
// an old length's bytes of a file another machine has just made longer
// (NFS: the new record cut at the old one's length): a read that ends
// short of the size the file has is read again, its cached pages dropped.
void read_first_block(Channel& ch) {
  constexpr int tries = 3;
  for (int t = 1;; ++t) {
    const off_t size = stat_of(ch.fd).st_size;
    ch.at_end = read_block(ch);
    if (!ch.at_end || static_cast<off_t>(ch.buffered) >= size || t == tries) return;
    ::posix_fadvise(ch.fd, 0, 0, POSIX_FADV_DONTNEED);
    if (::lseek(ch.fd, 0, SEEK_SET) != 0) fail(errno);
  }
}

// Why a write failed, as the caller can say it.
NotWritten why_of(const Error& e, Refusal noted) {
  static constexpr NotWritten by_refusal[] = {NotWritten::other, NotWritten::in_use, NotWritten::changed,
                                              NotWritten::not_a_record, NotWritten::read_only};
  if (noted != Refusal::none) return by_refusal[static_cast<int>(noted)];
  return e.number() == error_number::disk_full ? NotWritten::disk_full : NotWritten::other;
}

}  // namespace

// The file of `place` as the one read under `name`.
void Channels::keep(const std::string& name, const Place& place) {
  kept_.insert_or_assign(name, Kept{Tie{id_of(place.st), id_of_fd(place.dir.get()), place.entry},
                                    duplicate(place.file.get()), duplicate(place.dir.get())});
}

// The file written under `name` (`fd`) as the one read now, where it was.
void Channels::keep_written(const std::string& name, int fd) {
  Kept& k = kept_.at(name);
  k.tie.file = id_of_fd(fd);
  k.file = duplicate(fd);
}

std::optional<Tie> Channels::kept_for(const std::string& name) const {
  const auto it = kept_.find(name);
  if (it == kept_.end()) return std::nullopt;
  return it->second.tie;
}

Channels::Channel& Channels::at(int channel) {
  if (channel < 1 || channel > count) throw Error(error_number::access_refused);
  return table_[static_cast<std::size_t>(channel - 1)];
}

Channels::Channels() = default;
Channels::~Channels() { close_all(); }

void Channels::swap(Channels& other) noexcept {
  table_.swap(other.table_);
  kept_.swap(other.kept_);
  std::swap(not_written_, other.not_written_);
}

void Channels::open_for_reading(int channel, const std::string& name) {
  Channel& ch = at(channel);
  if (ch.fd >= 0 || ch.writing) throw Error(error_number::access_refused);
  kept_.erase(name);  // a read that fails has read nothing
  const std::string found = dos_name(name);
  const Place place = resolve(found);
  if (!place.exists()) fail(ENOENT);
  if (!S_ISREG(place.st.st_mode)) throw Error(error_number::access_refused);  // a directory, a FIFO, a device
  Fd fd = reopen(place, O_RDONLY);
  lock_for_reading(fd.get());
  ch.buffer.resize(65536);
  ch.fd = fd.get();
  try {
    read_first_block(ch);
  } catch (const Error&) {
    ch.fd = -1;
    discard(ch);
    throw;
  }
  keep(name, place);
  ch.fd = fd.release();
  ch.name = found;
}

std::string Channels::read_field(int channel) {
  Channel& ch = at(channel);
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

void Channels::open_for_writing(int channel, const std::string& name) {
  Channel& ch = at(channel);
  if (ch.fd >= 0 || ch.writing) throw Error(error_number::access_refused);
  const std::string found = dos_name(name);
  (void)take_refusal();
  try {
    check_replaceable(found, kept_for(name));
  } catch (const Error& e) {
    not_written_ = why_of(e, take_refusal());
    throw;
  }
  ch.writing = true;
  ch.asked = name;
  ch.name = found;
}

void Channels::write(int channel, std::string_view bytes) {
  Channel& ch = at(channel);
  if (!ch.writing) throw Error(error_number::access_refused);
  ch.pending += bytes;
}

void Channels::close(int channel) {
  Channel& ch = at(channel);
  if (ch.writing) {
    const std::string asked = ch.asked, name = ch.name, contents = ch.pending;
    discard(ch);
    const auto expected = kept_for(asked);
    (void)take_refusal();
    try {
      Fd written = replace_file(name, contents, expected);
      if (expected) keep_written(asked, written.get());  // the file read is now this one
    } catch (const Error& e) {
      not_written_ = why_of(e, take_refusal());
      throw;
    }
    return;
  }
  discard(ch);
}

void Channels::close_all() {
  for (Channel& ch : table_) discard(ch);
  kept_.clear();
}

}  // namespace vantwin::platform::files
