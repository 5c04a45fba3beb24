// SPDX-License-Identifier: MIT
// For the console's keyboard under QEMU:
//   console-keys-probe run LOG [NEXT]  a session that writes the INKEY codes
//                                      of each key to LOG until Esc, then
//                                      hands over to NEXT if given
//   console-keys-probe mode TTY        the keyboard mode of TTY, in words
//   console-keys-probe as-login CMD... CMD with SIGINT and SIGQUIT as a
//                                      login shell's command has them
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/runtime/chain.hpp>
#include <vantwin/platform/terminal/session.hpp>

namespace platform = vantwin::platform;

namespace {

int print_mode(const char* tty) {
  const int fd = ::open(tty, O_RDONLY | O_NOCTTY);
  int mode = -1;
  if (fd < 0 || ::ioctl(fd, KDGKBMODE, &mode) != 0) {
    std::perror(tty);
    return 1;
  }
  constexpr const char* names[] = {"raw", "xlate", "mediumraw", "unicode", "off"};
  std::printf("%s\n", mode >= 0 && mode <= 4 ? names[mode] : "unknown");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "mode") return print_mode(argv[2]);
  if (argc > 2 && std::string_view(argv[1]) == "as-login") {
    // The guest's init starts each run as a background job, which comes
    // with SIGINT and SIGQUIT ignored; a login shell's command has them.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    ::execv(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
  }
  if (argc < 3 || std::string_view(argv[1]) != "run") {
    std::fprintf(stderr, "usage: console-keys-probe run LOG [NEXT] | mode TTY | as-login CMD...\n");
    return 2;
  }
  const std::string log = argv[2], next = argc > 3 ? argv[3] : "";
  return platform::run_on_terminal([&] {
    std::ofstream out(log);
    for (;;) {
      const std::optional<std::string> key = platform::wait_key(std::chrono::milliseconds(-1));
      if (!key || *key == "\x1b") break;
      std::string codes;
      for (char c : *key) codes += (codes.empty() ? "" : " ") + std::to_string(static_cast<unsigned char>(c));
      out << codes << std::endl;
    }
    out.close();
    if (!next.empty()) platform::chain(next);
  });
}
