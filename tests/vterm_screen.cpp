// SPDX-License-Identifier: MIT
#include "tests/vterm_screen.hpp"

extern "C" {
#include <vterm.h>
}

#include <gtest/gtest.h>

#include <array>

#include "tests/ibm437.hpp"
#include <vantwin/platform/machine/cp437.hpp>

namespace testing_support {
namespace {

// The expected colours, kept apart from the presenter's own tables so that
// a wrong entry there shows here: that is the point of writing them twice.
constexpr std::array<int, 8> ansi_of = {0, 4, 2, 6, 1, 5, 3, 7};
// Stands in for ansi_of[6] + 0 = 3 when adapter colour 6 is checked in 256-colour mode; the bright
// form, 14, still goes through the table and is expected at 3 + 8 = 11.
constexpr int brown_256 = 130;  // #AF5F00 in every 256-colour palette
// clang-format off
constexpr std::array<std::array<int, 3>, 16> palette = {{
    {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170}, {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
    {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255}, {255, 85, 85}, {255, 85, 255}, {255, 255, 85},
    {255, 255, 255},
}};
// clang-format on

int settermprop(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = val->boolean != 0;
  return 1;
}

// libvterm keeps the pointer to this table, not a copy, so it needs static storage. The order of
// the slots is the library's: settermprop has to stay fourth.
const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, settermprop, nullptr, nullptr, nullptr, nullptr};

bool colour_matches(const VTermColor& c, int adapter_colour, Colours colours) {
  if (colours == Colours::none) return true;
  if (colours == Colours::rgb) {
    if (!VTERM_COLOR_IS_RGB(&c)) return false;
    const auto& rgb = palette[static_cast<std::size_t>(adapter_colour)];
    return c.rgb.red == rgb[0] && c.rgb.green == rgb[1] && c.rgb.blue == rgb[2];
  }
  // A cell left at the terminal's default colours fails even if it would look right: the presenter
  // must have set the colour itself.
  if (!VTERM_COLOR_IS_INDEXED(&c) || VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return false;
  if (colours == Colours::indexed256 && adapter_colour == 6) return c.indexed.idx == brown_256;
  // Bright colours are the upper eight indices where there are sixteen or more: adapter 12 gives
  // ansi_of[4] + 8 = 9. With eight colours it gives 1, and difference() looks for the brightness
  // in the bold attribute.
  const int bright = colours == Colours::indexed16 || colours == Colours::indexed256 ? adapter_colour & 8 : 0;
  return c.indexed.idx == ansi_of[static_cast<std::size_t>(adapter_colour & 7)] + bright;
}

std::string where(int r, int c) { return "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": "; }

}  // namespace

const std::array<int, 3>& adapter_rgb(int colour) { return palette[static_cast<std::size_t>(colour & 15)]; }

// Without the C library's IBM437 the glyphs cannot be checked: the test is
// reported skipped (unless something else fails), the library's own table
// standing in so that the rest is checked still.
std::array<char32_t, 256> Rendering::code_page_437() {
  // Converted once and kept for later calls; an empty result is kept as well, so each later call
  // skips again.
  static const auto reference = ibm437_glyphs();
  if (reference) return *reference;
  // GTEST_SKIP returns from the function it stands in, which must be void; the lambda takes that
  // return, so that the fallback table below is still built.
  [] { GTEST_SKIP() << "glyphs unchecked: this C library has no IBM437 conversion (iconv)"; }();
  std::array<char32_t, 256> glyphs{};
  for (int code = 0; code < 256; ++code) glyphs[code] = vantwin::platform::cp437_to_unicode(code);
  return glyphs;
}

Rendering rendering_of(const vantwin::platform::TerminalCaps& caps) {
  using vantwin::platform::ColourMode;
  Rendering r;
  switch (caps.colour_mode) {
    case ColourMode::truecolour: r.colours = Colours::rgb; break;
    case ColourMode::indexed_256: r.colours = Colours::indexed256; break;
    case ColourMode::sixteen: r.colours = Colours::indexed16; break;
    case ColourMode::eight_bold: r.colours = Colours::indexed8_bold; break;
    case ColourMode::none: r.colours = Colours::none; break;
  }
  // Blink is expected of a cell only if the terminal has a sequence for it; likewise a cursor left
  // showing is an error only if civis could have hidden it.
  r.blink = !caps.blink.raw.empty();
  r.cursor_hides = !caps.civis.empty();
  r.bold_lines = caps.limits.bold_lines;
  return r;
}

EmulatedTerminal::EmulatedTerminal(int rows, int columns) : vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // The library holds the address of cursor_visible_ from here on, so the object must not move
  // while vt_ lives. The callbacks go in before the reset because the reset itself reports the
  // cursor as visible.
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
}

EmulatedTerminal::~EmulatedTerminal() { vterm_free(vt_); }

void EmulatedTerminal::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void EmulatedTerminal::resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

// Gives the first mismatch, row by row, or an empty string if the screen shows the page.
std::string EmulatedTerminal::difference(const vantwin::platform::Page& page, Rendering rendering) const {
  const Colours colours = rendering.colours;
  for (int r = 0; r < vantwin::platform::page_rows; ++r)
    for (int c = 0; c < vantwin::platform::page_columns; ++c) {
      // Two bytes a cell, character then attribute: bits 0-3 foreground, 4-6 background, 7 blink.
      // 0x9E is thus colour 14 on 1, blinking.
      const auto i = static_cast<std::size_t>(r * vantwin::platform::page_columns + c);
      const std::uint8_t ch = page.cells[2 * i];
      const std::uint8_t attr = page.cells[2 * i + 1];
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      // A cell never written or erased holds 0 and counts as a space, so the presenter may clear
      // instead of writing spaces.
      const char32_t shown = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
      const char32_t want = rendering.glyphs[ch];
      if (shown != want)
        return where(r, c) + "glyph U+" + std::to_string(shown) + " instead of U+" + std::to_string(want);
      if (!colour_matches(cell.bg, (attr >> 4) & 7, colours)) return where(r, c) + "background";
      const bool blank = want == U' ';
      // A space shows only its background, so its foreground, bold and blink are free to differ.
      if (blank) continue;
      if (!colour_matches(cell.fg, attr & 15, colours)) return where(r, c) + "foreground";
      // Where bold stands for bright, lines are drawn without it, but
      // where bold is brightness alone.
      const bool line = want >= 0x2500 && want <= 0x257F && !rendering.bold_lines;
      // In the modes with sixteen or more colours bold must be off, since the index or RGB value
      // already carries the brightness.
      const bool bold =
          colours == Colours::indexed8_bold || colours == Colours::none ? (attr & 8) != 0 && !line : false;
      if ((cell.attrs.bold != 0) != bold) return where(r, c) + "bold";
      if ((cell.attrs.blink != 0) != (rendering.blink && (attr & 0x80) != 0)) return where(r, c) + "blink";
    }
  if (page.cursor_visible) {
    if (!cursor_visible_) return "cursor hidden";
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    // The page counts the cursor from 1, libvterm from 0. The position is compared only for a
    // visible cursor.
    if (pos.row != page.cursor_row - 1 || pos.col != page.cursor_column - 1)
      return "cursor at " + std::to_string(pos.row + 1) + "," + std::to_string(pos.col + 1);
  } else if (cursor_visible_ && rendering.cursor_hides) {
    return "cursor shown";
  }
  return "";
}

// Row and column count from 0 here, unlike in the messages. Each cell gives one character, '?' for
// anything beyond ASCII, so offsets in the result match columns.
std::string EmulatedTerminal::text(int row, int column, int width) const {
  std::string out;
  for (int c = column; c < column + width; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
    const auto ch = cell.chars[0];
    out += ch == 0 ? ' ' : ch < 128 ? static_cast<char>(ch) : '?';
  }
  return out;
}

std::string EmulatedTerminal::outside_page() const {
  int rows = 0, columns = 0;
  // Asked of the emulator, since resize() may have changed the size since construction.
  vterm_get_size(vt_, &rows, &columns);
  for (int r = 0; r < rows; ++r)
    for (int c = r < vantwin::platform::page_rows ? vantwin::platform::page_columns : 0; c < columns; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      if (cell.chars[0] != 0 && cell.chars[0] != U' ') return where(r, c) + "a glyph beyond the page";
      // Even an explicit black counts as a spill; only the default background passes.
      if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return where(r, c) + "a background beyond the page";
    }
  return "";
}

}  // namespace testing_support
