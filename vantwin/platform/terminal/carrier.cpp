// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <vantwin/platform/terminal/carrier.hpp>
#include <vantwin/platform/signals.hpp>

namespace vantwin::platform::carrier {
namespace {

// magic, version, body length, checksum of the body; then the body.
constexpr std::string_view magic{"VANTWIN\x01", 8};
// Magic 8, version 4, length 4 and checksum 8 make 24 bytes, so the body starts at offset 24.
constexpr std::size_t header_bytes = 8 + 4 + 4 + 8;
constexpr std::size_t longest_text = 1024;  // an answer's text (XTVERSION, DA1)
// put() sets these and take() demands them, so neither size nor content can change between the
// size check and the read.
constexpr unsigned seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  for (char c : bytes) {
    // Without the cast a signed char such as 0xE9 would be sign-extended and flip the upper 56
    // bits as well.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Lowest byte first, whatever the machine's own order: 300 in two bytes goes out as 2C 01. Bits
// above the given width are dropped.
void put_number(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Cuts the text to the bound that Reader::text() enforces, so a long answer is shortened here
// instead of making the whole carrier unreadable.
void put_text(std::string& out, std::string_view text) {
  text = text.substr(0, longest_text);
  put_number(out, text.size(), 2);
  out += text;
}

// Reads the body in order; once anything is short or out of range, every
// later read fails too.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return rest_.empty(); }

  // Takes `bytes` bytes, lowest first, and fails when the value exceeds `most`. A failed read
  // gives 0 and leaves ok() false for good, so callers can read on and check once at the end.
  std::uint64_t number(int bytes, std::uint64_t most) {
    if (!ok_ || rest_.size() < static_cast<std::size_t>(bytes)) return fail();
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(rest_[std::size_t(i)])} << (8 * i);
    rest_.remove_prefix(static_cast<std::size_t>(bytes));
    return value <= most ? value : fail();
  }
  // One byte within both bounds: with least 1, as for a row, a stored 0 fails.
  int small(std::uint64_t least, std::uint64_t most) {
    const std::uint64_t value = number(1, most);
    return static_cast<int>(value >= least ? value : fail());
  }
  std::string_view bytes(std::size_t count) {
    if (!ok_ || rest_.size() < count) return fail(), std::string_view();
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }
  std::string text() { return std::string(bytes(static_cast<std::size_t>(number(2, longest_text)))); }

 private:
  std::uint64_t fail() {
    ok_ = false;
    return 0;
  }
  std::string_view rest_;
  bool ok_ = true;
};

std::optional<Machine> refuse(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

// The descriptor a variable's value names: digits only, above standard
// error, within an int.
std::optional<int> descriptor(std::string_view value) {
  // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
  if (value.empty() || value.size() > 9) return std::nullopt;
  int fd = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    fd = fd * 10 + (c - '0');
  }
  return fd > STDERR_FILENO ? std::optional<int>(fd) : std::nullopt;
}

// Fills `into` to its present size, which the caller sets. Reading by position matters because
// put() leaves the file offset at the end, where a plain read would find nothing.
bool read_whole(int fd, std::string& into) {
  for (std::size_t done = 0; done < into.size();) {
    const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before the expected size, which counts as failure just as an error
    // does.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A memory file counts against the file size limit too: past it the
// write fails (and there is no carrier) instead of ending the program.
bool write_whole(int fd, std::string_view bytes) {
  const signals::FileSizeSignalIgnored ignored;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The order of the writes is the format: decode() reads the same fields in the same order and
// widths, so a change here needs one there and a new version number.
std::string encode(const Machine& m) {
  std::string body(m.page.begin(), m.page.end());
  const ConsoleState& c = m.console;
  for (int v : {c.foreground, c.background, c.row, c.column, c.cursor_visible ? 1 : 0})
    put_number(body, static_cast<std::uint64_t>(v), 1);
  // Beyond most_keys the keys typed last are dropped; the count then fits its two bytes and passes
  // decode()'s limit.
  const std::size_t keys = std::min(m.keys.size(), most_keys);
  put_number(body, keys, 2);
  for (std::size_t i = 0; i < keys; ++i) {
    const Key& k = m.keys[i];
    for (int v : {static_cast<int>(k.kind), int{k.code}, int{k.mods}, k.escaped ? 1 : 0})
      put_number(body, static_cast<std::uint64_t>(v), 1);
  }
  const Reported& r = m.answers;
  const OuterTerminal& o = m.outside;
  // decodes_utf8 takes two bits, 2 for known and 4 for true: unknown adds 0, a known no 2, a known
  // yes 6.
  const int flags = (r.answered ? 1 : 0) | (r.decodes_utf8 ? 2 : 0) | (r.decodes_utf8 == true ? 4 : 0) |
                    (o.known ? 8 : 0) | (o.colours_256 ? 16 : 0) | (o.truecolour ? 32 : 0);
  put_number(body, static_cast<std::uint64_t>(flags), 1);
  put_text(body, r.primary);
  put_text(body, r.secondary);
  put_text(body, r.version);
  for (const auto& entry : r.palette) {
    put_number(body, entry ? 1 : 0, 1);
    // An absent entry still writes three colour bytes, so each entry takes four.
    const Rgb rgb = entry.value_or(Rgb{});
    for (std::uint8_t v : {rgb.r, rgb.g, rgb.b}) put_number(body, v, 1);
  }
  std::string out(magic);
  put_number(out, version, 4);
  put_number(out, body.size(), 4);
  put_number(out, checksum(body), 8);
  return out + body;
}

// Checks the envelope first (size, magic, version, length, checksum) and only then reads the
// fields; `why` gets the first reason that applies.
std::optional<Machine> decode(std::string_view bytes, std::string* why) {
  if (bytes.size() < header_bytes || bytes.size() > largest) return refuse(why, "not the size of one");
  if (bytes.substr(0, magic.size()) != magic) return refuse(why, "not one of ours");
  Reader header(bytes.substr(magic.size(), header_bytes - magic.size()));
  const auto got_version = header.number(4, UINT32_MAX);
  const auto length = header.number(4, largest);
  const auto sum = header.number(8, UINT64_MAX);
  // Compared before length and checksum, so a carrier of another version is reported as that and
  // not as damaged.
  if (got_version != version) return refuse(why, "of version " + std::to_string(got_version) + ", not " + std::to_string(version));
  const std::string_view body = bytes.substr(header_bytes);
  if (!header.ok() || length != body.size()) return refuse(why, "truncated");
  if (checksum(body) != sum) return refuse(why, "its checksum does not match");

  // A matching checksum shows only that the body is as it was written, so each field is still held
  // to its range.
  Reader in(body);
  Machine m;
  const std::string_view page = in.bytes(page_bytes);
  // After a failed read the view is empty, and copying page_bytes from it would read outside it.
  if (in.ok()) std::memcpy(m.page.data(), page.data(), page_bytes);
  ConsoleState& c = m.console;
  c.foreground = in.small(0, 15);
  c.background = in.small(0, 7);
  c.row = in.small(1, page_rows);
  c.column = in.small(1, page_columns);
  c.cursor_visible = in.small(0, 1) == 1;
  const auto keys = in.number(2, most_keys);
  // Stops at the first bad key, so a count larger than the data does not add thousands of empty
  // keys.
  for (std::uint64_t i = 0; i < keys && in.ok(); ++i) {
    Key k{static_cast<KeyKind>(in.small(0, static_cast<int>(KeyKind::special)))};
    k.code = static_cast<std::uint8_t>(in.small(0, 255));
    k.mods = static_cast<std::uint8_t>(in.small(0, modifier::shift | modifier::alt | modifier::ctrl));
    k.escaped = in.small(0, 1) == 1;
    m.keys.push_back(k);
  }
  Reported& r = m.answers;
  // 63 is all six flag bits set; a seventh flag needs a higher bound here.
  const int flags = in.small(0, 63);
  r.answered = (flags & 1) != 0;
  if ((flags & 2) != 0) r.decodes_utf8 = (flags & 4) != 0;
  m.outside = {(flags & 8) != 0, (flags & 16) != 0, (flags & 32) != 0};
  r.primary = in.text();
  r.secondary = in.text();
  r.version = in.text();
  for (auto& entry : r.palette) {
    const bool present = in.small(0, 1) == 1;
    // Read even when the entry is absent, to stay in step with the bytes encode() wrote.
    const auto red = in.small(0, 255), green = in.small(0, 255), blue = in.small(0, 255);
    if (present)
      entry = Rgb{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)};
  }
  // One check covers all the reads above, since a failure sticks. Bytes left over are refused too.
  if (!in.ok() || !in.at_end()) return refuse(why, "malformed");
  return m;
}

int put(const Machine& machine) {
  const std::string bytes = encode(machine);
  int fd = ::memfd_create("vantwin-machine", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (fd <= STDERR_FILENO) {  // a standard stream was closed: never take its place
    // Gives the lowest free descriptor from 3 up. The first one is closed whether or not this
    // worked.
    const int above = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    if ((fd = above) < 0) return -1;
  }
  // The order counts: the write seal would block the writing, and the variable is set last so that
  // it names only a complete, sealed file. F_SEAL_SEAL then fixes the set of seals.
  if (!write_whole(fd, bytes) || ::fcntl(fd, F_ADD_SEALS, seals | F_SEAL_SEAL) != 0 ||
      ::setenv(variable, std::to_string(fd).c_str(), 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A negative descriptor, such as a failed put() returns, closes nothing but still clears the
// variable.
void withdraw(int fd) {
  if (fd >= 0) ::close(fd);
  ::unsetenv(variable);
}

std::optional<Machine> take(std::string* why) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return refuse(why, "none");
  // Copied first, because unsetting the variable may invalidate the pointer getenv gave.
  const std::string named = value;
  ::unsetenv(variable);
  const auto fd = descriptor(named);
  if (!fd) return refuse(why, variable + std::string("=") + named + " names no descriptor it may be");
  struct stat st {};
  if (::fstat(*fd, &st) != 0) return refuse(why, "descriptor " + named + " is not open");
  // Asking for seals fails on a file that does not support them, which gives -1 and is refused
  // below.
  const int sealed = ::fcntl(*fd, F_GET_SEALS);
  if (!S_ISREG(st.st_mode) || sealed < 0 || (static_cast<unsigned>(sealed) & seals) != seals)
    return refuse(why, "descriptor " + named + " is no sealed memory file");
  // Checked before the buffer is allocated, so the file's size cannot ask for more than `largest`
  // bytes.
  if (st.st_size < static_cast<off_t>(header_bytes) || st.st_size > static_cast<off_t>(largest))
    return refuse(why, "descriptor " + named + " is not the size of one");
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  if (!read_whole(*fd, bytes)) return refuse(why, "descriptor " + named + " cannot be read");
  // Ours to close only once it shows it is ours: another descriptor of this
  // process the variable happens to name is left alone.
  if (bytes.substr(0, magic.size()) == magic) ::close(*fd);
  std::string reason;
  // Works on the copy in memory, so it does not matter that the descriptor may be closed by now.
  auto machine = decode(bytes, &reason);
  if (!machine) return refuse(why, "descriptor " + named + ": " + reason);
  if (why != nullptr) *why = "taken over from descriptor " + named;
  return machine;
}

}  // namespace vantwin::platform::carrier
