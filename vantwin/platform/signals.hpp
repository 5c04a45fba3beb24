// SPDX-License-Identifier: MIT
#pragma once
// The signals that end the program. Whatever must be undone first (the
// terminal's mode, a half-written file) is registered here by the room that
// did it; the one handler runs every step on the list (in no set order),
// then ends the program by the same signal.
#include <chrono>
#include <csignal>

namespace vantwin::platform::signals {

// An undo step: async-signal-safe, quick, never blocking.
using Undo = void (*)();

// Adds `undo` to the list (once, however often it is added); false when the
// list (eight steps) is full. A place freed by forget() is taken again, so
// the steps run in no set order: each must stand on its own (the terminal's
// mode and a half-written file are undone independently).
bool on_ending_signal(Undo undo);
// Takes `undo` off the list again.
void forget(Undo undo);

// Installs the handler for every signal whose default action ends the
// program (the real-time ones included), except those that came ignored
// (nohup's SIGHUP, a shell's SIGINT for a background job). Again after a
// signal or a change is harmless.
void handle_ending_signals();

// Runs the list now, as the handler does.
void run_undo() noexcept;

// Ends the program now as `sig` would, whatever its disposition: the list
// first, then the signal's default action.
[[noreturn]] void end_as(int sig);

// Whether `sig` is ignored (as it came, when we have not handled it).
bool ignored(int sig);

// Installs `handler` for `sig` with `flags`, SIGTTOU blocked while it runs
// (setting the terminal's mode from the background must not stop it).
void handle(int sig, void (*handler)(int), int flags);

// Unblocks `sig`, so that raising it from its own handler acts at once.
void unblock(int sig);

// ---- Ends that come as no signal -------------------------------------------
// Some ends of the run come without a signal that acts: a terminal that hangs
// up while SIGHUP is ignored (nohup) leaves nothing to draw on or read from,
// yet no handler runs. The room that can tell such an end registers a check
// (the terminal: "hung up: SIGHUP"), for as long as an EndCheck object
// lives. Every wait that may last (a lock another process holds, a window
// still too small) waits by nap(), or calls end_if_due() at least every
// `check_interval`, so that the run ends as by that signal within about that
// time, wherever it waits; so do the steps that commit to something (a new
// file put in place, the hand-over), so that nothing is done after the end.
// Rooms below the one that registers need not know what ends the run.

// A check: the signal the run must end by now, or 0. Cheap (a few system
// calls), and it never ends the program itself.
using MustEnd = int (*)();

inline constexpr std::chrono::milliseconds check_interval{10};

// Registers `check` while it lives (four at most; more are ignored).
class EndCheck {
 public:
  explicit EndCheck(MustEnd check);
  ~EndCheck();
  EndCheck(const EndCheck&) = delete;
  EndCheck& operator=(const EndCheck&) = delete;

 private:
  MustEnd check_;
};

// The signal the first registered check names, or 0.
int must_end();

// Ends the program (end_as) by the signal a check names, if one does.
void end_if_due();

// Sleeps for `time`, checking at least every check_interval: the run ends
// meanwhile (end_if_due) when a check names a signal. Signals act as ever.
void nap(std::chrono::milliseconds time);

// Every signal that can be held back is, while this lives: one that comes
// meanwhile acts when it goes, so that it lands before or after what was
// done under it, never amid it.
class Held {
 public:
  Held() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~Held() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  sigset_t saved_{};
};

// A write beyond the file size limit fails (EFBIG) for as long as this
// lives, instead of ending the program by SIGXFSZ.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved_);
  }
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &saved_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

}  // namespace vantwin::platform::signals
