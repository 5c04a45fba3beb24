// SPDX-License-Identifier: MIT
// A module that reads keys: writes "ready" and its process id to inkey.txt
// once it waits, then what INKEY gave, as hexadecimal bytes, when a key
// comes (within 60 s). With a count N it reads N keys, adding a line for
// each, so that a test can type one key at a time and wait for its line.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/terminal/session.hpp>

namespace {

void say(const std::string& text, const char* mode) {
  if (std::FILE* f = std::fopen("inkey.txt", mode)) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

std::string hex_of(const std::string& key) {
  std::string hex;
  char byte[4];
  for (char c : key) hex += (std::snprintf(byte, sizeof byte, "%02x ", static_cast<unsigned char>(c)), byte);
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 0;
  return vantwin::platform::run_on_terminal([count] {
    say("ready " + std::to_string(::getpid()) + "\n", "w");
    if (count == 0) {
      say(hex_of(vantwin::platform::wait_key(std::chrono::seconds(60)).value_or("")) + "\n", "w");
      return;
    }
    for (int i = 0; i < count; ++i)
      say(hex_of(vantwin::platform::wait_key(std::chrono::seconds(60)).value_or("")) + "\n", "a");
  });
}
