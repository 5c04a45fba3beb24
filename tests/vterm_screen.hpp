// SPDX-License-Identifier: MIT
#pragma once
// A real terminal emulator (libvterm) for the presenter's tests: feed it the
// bytes a terminal would receive and read back what it shows.
#include <array>
#include <string>
#include <string_view>

#include <vantwin/platform/page.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

struct VTerm;
struct VTermScreen;

namespace testing_support {

// How a terminal shows the adapter's colours: 16 indexed colours; those
// with brown as entry 130; 8 with bold for the bright ones; none (bold for
// bright); or the adapter's RGB.
enum class Colours { indexed16, indexed256, indexed8_bold, none, rgb };

// By default, what xterm-256color is sent.
struct Rendering {
  Colours colours = Colours::indexed256;
  bool blink = true;         // the terminal was told to blink
  bool cursor_hides = true;  // the terminal can hide its cursor
  bool bold_lines = false;   // lines in bold where bold stands for bright (the Linux console)
  // What each code shows as: its code page 437 glyph as ibm437.hpp has it
  // (not the library's table), unless a test says otherwise (a character
  // set without it).
  std::array<char32_t, 256> glyphs = code_page_437();
  static std::array<char32_t, 256> code_page_437();
};

// The adapter's RGB values as the tests expect them, apart from the
// presenter's own table so that a wrong entry there shows here.
const std::array<int, 3>& adapter_rgb(int colour);

// What a terminal with these capabilities is sent, and so shows.
Rendering rendering_of(const vantwin::platform::TerminalCaps& caps);

class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);

  // The first difference between the emulator's top-left 80x25 and `page`
  // (glyph; foreground, bold and blink where a glyph shows; background;
  // the cursor when the page shows it), or "" when it shows the page
  // exactly as `rendering` allows.
  std::string difference(const vantwin::platform::Page& page, Rendering rendering = {}) const;

  // The first cell beyond the page (right of column 80, below row 25) that
  // is not a blank in the terminal's own colours, or "".
  std::string outside_page() const;

  // `width` cells of row `row` from `column` (from 0), ASCII glyphs as they
  // are, others as '?', empty cells as spaces.
  std::string text(int row, int column, int width) const;

  bool cursor_visible() const { return cursor_visible_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
};

}  // namespace testing_support
