// SPDX-License-Identifier: MIT
#pragma once
// A keyboard left sending key codes makes the console unusable, and a
// program killed outright (SIGKILL, the OOM killer) cannot give it back
// itself. The guardian is a small process of its own that holds the
// console and one end of a socket: when the program's end closes (the
// program gone, however), it puts the keyboard's mode back unless the
// program said it had done so, and ends.
//
// It stays in the program's session, so that the console stays its
// controlling terminal (the kernel lets only that set the keyboard's mode;
// where the session ended too, it takes the console then as a session of
// its own), but in a process group of its own, so that a signal to the program's job
// (Ctrl-C, a kill of the group, the terminal's SIGHUP) does not end it
// first; it ignores those signals, reads nothing from the terminal and
// holds nothing of the program's but the console.
namespace vantwin::platform::guardian {

// What the program tells it, a byte each: the keyboard is in key codes
// now, or has been given back.
inline constexpr char armed = 'A', given_back = 'D';

// The guardian's rule, apart from the process: whether the mode is to be
// put back when the program's end closes, after what it said.
class Watch {
 public:
  void heard(char message) {
    if (message == armed || message == given_back) armed_ = message == armed;
  }
  bool must_restore() const { return armed_; }

 private:
  bool armed_ = false;
};

// Starts the guardian of the console on `fd`, which puts its keyboard in
// `mode` (KDSKBMODE) when the end returned closes while armed. The end is
// closed on exec, so that no other program holds it. -1 when it cannot be
// started. `restore` is called in the guardian instead, for tests (with
// the console's descriptor and the mode).
int start(int fd, int mode, void (*restore)(int fd, int mode) = nullptr);

// Tells the guardian on `end` (from a signal handler too; never blocks,
// never raises SIGPIPE). False when it is gone.
bool tell(int end, char message);

}  // namespace vantwin::platform::guardian
