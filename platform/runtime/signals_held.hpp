// SPDX-License-Identifier: MIT
#pragma once
// Every signal that can be held back is, while this lives: one that comes
// meanwhile acts when it goes, so that it lands before or after what was
// done under it, never amid it.
#include <csignal>

namespace vantwin::platform::files {

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace vantwin::platform::files
