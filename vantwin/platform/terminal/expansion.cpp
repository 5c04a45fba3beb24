// SPDX-License-Identifier: MIT
#include <vantwin/platform/page.hpp>
#include <vantwin/platform/terminal/expansion.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

namespace vantwin::platform {

// Reads from the left and stops at the first part that is neither SGR nor a character-set
// selection. What was gathered by then stays in the piece, so mergeable has to be checked before
// params or other is used.
SgrPiece sgr_piece(std::string raw) {
  SgrPiece piece;
  piece.raw = std::move(raw);
  const std::string& s = piece.raw;
  bool commutes = true, any_sgr = false;
  for (std::size_t i = 0; i < s.size() && commutes;) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
      if (j >= s.size() || s[j] != 'm') {
        commutes = false;
        break;
      }
      const std::string params = s.substr(i + 2, j - i - 2);
      piece.sgr += s.substr(i, j - i + 1);
      if (!piece.params.empty()) piece.params += ';';
      // A bare CSI m means 0, which must be written out once lists are joined: ESC [ m ESC [ 1 m
      // becomes "0;1".
      piece.params += params.empty() ? "0" : params;
      any_sgr = true;
      i = j + 1;
    } else if (s[i] == '\x1b' && i + 2 < s.size() && (s[i + 1] == '(' || s[i + 1] == ')')) {
      piece.other += s.substr(i, 3);
      i += 3;
    } else if (s[i] == '\x0f') {
      piece.other += s[i++];
    } else {
      commutes = false;
    }
  }
  piece.mergeable = commutes && any_sgr;
  return piece;
}

// An empty source makes no table, which is what empty() tests. The values get their full size here
// and never grow, so references handed out by expand stay valid while a copy holds the table.
Expanded::Expanded(std::string source, std::size_t count, int columns) {
  if (source.empty()) return;
  table_ = std::make_shared<Table>();
  table_->source = std::move(source);
  table_->columns = columns;
  table_->values.resize(count);
}

const std::string& Expanded::expand(std::size_t value) const {
  static const std::string none;
  if (table_ == nullptr || value >= table_->values.size()) return none;
  const int v = static_cast<int>(value), columns = table_->columns;
  // With 80 columns, value 165 expands for row 2, column 5; with 0 columns the value is the single
  // parameter.
  table_->values[value] = columns == 0 ? terminfo::expand(table_->source, v)
                                       : terminfo::expand(table_->source, v / columns, v % columns);
  return *table_->values[value];
}

Repeat::Repeat(std::string source) {
  if (source.empty()) return;
  // One more than the widest count, so that n indexes the vectors directly.
  constexpr std::size_t counts = page_columns + 1;
  table_ = std::make_shared<Table>(
      Table{std::move(source), std::vector<std::string>(counts), std::vector<std::string>(counts),
            std::vector<Understood>(counts, Understood::not_yet)});
}

Repeat::Parts Repeat::parts(std::size_t n) const {
  if (table_ == nullptr || n < 2 || n >= table_->state.size()) return {};
  Table& t = *table_;
  if (t.state[n] == Understood::not_yet) {
    const int count = static_cast<int>(n);
    const std::string x = terminfo::expand(t.source, 'x', count), y = terminfo::expand(t.source, 'y', count);
    // For n = 5, "x ESC [ 4 b" and "y ESC [ 4 b" give an empty before and ESC [ 4 b as after. If
    // the source itself puts an x ahead of the glyph, y has that same x there and the test for 'y'
    // fails.
    const auto at = x.find('x');
    const bool understood = x.size() == y.size() && at != std::string::npos && x.compare(0, at, y, 0, at) == 0 &&
                            x.compare(at + 1, std::string::npos, y, at + 1) == 0 && y[at] == 'y';
    // A failure is remembered too, so each count is expanded and compared only once.
    t.state[n] = understood ? Understood::usable : Understood::unusable;
    if (understood) {
      t.before[n] = x.substr(0, at);
      t.after[n] = x.substr(at + 1);
    }
  }
  if (t.state[n] != Understood::usable) return {};
  // The parts are views into the shared table and last only as long as some copy of this Repeat
  // does.
  return Parts{true, t.before[n], t.after[n]};
}

}  // namespace vantwin::platform
