// SPDX-License-Identifier: MIT
// screenshot-check SHOT.ppm WIDTH HEIGHT EXPECTED [SKIP_ROW SKIP_COLUMN]
//
// Compares a terminal window's screenshot (a PPM whose top-left WIDTHxHEIGHT
// pixels are an 80x25 terminal, margins included) with the cells the page
// should show (as outer-terminal prints them: 25 rows of glyphs, then 25
// of backgrounds). Terminals paint colours their own way, so each cell is
// read as the commonest colour of its edge and whether any pixel differs
// (a glyph shows); the check is that a glyph shows exactly where one should,
// and that the blank cells meant to share a background share one and those
// meant to differ differ. The cell at SKIP_ROW, SKIP_COLUMN (the
// cursor's, from 1) is left out. Prints what differs; exits 1 then.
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

bool read_ppm(const char* path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();
  if (magic != "P6" || maximum != 255) return false;
  image.rgb.resize(static_cast<std::size_t>(3 * image.width * image.height));
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr, "usage: screenshot-check SHOT.ppm WIDTH HEIGHT EXPECTED [SKIP_ROW SKIP_COLUMN]\n");
    return 2;
  }
  Image image;
  if (!read_ppm(argv[1], image)) {
    std::fprintf(stderr, "screenshot-check: %s is no PPM\n", argv[1]);
    return 2;
  }
  const int width = std::stoi(argv[2]), height = std::stoi(argv[3]);
  const int skip_row = argc == 7 ? std::stoi(argv[5]) - 1 : -1, skip_column = argc == 7 ? std::stoi(argv[6]) - 1 : -1;
  const int cw = width / columns, ch = height / rows;
  const int mx = (width - cw * columns) / 2, my = (height - ch * rows) / 2;
  if (cw < 1 || ch < 1 || width > image.width || height > image.height) return 2;

  std::ifstream expected_file(argv[4]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(expected_file, line);) lines.push_back(line);
  if (lines.size() < 2 * rows) return 2;

  std::map<char, unsigned> colour_of;  // expected background -> the colour it shows as
  std::map<unsigned, char> meant;      // the other way
  int differences = 0;
  auto differ = [&](int r, int c, const std::string& what) {
    if (++differences <= 20) std::printf("row %d column %d: %s\n", r + 1, c + 1, what.c_str());
  };
  for (int r = 0; r < rows; ++r) {
    const auto glyphs = characters(lines[static_cast<std::size_t>(r)]);
    const std::string& backgrounds = lines[static_cast<std::size_t>(rows + r)];
    for (int c = 0; c < columns; ++c) {
      if (r == skip_row && c == skip_column) continue;
      // The background is the commonest colour of the cell's edge, which
      // glyphs mostly leave alone; a glyph shows when any pixel differs.
      std::map<unsigned, int> edge;
      const int x0 = mx + c * cw, y0 = my + r * ch;
      for (int y = y0; y < y0 + ch; ++y)
        for (int x = x0; x < x0 + cw; ++x) {
          if (y == y0 || y == y0 + ch - 1 || x == x0 || x == x0 + cw - 1) ++edge[image.pixel(x, y)];
        }
      unsigned background = 0;
      int most = 0;
      for (const auto& [colour, n] : edge)
        if (n > most) background = colour, most = n;
      // Bold and smoothed glyphs spill a pixel into the next cell's first
      // column: what counts is the rest of the cell.
      int inked = 0;
      for (int y = y0; y < y0 + ch; ++y)
        for (int x = x0 + 1; x < x0 + cw; ++x) inked += image.pixel(x, y) != background ? 1 : 0;
      const bool glyph_shows = inked >= 2;
      const bool glyph_meant =
          static_cast<std::size_t>(c) < glyphs.size() && glyphs[static_cast<std::size_t>(c)] != " ";
      if (glyph_shows != glyph_meant) differ(r, c, glyph_meant ? "no glyph shows" : "a glyph shows on a blank");
      if (glyph_meant) continue;  // a glyph's own pixels may outnumber its background's
      const char e = static_cast<std::size_t>(c) < backgrounds.size() ? backgrounds[static_cast<std::size_t>(c)] : '?';
      if (!colour_of.count(e)) colour_of[e] = background;
      if (!meant.count(background)) meant[background] = e;
      if (colour_of[e] != background || meant[background] != e) {
        std::ostringstream what;
        what << "background #" << std::hex << background << " where colour '" << e << "' is meant";
        differ(r, c, what.str());
      }
    }
  }
  if (differences > 20) std::printf("... %d differences in all\n", differences);
  return differences == 0 ? 0 : 1;
}
