// SPDX-License-Identifier: MIT
#pragma once
// A terminal's strings as they go out: parameterized ones expanded for the
// positions and counts the page needs (the first time each is asked for),
// REP understood as the bytes around its glyph, and attribute strings split
// into their SGR parameters for merging.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantwin::platform {

// One attribute change as a terminal takes it, split for merging: the SGR
// parameters of its CSI ... m part, and whatever else it sends (a character
// set reset, say) that may go before the merged SGR.
struct SgrPiece {
  std::string raw;     // the capability as it stands; empty when missing
  std::string other;   // the parts that are not SGR, when they commute with it
  std::string sgr;     // the SGR part as it stands
  std::string params;  // the SGR parameters ("0" for a bare CSI m)
  bool mergeable = false;
  bool truecolour = false;  // a 24-bit colour
};

// Splits an expanded attribute string into its SGR parameters and the other
// parts, which may go first when they are character-set selections
// (ESC ( B, SI).
SgrPiece sgr_piece(std::string raw);

// A parameterized capability, expanded for a value the first time it is
// asked for: most positions and counts never are. Copies share what was
// expanded, as the descriptions that follow one another do.
class Expanded {
 public:
  Expanded() = default;
  // For values 0 to count - 1; with `columns`, value r * columns + c stands
  // for the two parameters r and c.
  Expanded(std::string source, std::size_t count, int columns = 0);
  bool empty() const { return table_ == nullptr; }
  // The expansion for `value` ("" out of range); inline once expanded, as
  // the encoder asks for the same few again and again.
  const std::string& operator[](std::size_t value) const {
    if (table_ != nullptr && value < table_->values.size() && table_->values[value]) return *table_->values[value];
    return expand(value);
  }

 private:
  struct Table {
    std::string source;
    int columns = 0;
    std::vector<std::optional<std::string>> values;
  };
  const std::string& expand(std::size_t value) const;
  std::shared_ptr<Table> table_;  // none for an empty source
};

// REP: n copies of a single-byte glyph, as before + glyph + after. Copies
// share what was understood.
class Repeat {
 public:
  Repeat() = default;
  explicit Repeat(std::string source);
  struct Parts {
    bool usable = false;
    std::string_view before, after;
  };
  // The parts for n copies (2 to page_columns), usable if the entry's REP
  // gives them: two glyphs must give strings that differ in just that byte.
  Parts parts(std::size_t n) const;

 private:
  enum class Understood { not_yet, usable, unusable };
  struct Table {
    std::string source;
    std::vector<std::string> before, after;
    std::vector<Understood> state;
  };
  std::shared_ptr<Table> table_;  // none for an empty source
};

}  // namespace vantwin::platform
