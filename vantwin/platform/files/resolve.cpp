// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/files/resolve.hpp>

namespace vantwin::platform::files {
namespace {

// Whether a link owned by `link_owner` in a directory with `dir` is
// followed, by the kernel's protected_symlinks rule.
bool may_follow(const struct stat& dir, uid_t link_owner) {
  constexpr mode_t shared = S_ISVTX | S_IWOTH;
  if ((dir.st_mode & shared) != shared) return true;
  return link_owner == ::geteuid() || link_owner == dir.st_uid;
}

// The kernel's own limit on the links one name may pass through.
constexpr int max_links = 40;

// A step that neither follows a link nor opens what it finds for I/O.
Fd step(int dir, const char* name) { return Fd(::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC)); }

Fd root() {
  Fd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) fail(errno);
  return fd;
}

// Puts the parts of `path` before those still to walk; a trailing slash
// asks for a directory, as the kernel reads it.
void walk_first(std::deque<std::string>& todo, std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (path.back() == '/') parts.emplace_back(".");
  todo.insert(todo.begin(), parts.begin(), parts.end());
}

// What a link holds, read from the link itself (the one whose owner was
// checked), never again by name.
std::string link_text(int link) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(link, "", text.data(), text.size());
  if (n < 0) fail(errno);
  if (static_cast<std::size_t>(n) >= text.size()) fail(ENAMETOOLONG);
  if (n == 0) fail(ENOENT);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// Goes on through the link `link`, found in the directory of `place`.
void follow(Place& place, const Fd& link, uid_t owner, std::deque<std::string>& todo, int& links) {
  if (++links > max_links) fail(ELOOP);
  if (!may_follow(stat_of(place.dir.get()), owner)) fail(EACCES);
  const std::string text = link_text(link.get());
  if (text.front() == '/') place.dir = root();
  walk_first(todo, text);
}

}  // namespace

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

struct stat stat_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(errno);
  return st;
}

FileId id_of_fd(int fd) { return id_of(stat_of(fd)); }

Place resolve(const std::string& name) {
  if (name.empty()) fail(ENOENT);
  Place place;
  place.dir = name.front() == '/' ? root() : Fd(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!place.dir.valid()) fail(errno);
  std::deque<std::string> todo;
  walk_first(todo, name);
  if (todo.empty()) todo.emplace_back(".");  // the root itself
  int links = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    Fd found = step(place.dir.get(), part.c_str());
    if (!found.valid() && (errno != ENOENT || !todo.empty())) fail(errno);
    struct stat st {};
    if (found.valid()) st = stat_of(found.get());
    if (found.valid() && S_ISLNK(st.st_mode)) {
      follow(place, found, st.st_uid, todo, links);
    } else if (todo.empty()) {
      place.entry = std::move(part);
      place.file = std::move(found);
      place.st = st;
    } else {
      if (!S_ISDIR(st.st_mode)) fail(ENOTDIR);
      place.dir = std::move(found);
    }
  }
  return place;
}

Fd reopen(const Place& place, int flags) {
  // Through /proc the very file found is opened, whatever its name leads to
  // by now; without /proc, by its name, only while that is still the file.
  Fd fd(io().openat(AT_FDCWD, proc_path(place.file.get()).c_str(), flags | O_NONBLOCK, 0));
  if (!fd.valid() && errno == ENOENT)
    fd = Fd(io().openat(place.dir.get(), place.entry.c_str(), flags | O_NOFOLLOW | O_NONBLOCK, 0));
  if (!fd.valid()) fail(errno == ELOOP ? EACCES : errno);  // a link put there since
  if (id_of(stat_of(fd.get())) != id_of(place.st)) refuse(Refusal::changed);
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool still_names(const Place& place, const FileId& id) {
  struct stat st {};
  return ::fstatat(place.dir.get(), place.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && id_of(st) == id;
}

}  // namespace vantwin::platform::files
