// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <vantwin/platform/runtime/chain.hpp>
#include <vantwin/platform/runtime/error.hpp>
#include <vantwin/platform/runtime/files.hpp>

extern char** environ;

namespace vantwin::platform {
namespace {

HandOver hand_over;

}  // namespace

void chain(const std::string& name) {
  const std::string found = files::dos_name(name);  // run under the name it has
  const std::string path = "./" + found;
  leave_display();
  ::closefrom(3);  // the main module gets nothing else of ours
  char* const argv[] = {const_cast<char*>(found.c_str()), nullptr};
  ::execve(path.c_str(), argv, environ);
  const int err = errno;
  resume_display();  // for the report that follows
  throw Error(error_number_for(err));
}

void set_hand_over(HandOver hooks) { hand_over = std::move(hooks); }

void leave_display() {
  if (hand_over.leave) hand_over.leave();
}

void resume_display() {
  if (hand_over.resume) hand_over.resume();
}

}  // namespace vantwin::platform
