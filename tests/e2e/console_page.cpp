// SPDX-License-Identifier: MIT
// console-page: the Linux console's screen, as /dev/vcsa reads it, against
// the pages of the program's own run on the memory adapter (the frames that
// record-frames writes).
//
//   console-page check VCSA FRAMES prompt|closed
//       every cell (glyph and attribute) of the console against the page at
//       the prompt (the last frame before a key is echoed) or the closed
//       page (the last frame); of a blank only its background (and blink
//       bit) counts, as its foreground shows nowhere. Cells beyond 80x25
//       must be the console's own blank (black background); the cursor where
//       the page has it. Prints what differs, exits 1 then.
//   console-page text VCSA
//       the console's rows as text (code page 437 shown as UTF-8).
//   console-page glyphs
//       writes codes 1-255 as their Unicode glyphs in UTF-8, 16 to a row
//       from row 1 column 1, for `console-page font` to read back.
//   console-page font VCSA FRAMES
//       the font positions the console stored for those glyphs: prints each
//       code stored elsewhere than at its own position, and exits 1 if one
//       of them is a glyph of the pages.
//
// vcsa holds the font position of each glyph. The console's default
// Unicode map puts every code page 437 glyph at its own code, which is what
// the VGA's font and the kernel's 8x16 font hold there: `font` checks it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/frames.hpp"
#include <vantwin/platform/machine/cp437.hpp>

namespace {

using vantwin::platform::Page;
constexpr int page_rows = vantwin::platform::page_rows, page_columns = vantwin::platform::page_columns;
constexpr std::uint8_t console_blank = 0x07;  // light grey on black, the console's own

// /dev/vcsa: rows, columns, cursor column and row (from 0), then a glyph and
// an attribute byte for each cell.
struct Screen {
  int rows = 0, columns = 0, cursor_column = 0, cursor_row = 0;
  std::vector<std::uint8_t> cells;
  std::uint8_t glyph(int r, int c) const { return cells[static_cast<std::size_t>(2 * (r * columns + c))]; }
  std::uint8_t attr(int r, int c) const { return cells[static_cast<std::size_t>(2 * (r * columns + c) + 1)]; }
};

Screen read_screen(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.size() < 4) throw std::runtime_error(std::string(path) + " holds no vcsa header");
  Screen s{bytes[0], bytes[1], bytes[2], bytes[3], {bytes.begin() + 4, bytes.end()}};
  if (s.cells.size() != static_cast<std::size_t>(2 * s.rows * s.columns) || s.rows < page_rows ||
      s.columns < page_columns)
    throw std::runtime_error(std::string(path) + ": " + std::to_string(bytes.size()) + " bytes for " +
                             std::to_string(s.columns) + "x" + std::to_string(s.rows));
  return s;
}

// The page at the prompt: the last frame whose row 20 ends in the question.
const Page& pick(const std::vector<Page>& frames, const std::string& which) {
  if (frames.empty()) throw std::runtime_error("no frames");
  if (which == "closed") return frames.back();
  if (which != "prompt") throw std::runtime_error("no page called " + which);
  const Page* prompt = nullptr;
  for (const Page& f : frames) {
    std::string row;
    for (int c = 0; c < page_columns; ++c)
      row += static_cast<char>(f.cells[static_cast<std::size_t>(2 * (19 * page_columns + c))]);
    if (row.find_last_not_of(" ") != std::string::npos && row[row.find_last_not_of(" ")] == '?') prompt = &f;
  }
  if (prompt == nullptr) throw std::runtime_error("no frame shows the prompt");
  return *prompt;
}

std::string shown(std::uint8_t glyph, std::uint8_t attr) {
  char text[32];
  std::snprintf(text, sizeof text, "'%s' 0x%02X", std::string(vantwin::platform::cp437_utf8(glyph)).c_str(), attr);
  return text;
}

