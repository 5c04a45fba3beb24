// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <vantwin/platform/terminal/tmux_client.hpp>

extern char** environ;

namespace vantwin::platform {
namespace {

// The client's features (tmux 3.2 on) and the TERM it was started with.
constexpr const char* format = "#{client_termfeatures}\t#{client_termname}";

bool has_feature(std::string_view features, std::string_view name) {
  while (!features.empty()) {
    const auto comma = features.find(',');
    if (features.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    features.remove_prefix(comma + 1);
  }
  return false;
}

// A pipe whose ends are not standard input, output or error, even when one
// of those was closed (it would take its place and be read as keys).
bool above_standard_files(int (&ends)[2]) {
  int made[2];
  if (::pipe2(made, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = made[i] > STDERR_FILENO ? made[i] : ::fcntl(made[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (ends[i] != made[i]) ::close(made[i]);
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (int end : ends)
    if (end >= 0) ::close(end);
  return false;
}

}  // namespace

OuterTerminal outer_terminal(std::string_view answer, std::optional<EntryColours> (*entry_of)(const std::string&)) {
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.remove_suffix(1);
  const auto tab = answer.find('\t');
  if (tab == std::string_view::npos) return {};
  const std::string_view features = answer.substr(0, tab);
  const std::string name(answer.substr(tab + 1));
  const auto entry = name.empty() ? std::nullopt : entry_of(name);
  OuterTerminal outer;
  outer.known = true;
  outer.colours_256 = has_feature(features, "256") || has_feature(features, "RGB") || (entry && entry->colours >= 256);
  outer.truecolour = has_feature(features, "RGB") || (entry && entry->rgb);
  return outer;
}

std::optional<TmuxClientQuery> TmuxClientQuery::start(std::string_view tmux, std::string_view pane) {
  const std::string socket(tmux.substr(0, tmux.find(',')));
  if (socket.empty()) return std::nullopt;
  int pipe_ends[2];
  if (!above_standard_files(pipe_ends)) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string target(pane);
  std::vector<const char*> argv = {"tmux", "-S", socket.c_str(), "display-message", "-p"};
  if (!target.empty()) argv.insert(argv.end(), {"-t", target.c_str()});
  argv.push_back(format);
  argv.push_back(nullptr);
  // A group of its own, so that it ends with whatever it started (a tmux
  // that is a wrapper script, a server it forks), by the group's id.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int failed =
      ::posix_spawnp(&pid, "tmux", &actions, &attributes, const_cast<char* const*>(argv.data()), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (failed != 0) {
    ::close(pipe_ends[0]);
    return std::nullopt;
  }
  return TmuxClientQuery(pid, pipe_ends[0]);
}

TmuxClientQuery::TmuxClientQuery(TmuxClientQuery&& other) noexcept
    : pid_(other.pid_), output_(other.output_), read_(std::move(other.read_)) {
  other.pid_ = -1;
  other.output_ = -1;
}

TmuxClientQuery& TmuxClientQuery::operator=(TmuxClientQuery&& other) noexcept {
  if (this != &other) {
    end();
    pid_ = std::exchange(other.pid_, -1);
    output_ = std::exchange(other.output_, -1);
    read_ = std::move(other.read_);
  }
  return *this;
}

TmuxClientQuery::~TmuxClientQuery() { end(); }

// Whether the client, its output closed, exits with 0 by `until`; it is
// left unreaped, for end() to end its group.
bool TmuxClientQuery::exited_well(std::chrono::steady_clock::time_point until) const {
  for (;;) {
    siginfo_t info{};
    const int waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG);
    if (waited < 0 && errno == EINTR) continue;
    if (waited < 0) return false;
    if (info.si_pid == pid_) return info.si_code == CLD_EXITED && info.si_status == 0;
    if (std::chrono::steady_clock::now() >= until) return false;
    ::usleep(1000);
  }
}

// The whole group is ended while its leader is not yet reaped: until then
// no other process or group can have its id.
void TmuxClientQuery::end() {
  if (output_ >= 0) ::close(output_);
  output_ = -1;
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

bool TmuxClientQuery::ready() const {
  pollfd p{output_, POLLIN, 0};
  return output_ < 0 || ::poll(&p, 1, 0) != 0;
}

std::optional<std::string> TmuxClientQuery::answer(std::chrono::steady_clock::time_point until) {
  char buffer[512];
  while (output_ >= 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    pollfd p{output_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // late: nothing
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const bool answered = exited_well(until);
      end();
      if (answered) return read_;
      return std::nullopt;
    }
    if (read_.size() < 4096) read_.append(buffer, static_cast<std::size_t>(n));
  }
  end();
  return std::nullopt;
}

}  // namespace vantwin::platform
