// SPDX-License-Identifier: MIT
// screenshot-check SHOT.ppm WIDTH HEIGHT EXPECTED [SKIP_ROW SKIP_COLUMN] [CHECK...]
//
// Compares a terminal window's screenshot (a PPM whose top-left WIDTHxHEIGHT
// pixels are an 80x25 terminal, margins included) with the cells the page
// should show (as outer-terminal prints them: 25 rows of glyphs, then 25
// of backgrounds, then 25 of foregrounds). Terminals paint colours their
// own way, so each cell is read as the commonest colour of its edge and
// whether any pixel differs (a glyph shows); the check is that a glyph
// shows exactly where one should, and that the blank cells meant to share a
// background share one and those meant to differ differ. The cell at
// SKIP_ROW, SKIP_COLUMN (the cursor's, from 1) is left out. Then each CHECK:
//
//   --background ROW COLUMN   prints the cell's background as #RRGGBB
//   --ink COLOUR              prints the commonest glyph colour of the cells
//                             whose foreground is COLOUR (0-f)
//   --strokes GLYPH           every GLYPH cell shows two strokes apart on its
//                             middle pixel row (a double line not fused)
//   --lines                   every straight line (─ ═ │ ║) is drawn as one,
//                             across or down its whole cell
//
// Prints what differs; exits 1 then.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int columns = 80, rows = 25;

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  unsigned pixel(int x, int y) const {
    const auto i = static_cast<std::size_t>(3 * (y * width + x));
    return static_cast<unsigned>(rgb[i]) << 16 | static_cast<unsigned>(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

// 8 or 16 bits a sample: xwdtopnm writes 16 where the screen's colour map
// holds colours that 8 bits do not give exactly (as with PuTTY's window).
bool read_ppm(const char* path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();
  if (magic != "P6" || (maximum != 255 && maximum != 65535)) return false;
  const std::size_t samples = static_cast<std::size_t>(3 * image.width * image.height);
  const std::size_t size = maximum == 255 ? 1 : 2;
  std::vector<unsigned char> bytes(samples * size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  image.rgb.resize(samples);
  for (std::size_t i = 0; i < samples; ++i)
    image.rgb[i] =
        size == 1 ? bytes[i] : static_cast<unsigned char>((bytes[2 * i] * 256u + bytes[2 * i + 1] + 128u) / 257u);
  return static_cast<bool>(in);
}

// Splits a UTF-8 line into its characters.
std::vector<std::string> characters(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out.push_back(line.substr(i, n));
    i += n;
  }
  return out;
}

std::string hex(unsigned colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", colour);
  return text;
}

// The screenshot cut into the page's cells, and the cells it should show.
struct Page {
  const Image& image;
  int cw, ch, mx, my;
  std::vector<std::vector<std::string>> glyphs;
  std::vector<std::string> backgrounds, foregrounds;

  int x0(int c) const { return mx + c * cw; }
  int y0(int r) const { return my + r * ch; }
  const std::string& glyph(int r, int c) const {
    static const std::string blank = " ";
    const auto& row = glyphs[static_cast<std::size_t>(r)];
    return static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : blank;
  }
  char expected(const std::vector<std::string>& lines, int r, int c) const {
    const std::string& row = lines[static_cast<std::size_t>(r)];
    return static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : '?';
  }
  // The commonest colour of the cell's edge, which glyphs mostly leave alone.
  unsigned background(int r, int c) const {
    std::map<unsigned, int> edge;
    for (int y = y0(r); y < y0(r) + ch; ++y)
      for (int x = x0(c); x < x0(c) + cw; ++x)
        if (y == y0(r) || y == y0(r) + ch - 1 || x == x0(c) || x == x0(c) + cw - 1) ++edge[image.pixel(x, y)];
    unsigned colour = 0;
    int most = 0;
    for (const auto& [value, n] : edge)
      if (n > most) colour = value, most = n;
    return colour;
  }
  bool inked(int r, int c, int x, int y) const { return image.pixel(x0(c) + x, y0(r) + y) != background(r, c); }
};

// A glyph shows exactly where one should; backgrounds group as they should.
int compare(const Page& page, int skip_row, int skip_column) {
  std::map<char, unsigned> colour_of;  // expected background -> the colour it shows as
  std::map<unsigned, char> meant;      // the other way
  int differences = 0;
  auto differ = [&](int r, int c, const std::string& what) {
    if (++differences <= 20) std::printf("row %d column %d: %s\n", r + 1, c + 1, what.c_str());
  };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      if (r == skip_row && c == skip_column) continue;
      const unsigned background = page.background(r, c);
      // Bold and smoothed glyphs spill a pixel into the next cell's first
      // column: what counts is the rest of the cell.
      int ink = 0;
      for (int y = 0; y < page.ch; ++y)
        for (int x = 1; x < page.cw; ++x) ink += page.image.pixel(page.x0(c) + x, page.y0(r) + y) != background ? 1 : 0;
      const bool glyph_shows = ink >= 2, glyph_meant = page.glyph(r, c) != " ";
      if (glyph_shows != glyph_meant) differ(r, c, glyph_meant ? "no glyph shows" : "a glyph shows on a blank");
      if (glyph_meant) continue;  // a glyph's own pixels may outnumber its background's
      const char e = page.expected(page.backgrounds, r, c);
      if (!colour_of.count(e)) colour_of[e] = background;
      if (!meant.count(background)) meant[background] = e;
      if (colour_of[e] != background || meant[background] != e)
        differ(r, c, "background " + hex(background) + " where colour '" + std::string(1, e) + "' is meant");
    }
  if (differences > 20) std::printf("... %d differences in all\n", differences);
  return differences;
}

// The commonest colour of glyph pixels in the cells meant in `colour`.
unsigned ink_of(const Page& page, char colour) {
  std::map<unsigned, int> ink;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      if (page.expected(page.foregrounds, r, c) != colour || page.glyph(r, c) == " ") continue;
      const unsigned background = page.background(r, c);
      for (int y = 0; y < page.ch; ++y)
        for (int x = 1; x < page.cw; ++x)
          if (const unsigned p = page.image.pixel(page.x0(c) + x, page.y0(r) + y); p != background) ++ink[p];
    }
  unsigned colour_seen = 0;
  int most = 0;
  for (const auto& [value, n] : ink)
    if (n > most) colour_seen = value, most = n;
  return colour_seen;
}

