// SPDX-License-Identifier: MIT
// outer-terminal COLUMNSxROWS TEXT KEYS -- COMMAND [ARG...]
//
// A terminal emulator (libvterm, TERM=xterm-256color) with COMMAND running
// in it, for seeing what a multiplexer shows: once TEXT is on the screen and
// the output has been quiet for a moment, every cell is printed (the glyphs,
// then the backgrounds, then the foregrounds, a line per row; colours as the
// adapter's 0-f as the program sends them, '.' for the terminal's own, '?'
// for any other), KEYS are
// typed and COMMAND is waited for. Exits 1 when TEXT never shows.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <vterm.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vantwin/platform/terminal/palette.hpp>
#include <vantwin/platform/machine/utf8.hpp>

#include "tests/vterm_screen.hpp"

namespace {

int master_fd = -1;

void answer(const char* bytes, size_t size, void*) { (void)!::write(master_fd, bytes, size); }

char colour_code(const VTermColor& c, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return '.';
  // The program's own palette read backwards: ANSI, and brown's entry 130.
  if (VTERM_COLOR_IS_INDEXED(&c))
    for (int a = 0; a < 16; ++a)
      if (vantwin::platform::ansi_colour(a) == c.indexed.idx || vantwin::platform::colour_256(a) == c.indexed.idx)
        return "0123456789abcdef"[a];
  if (VTERM_COLOR_IS_RGB(&c))
    for (int a = 0; a < 16; ++a) {
      const auto& rgb = testing_support::adapter_rgb(a);
      if (c.rgb.red == rgb[0] && c.rgb.green == rgb[1] && c.rgb.blue == rgb[2]) return "0123456789abcdef"[a];
    }
  return '?';
}

void put_utf8(std::string& out, std::uint32_t ch) { out += vantwin::platform::utf8::encode(ch).view(); }

std::string picture(VTermScreen* screen, int rows, int columns) {
  std::string glyphs, backgrounds, foregrounds;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      put_utf8(glyphs, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
      backgrounds += colour_code(cell.bg, true);
      foregrounds += cell.chars[0] == 0 || cell.chars[0] == ' ' ? ' ' : colour_code(cell.fg, false);
    }
    glyphs += '\n';
    backgrounds += '\n';
    foregrounds += '\n';
  }
  return glyphs + backgrounds + foregrounds;
}

std::string row_text(VTermScreen* screen, int rows, int columns) {
  std::string text;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      put_utf8(text, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
    }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int columns = 0, rows = 0;
  if (argc < 6 || std::sscanf(argv[1], "%dx%d", &columns, &rows) != 2 || std::strcmp(argv[4], "--") != 0) {
    std::fprintf(stderr, "usage: outer-terminal COLUMNSxROWS TEXT KEYS -- COMMAND [ARG...]\n");
    return 2;
  }
  const std::string text = argv[2], keys = argv[3];
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  const pid_t child = ::forkpty(&master_fd, nullptr, nullptr, &ws);
  if (child == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::execvp(argv[5], argv + 5);
    std::_Exit(127);
  }
  VTerm* vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, answer, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);

  using clock = std::chrono::steady_clock;
  const auto give_up = clock::now() + std::chrono::seconds(20);
  auto last_output = clock::now();
  bool seen = false, typed = false;
  char buffer[65536];
  for (;;) {
    pollfd p{master_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if (ready > 0) {
      const ssize_t n = ::read(master_fd, buffer, sizeof buffer);
      if (n <= 0) break;  // the command and all it started have gone
      vterm_input_write(vt, buffer, static_cast<size_t>(n));
      last_output = clock::now();
    }
    if (!seen && row_text(screen, rows, columns).find(text) != std::string::npos) seen = true;
    if (seen && !typed && clock::now() - last_output > std::chrono::milliseconds(400)) {
      std::fputs(picture(screen, rows, columns).c_str(), stdout);
      (void)!::write(master_fd, keys.data(), keys.size());
      typed = true;
    }
    if (clock::now() > give_up) {
      ::kill(child, SIGKILL);
      break;
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!typed) std::fputs(row_text(screen, rows, columns).c_str(), stderr);
  vterm_free(vt);
  return typed ? 0 : 1;
}
