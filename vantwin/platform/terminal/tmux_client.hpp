// SPDX-License-Identifier: MIT
#pragma once
// Inside tmux, what the terminal outside takes, as tmux knows it: its
// client's features and terminal name, asked of the server by `tmux
// display-message` on the server's socket. Started at once and read when
// the answers are, so that it never holds the start; no shell, a fixed
// argument list, and ended (by its pid) when it is late.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vantwin::platform {

// The terminal tmux's client draws on, as far as tmux tells.
struct OuterTerminal {
  bool known = false;        // tmux answered
  bool colours_256 = false;  // the 256 feature, or an entry of 256 colours
  bool truecolour = false;   // the RGB feature, or an entry with RGB or Tc
};

// What the line `features<TAB>terminal name` says, the entry's colours and
// flags read by `entry_of` (the program's terminfo lookup; a test's own).
struct EntryColours {
  int colours = 0;
  bool rgb = false;
};
OuterTerminal outer_terminal(std::string_view answer, std::optional<EntryColours> (*entry_of)(const std::string&));

class TmuxClientQuery {
 public:
  // Starts the query for the pane `pane` (TMUX_PANE, may be empty) on the
  // server of `tmux` (TMUX: socket,pid,session); nothing where it cannot.
  static std::optional<TmuxClientQuery> start(std::string_view tmux, std::string_view pane);
  TmuxClientQuery(TmuxClientQuery&& other) noexcept;
  TmuxClientQuery& operator=(TmuxClientQuery&& other) noexcept;
  TmuxClientQuery(const TmuxClientQuery&) = delete;
  ~TmuxClientQuery();

  // Its answer is there to be read (or it failed): answer() will not wait.
  bool ready() const;
  // Its answer, waiting until `until` at most; nothing when it failed or
  // is late. Then the client is ended, in its own process group with
  // everything it started: nothing of it is left running.
  std::optional<std::string> answer(std::chrono::steady_clock::time_point until);

 private:
  TmuxClientQuery(pid_t pid, int output) : pid_(pid), output_(output) {}
  bool exited_well(std::chrono::steady_clock::time_point until) const;
  void end();

  pid_t pid_ = -1;
  int output_ = -1;
  std::string read_;
};

}  // namespace vantwin::platform