// Every `glyph` cell shows two runs of ink on its middle pixel row.
int strokes(const Page& page, const std::string& glyph) {
  int bad = 0, seen = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      if (page.glyph(r, c) != glyph) continue;
      ++seen;
      int runs = 0;
      bool in_run = false;
      for (int x = 0; x < page.cw; ++x) {
        const bool ink = page.inked(r, c, x, page.ch / 2);
        runs += ink && !in_run ? 1 : 0;
        in_run = ink;
      }
      if (runs != 2 && ++bad <= 10) std::printf("row %d column %d: %d strokes, not 2\n", r + 1, c + 1, runs);
    }
  if (seen == 0) std::printf("no %s cell on the page\n", glyph.c_str());
  return seen == 0 ? 1 : bad;
}

// Straight lines drawn across (─ ═) or down (│ ║) their whole cell: some
// pixel row inked across all but a pixel, some column down all but two.
int lines(const Page& page) {
  int bad = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const std::string& g = page.glyph(r, c);
      const bool across = g == "─" || g == "═", down = g == "│" || g == "║";
      if (!across && !down) continue;
      bool line = false;
      for (int i = 0; i < (across ? page.ch : page.cw) && !line; ++i) {
        int longest = 0, run = 0;
        for (int j = 0; j < (across ? page.cw : page.ch); ++j) {
          run = page.inked(r, c, across ? j : i, across ? i : j) ? run + 1 : 0;
          longest = std::max(longest, run);
        }
        line = longest >= (across ? page.cw - 1 : page.ch - 2);
      }
      if (!line && ++bad <= 10) std::printf("row %d column %d: %s is not drawn as a line\n", r + 1, c + 1, g.c_str());
    }
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: screenshot-check SHOT.ppm WIDTH HEIGHT EXPECTED [SKIP_ROW SKIP_COLUMN] [CHECK...]\n");
    return 2;
  }
  Image image;
  if (!read_ppm(argv[1], image)) {
    std::fprintf(stderr, "screenshot-check: %s is no PPM\n", argv[1]);
    return 2;
  }
  const int width = std::stoi(argv[2]), height = std::stoi(argv[3]);
  int next = 5, skip_row = -1, skip_column = -1;
  if (argc >= 7 && argv[5][0] != '-') {
    skip_row = std::stoi(argv[5]) - 1;
    skip_column = std::stoi(argv[6]) - 1;
    next = 7;
  }
  const int cw = width / columns, ch = height / rows;
  if (cw < 1 || ch < 1 || width > image.width || height > image.height) return 2;
  Page page{image, cw, ch, (width - cw * columns) / 2, (height - ch * rows) / 2, {}, {}, {}};
  std::ifstream expected_file(argv[4]);
  std::vector<std::string> text;
  for (std::string line; std::getline(expected_file, line);) text.push_back(line);
  if (text.size() < 3 * rows) return 2;
  for (int r = 0; r < rows; ++r) {
    page.glyphs.push_back(characters(text[static_cast<std::size_t>(r)]));
    page.backgrounds.push_back(text[static_cast<std::size_t>(rows + r)]);
    page.foregrounds.push_back(text[static_cast<std::size_t>(2 * rows + r)]);
  }
  int failures = compare(page, skip_row, skip_column);
  for (int i = next; i < argc; ++i) {
    const std::string check = argv[i];
    if (check == "--background" && i + 2 < argc) {
      std::printf("%s\n", hex(page.background(std::stoi(argv[i + 1]) - 1, std::stoi(argv[i + 2]) - 1)).c_str());
      i += 2;
    } else if (check == "--ink" && i + 1 < argc) {
      std::printf("%s\n", hex(ink_of(page, argv[++i][0])).c_str());
    } else if (check == "--strokes" && i + 1 < argc) {
      failures += strokes(page, argv[++i]);
    } else if (check == "--lines") {
      failures += lines(page);
    } else {
      std::fprintf(stderr, "screenshot-check: unknown check %s\n", argv[i]);
      return 2;
    }
  }
  return failures == 0 ? 0 : 1;
}
