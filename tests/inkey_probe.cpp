// SPDX-License-Identifier: MIT
// A module that reads one key: writes "ready" and its process id to
// inkey.txt once it waits, then what INKEY gave, as hexadecimal bytes, when
// a key comes (within 60 s).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <vantwin/platform/runtime/inkey.hpp>
#include <vantwin/platform/terminal/session.hpp>

namespace {

void say(const std::string& text) {
  if (std::FILE* f = std::fopen("inkey.txt", "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

}  // namespace

int main() {
  return vantwin::platform::run_on_terminal([] {
    say("ready " + std::to_string(::getpid()) + "\n");
    const std::string key = vantwin::platform::wait_key(std::chrono::seconds(60)).value_or("");
    std::string hex;
    char byte[4];
    for (char c : key) hex += (std::snprintf(byte, sizeof byte, "%02x ", static_cast<unsigned char>(c)), byte);
    say(hex + "\n");
  });
}