// Lists the first differences cell by cell, then counts them by kind, so
// that a colour gone wrong everywhere reads as one line.
int check(const Screen& screen, const Page& page) {
  std::map<std::string, int> kinds;
  int differences = 0;
  for (int r = 0; r < screen.rows; ++r)
    for (int c = 0; c < screen.columns; ++c) {
      const bool inside = r < page_rows && c < page_columns;
      const auto i = static_cast<std::size_t>(2 * (r * page_columns + c));
      const std::uint8_t glyph = inside ? page.cells[i] : ' ', attr = inside ? page.cells[i + 1] : console_blank;
      const std::uint8_t want_glyph = glyph == 0 ? ' ' : glyph;
      // A blank shows its background only: its foreground is free.
      const std::uint8_t seen = want_glyph == ' ' ? 0xF0 : 0xFF;
      if (screen.glyph(r, c) == want_glyph && (screen.attr(r, c) & seen) == (attr & seen)) continue;
      if (++differences <= 20)
        std::printf("row %d column %d: shows %s, the page has %s\n", r + 1, c + 1,
                    shown(screen.glyph(r, c), screen.attr(r, c)).c_str(), shown(want_glyph, attr).c_str());
      char kind[64];
      std::snprintf(kind, sizeof kind, "%s 0x%02X where 0x%02X",
                    screen.glyph(r, c) == want_glyph ? "attribute" : "glyph",
                    screen.glyph(r, c) == want_glyph ? screen.attr(r, c) : screen.glyph(r, c),
                    screen.glyph(r, c) == want_glyph ? attr : want_glyph);
      ++kinds[kind];
    }
  if (differences > 0) {
    std::printf("%d cells differ:\n", differences);
    for (const auto& [kind, n] : kinds) std::printf("  %4d cells: %s\n", n, kind.c_str());
  }
  if (screen.cursor_row + 1 != page.cursor_row || screen.cursor_column + 1 != page.cursor_column) {
    std::printf("cursor at row %d column %d, the page has it at row %d column %d\n", screen.cursor_row + 1,
                screen.cursor_column + 1, page.cursor_row, page.cursor_column);
    ++differences;
  }
  return differences == 0 ? 0 : 1;
}

void text(const Screen& screen) {
  for (int r = 0; r < screen.rows; ++r) {
    std::string row;
    for (int c = 0; c < screen.columns; ++c) row += vantwin::platform::cp437_utf8(screen.glyph(r, c));
    std::printf("%s\n", row.erase(row.find_last_not_of(' ') + 1).c_str());
  }
}

// Codes 1-255 (0 has no glyph of its own), 16 a row, each row addressed.
void glyphs() {
  std::string out = "\033[H\033[2J";
  for (int code = 1; code < 256; ++code) {
    if (code % 16 == 0 || code == 1)
      out += "\033[" + std::to_string(code / 16 + 1) + ";" + std::to_string(code % 16 + 1) + "H";
    out += vantwin::platform::cp437_utf8(static_cast<std::uint8_t>(code));
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int font(const Screen& screen, const std::vector<Page>& frames) {
  std::set<std::uint8_t> used;
  for (const Page* p : {&pick(frames, "prompt"), &pick(frames, "closed")})
    for (std::size_t i = 0; i < p->cells.size(); i += 2) used.insert(p->cells[i]);
  int wrong = 0;
  for (int code = 1; code < 256; ++code) {
    const std::uint8_t stored = screen.glyph(code / 16, code % 16);
    if (stored == code) continue;
    const bool on_page = used.count(static_cast<std::uint8_t>(code)) != 0;
    std::printf("code 0x%02X (%s) stored at 0x%02X%s\n", code,
                std::string(vantwin::platform::cp437_utf8(static_cast<std::uint8_t>(code))).c_str(), stored,
                on_page ? ", a glyph of the page" : "");
    wrong += on_page ? 1 : 0;
  }
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "check" && argc == 5) return check(read_screen(argv[2]), pick(bench::read_frames(argv[3]), argv[4]));
    if (command == "text" && argc == 3) return text(read_screen(argv[2])), 0;
    if (command == "glyphs" && argc == 2) return glyphs(), 0;
    if (command == "font" && argc == 4) return font(read_screen(argv[2]), bench::read_frames(argv[3]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console-page: %s\n", e.what());
    return 2;
  }
  std::fprintf(stderr, "usage: console-page check VCSA FRAMES prompt|closed | text VCSA | glyphs | font VCSA FRAMES\n");
  return 2;
}
