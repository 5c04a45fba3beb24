// SPDX-License-Identifier: MIT
// vantstart: the start-up module of the VANTRELLO package.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "flow/main_line.hpp"
#include <vantwin/platform/terminal/session.hpp>

namespace {

constexpr const char* usage =
    "Usage: vantstart [--help | --version]\n"
    "\n"
    "The start-up module of the VANTRELLO package. In a terminal of at least\n"
    "80x25 it shows the title screen and the date of the last revision from\n"
    "LSTMPTS.TXT, asks for the date of this revision (Enter takes today's),\n"
    "records it in LSTMPTS.TXT and hands over to VANTMAIN.TBC, both in the\n"
    "current directory. See vantstart(1).\n";

// The name and version first, then the copyright and the licence, as GNU's
// standards have it.
constexpr const char* version = "vantstart " VANTSTART_VERSION
                                "\n"
                                "Copyright (C) 2026 the vantstart authors\n"
                                "License MIT: <https://opensource.org/licenses/MIT>\n"
                                "This is free software: you are free to change and redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";

// Writes `text` to standard output; the exit status of the option (a write
// that fails is said, as every Unix command says it).
int answer(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "vantstart: write error: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The two options a Unix command answers; every other argument is ignored.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") return answer(usage);
    if (arg == "--version") return answer(version);
  }
  return vantwin::platform::run_on_terminal(flow::main_line);
}
