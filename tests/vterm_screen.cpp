#include "tests/vterm_screen.hpp"

extern "C" {
#include <vterm.h>
}

#include <array>

#include "platform/machine/cp437.hpp"

namespace testing_support {
namespace {

// The expected colours, kept apart from the presenter's own table so that a
// wrong entry there shows here.
constexpr std::array<int, 8> ansi_of = {0, 4, 2, 6, 1, 5, 3, 7};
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

const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, settermprop, nullptr, nullptr, nullptr, nullptr};

bool colour_matches(const VTermColor& c, int adapter_colour, bool truecolor) {
  if (truecolor) {
    if (!VTERM_COLOR_IS_RGB(&c)) return false;
    const auto& rgb = palette[static_cast<std::size_t>(adapter_colour)];
    return c.rgb.red == rgb[0] && c.rgb.green == rgb[1] && c.rgb.blue == rgb[2];
  }
  if (!VTERM_COLOR_IS_INDEXED(&c) || VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return false;
  return c.indexed.idx == ansi_of[static_cast<std::size_t>(adapter_colour & 7)] + (adapter_colour & 8);
}

std::string where(int r, int c) { return "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": "; }

}  // namespace

EmulatedTerminal::EmulatedTerminal(int rows, int columns) : vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
}

EmulatedTerminal::~EmulatedTerminal() { vterm_free(vt_); }

void EmulatedTerminal::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void EmulatedTerminal::resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

std::string EmulatedTerminal::difference(const platform::Page& page, bool truecolor) const {
  for (int r = 0; r < platform::page_rows; ++r)
    for (int c = 0; c < platform::page_columns; ++c) {
      const auto i = static_cast<std::size_t>(r * platform::page_columns + c);
      const std::uint8_t ch = page.cells[2 * i];
      const std::uint8_t attr = page.cells[2 * i + 1];
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      const char32_t shown = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
      const char32_t want = platform::cp437_to_unicode(ch);
      if (shown != want)
        return where(r, c) + "glyph U+" + std::to_string(shown) + " instead of U+" + std::to_string(want);
      if (!colour_matches(cell.bg, (attr >> 4) & 7, truecolor)) return where(r, c) + "background";
      const bool blank = want == U' ';
      if (!blank && !colour_matches(cell.fg, attr & 15, truecolor)) return where(r, c) + "foreground";
      if (!blank && (cell.attrs.blink != 0) != ((attr & 0x80) != 0)) return where(r, c) + "blink";
    }
  if (page.cursor_visible) {
    if (!cursor_visible_) return "cursor hidden";
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    if (pos.row != page.cursor_row - 1 || pos.col != page.cursor_column - 1)
      return "cursor at " + std::to_string(pos.row + 1) + "," + std::to_string(pos.col + 1);
  } else if (cursor_visible_) {
    return "cursor shown";
  }
  return "";
}

}  // namespace testing_support
