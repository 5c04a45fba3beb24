// SPDX-License-Identifier: MIT
// terminal-answers [--console VCSA] REPORT
//
// Asks the terminal on standard input and output each query a program might
// send at start (device attributes, version, palette, DCS queries, a cursor
// report after a two-byte UTF-8 glyph), one at a time in raw mode on a
// cleared screen, and writes what came back within 500 ms to REPORT as a
// table. Each query is followed by an X, so that a query the terminal
// prints, or one after which it swallows what follows, shows.
//
// With --console the terminal is a Linux virtual console whose screen VCSA
// reads back: the table then says what each query left on the screen, a
// cursor report is also taken in the console's byte mode (ESC % @), and
// the report starts with the console's UTF-8 settings.
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <vantwin/platform/machine/cp437.hpp>

namespace {

struct Query {
  std::string_view name, bytes;
  // What the query itself is meant to show on the console (code page 437),
  // or nullptr where that is the thing measured.
  const char* before_x = "";
  bool console_only = false;
};

using namespace std::string_view_literals;
constexpr Query queries[] = {
    {"DA1", "\033[c"sv},
    {"DA2", "\033[>c"sv},
    {"XTVERSION", "\033[>q"sv},
    {"OSC 4;3;? BEL", "\033]4;3;?\007"sv},
    {"OSC 4;3;? ST", "\033]4;3;?\033\\"sv},
    {"OSC 4;130;? BEL", "\033]4;130;?\007"sv},
    {"OSC 4;130;? ST", "\033]4;130;?\033\\"sv},
    {"OSC 10;? (digit first)", "\033]10;?\007"sv},
    {"OSC X;? (letter first)", "\033]X;?\007"sv},
    {"XTGETTCAP TN", "\033P+q544e\033\\"sv},
    {"DECRQSS SGR", "\033P$qm\033\\"sv},
    {"CPR after U+00E9", "\r\303\251\033[6n"sv, "\202"},
    {"CPR after U+00E9, byte mode", "\033%@\r\303\251\033[6n"sv, nullptr, true},
};

std::string printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 033)
      out += "ESC ";
    else if (b == 007)
      out += " BEL";
    else if (b == '|')
      out += "\\|";
    else if (b >= 0x20 && b < 0x7F)
      out += static_cast<char>(b);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out.empty() ? "none" : out;
}

void put(std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Whatever the terminal sends within `wait`.
std::string collect(std::chrono::milliseconds wait) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return got;
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

// What the console's screen holds: every glyph that is not a blank, as
// text, and the cursor; "" where the file cannot be read.
std::string console_screen(const char* vcsa, const char* expected) {
  std::ifstream in(vcsa, std::ios::binary);
  const std::vector<unsigned char> s{std::istreambuf_iterator<char>(in), {}};
  if (s.size() < 4) return "";
  const int cells = s[0] * s[1];
  std::string glyphs;
  int last = -1;
  for (int i = 0; i < cells && std::size_t(4 + 2 * i) < s.size(); ++i)
    if (s[std::size_t(4 + 2 * i)] != ' ') {
      if (last >= 0 && i != last + 1) glyphs += " ... ";
      glyphs += vantwin::platform::cp437_utf8(s[std::size_t(4 + 2 * i)]);
      last = i;
    }
  const std::string want = std::string(expected != nullptr ? expected : "") + "X";
  std::string meant;
  for (const char c : want) meant += vantwin::platform::cp437_utf8(static_cast<std::uint8_t>(c));
  if (expected == nullptr)
    return glyphs + " (cursor row " + std::to_string(s[3] + 1) + " column " + std::to_string(s[2] + 1) + ")";
  const bool clean = glyphs == meant && s[2] == want.size() && s[3] == 0 && last == static_cast<int>(want.size()) - 1;
  return (clean ? "clean: " : "**") + glyphs + " (cursor row " + std::to_string(s[3] + 1) + " column " +
         std::to_string(s[2] + 1) + ")" + (clean ? "" : "**");
}

std::string console_settings() {
  termios t{};
  ::tcgetattr(0, &t);
  int mode = -1;
  ::ioctl(0, KDGKBMODE, &mode);
  std::ifstream utf8("/sys/module/vt/parameters/default_utf8");
  std::string default_utf8 = "?";
  utf8 >> default_utf8;
  static constexpr const char* modes[] = {"K_RAW", "K_XLATE", "K_MEDIUMRAW", "K_UNICODE", "K_OFF"};
  return std::string("console: IUTF8 ") + ((t.c_iflag & IUTF8) != 0 ? "on" : "off") + ", keyboard mode " +
         (mode >= 0 && mode < 5 ? modes[mode] : "?") + ", vt.default_utf8=" + default_utf8 + "\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool console = argc == 4 && std::string_view(argv[1]) == "--console";
  if (argc != 2 && !console) {
    std::fprintf(stderr, "usage: terminal-answers [--console VCSA] REPORT\n");
    return 2;
  }
  std::ofstream report(argv[argc - 1]);
  termios saved{};
  if (::tcgetattr(0, &saved) != 0) {
    std::fprintf(stderr, "terminal-answers: standard input is no terminal\n");
    return 2;
  }
  if (console) report << console_settings();
  termios raw = saved;
  ::cfmakeraw(&raw);
  ::tcsetattr(0, TCSANOW, &raw);
  report << "| query | sent | answer |" << (console ? " screen after it and an X |" : "") << "\n|---|---|---|"
         << (console ? "---|" : "") << "\n";
  for (const Query& q : queries) {
    if (q.console_only && !console) continue;
    put("\033[0m\033[H\033[2J");
    collect(std::chrono::milliseconds(100));
    put(q.bytes);
    put("X");
    const std::string answer = collect(std::chrono::milliseconds(500));
    report << "| " << q.name << " | `" << printable(q.bytes) << "` | `" << printable(answer) << "` |";
    if (console) report << " " << console_screen(argv[2], q.before_x) << " |";
    report << "\n";
    if (q.console_only) put("\033%G");
  }
  put("\033[0m\033[H\033[2J");
  ::tcsetattr(0, TCSANOW, &saved);
  return report ? 0 : 1;
}
