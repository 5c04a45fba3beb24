#pragma once
// A real terminal emulator (libvterm) for the presenter's tests: feed it the
// bytes a terminal would receive and read back what it shows.
#include <string>
#include <string_view>

#include "platform/terminal/encoder.hpp"

struct VTerm;
struct VTermScreen;

namespace testing_support {

class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);

  // The first difference between the emulator's top-left 80x25 and `page`
  // (glyph; foreground and blink where a glyph shows; background; the
  // cursor when the page shows it), or "" when it shows the page exactly.
  // `truecolor` compares colours as the adapter's RGB palette.
  std::string difference(const platform::Page& page, bool truecolor) const;

  bool cursor_visible() const { return cursor_visible_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
};

}  // namespace testing_support
