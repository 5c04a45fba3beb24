// SPDX-License-Identifier: MIT
#pragma once
// Each code page 437 glyph as a terminal takes it in the locale's character
// set: in UTF-8 as its Unicode character; in any other set as the set's own
// byte where it has the glyph, a line through the terminal's line-drawing
// set (double lines as single ones), else an ASCII stand-in. No byte goes
// out that the set does not define.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <vantwin/platform/machine/utf8.hpp>

namespace vantwin::platform {

// Its bytes (view()), and how they go out.
struct Glyph : utf8::Encoded {
  bool alternate = false;  // sent in the line-drawing set, between smacs and rmacs
  bool line = false;       // a box-drawing line, whatever way it is sent
};

// The line-drawing set as the entry gives it: acsc's pairs, and the strings
// that enable it, shift into it and out of it.
struct LineDrawingSet {
  std::string acsc, smacs, rmacs, enacs;
};

class Glyphs {
 public:
  // Code page 437 in UTF-8.
  Glyphs();
  // In `codeset` (a locale's CODESET, as nl_langinfo names it), lines
  // through `lines` where the entry has them.
  Glyphs(std::string_view codeset, const LineDrawingSet& lines);

  const Glyph& operator[](std::uint8_t code) const { return table_[code]; }
  // Some glyph goes in the line-drawing set.
  bool uses_alternate() const { return uses_alternate_; }
  const std::string& smacs() const { return smacs_; }
  const std::string& rmacs() const { return rmacs_; }
  const std::string& enacs() const { return enacs_; }

 private:
  std::array<Glyph, 256> table_{};
  bool uses_alternate_ = false;
  std::string smacs_, rmacs_, enacs_;
};

}  // namespace vantwin::platform
