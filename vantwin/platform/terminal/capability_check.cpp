// SPDX-License-Identifier: MIT
// A capability string is checked before the terminfo library expands it: a
// crafted or broken entry (a %s where a number is passed, a parameter past
// those given, a stack run dry, a divisor of zero) would make it read
// garbage as a pointer or trap. Only what it can expand safely passes.
#include <cctype>
#include <optional>
#include <vector>

#include <vantwin/platform/terminal/capability_check.hpp>

namespace vantwin::platform::terminfo {
namespace {

// Far longer than any real capability (the longest of ours stay under 300
// bytes); longer ones are no entry's, and would be priced and sent whole.
constexpr std::size_t longest_capability = 1024;
// The terminfo library's own stack holds 20 values.
constexpr int deepest_stack = 20;
constexpr std::size_t deepest_nesting = 8;
// Wider printf fields than this only pad, and could make a huge string.
constexpr int widest_field = 99;

// One %? ... %; as far as it has been read: the stack depth each way
// through it must end with.
struct Conditional {
  std::optional<int> branch_start;  // after the %t of the current condition
  std::optional<int> branch_end;    // where the branches so far ended
  bool in_then = false;
};

class Check {
 public:
  Check(std::string_view text, int parameters) : text_(text), parameters_(parameters) {}

  bool run() {
    if (text_.size() > longest_capability) return false;
    while (at_ < text_.size())
      if (text_[at_++] == '%' && !directive()) return false;
    return true;  // a condition left open ends with the string (foot's Sync)
  }

 private:
  bool directive();
  bool conditional(char c);
  bool format(char c);
  bool constant(char close);
  bool character();

  bool pop(int n) {
    if (depth_ < n) return false;
    depth_ -= n;
    return true;
  }
  bool push() { return ++depth_ <= deepest_stack; }
  bool next(char& c) {
    if (at_ >= text_.size()) return false;
    c = text_[at_++];
    return true;
  }
  bool branch_ends_at(Conditional& open, int depth) {
    if (open.branch_end && *open.branch_end != depth) return false;
    open.branch_end = depth;
    return true;
  }

  std::string_view text_;
  int parameters_;
  std::size_t at_ = 0;
  int depth_ = 0;
  bool positive_constant_ = false;  // the last directive pushed a constant above 0
  std::vector<Conditional> open_;
};

bool Check::directive() {
  char c = 0;
  if (!next(c)) return false;
  const bool after_positive = positive_constant_;
  positive_constant_ = false;
  switch (c) {
    case '%': return true;
    case 'p': return next(c) && c >= '1' && c - '0' <= parameters_ && push();
    case 'P': return next(c) && std::isalpha(static_cast<unsigned char>(c)) != 0 && pop(1);
    case 'g': return next(c) && std::isalpha(static_cast<unsigned char>(c)) != 0 && push();
    case '\'': return character();
    case '{': return constant('}');
    case 'i': return true;
    case '!':
    case '~': return pop(1) && push();
    case '+':
    case '-':
    case '*':
    case '&':
    case '|':
    case '^':
    case '=':
    case '<':
    case '>':
    case 'A':
    case 'O': return pop(2) && push();
    case '/':
    case 'm': return after_positive && pop(2) && push();  // a constant divisor, never zero
    case '?':
    case 't':
    case 'e':
    case ';': return conditional(c);
    case 'l':
    case 's': return false;  // a string parameter: none of ours takes one
    default: return format(c);
  }
}

// %{digits}: a constant, remembered when above zero (a safe divisor).
bool Check::constant(char close) {
  long value = 0;
  int digits = 0;
  char c = 0;
  while (next(c) && c >= '0' && c <= '9') {
    if (++digits > 9) return false;
    value = value * 10 + (c - '0');
  }
  if (c != close || digits == 0 || !push()) return false;
  positive_constant_ = value > 0;
  return true;
}

// %'c': a character constant, a safe divisor unless it is NUL.
bool Check::character() {
  char c = 0, close = 0;
  if (!next(c) || !next(close) || close != '\'' || !push()) return false;
  positive_constant_ = c > 0;
  return true;
}

bool Check::conditional(char c) {
  if (c == '?') {
    open_.push_back({});
    return open_.size() <= deepest_nesting;
  }
  if (open_.empty()) return false;
  Conditional& open = open_.back();
  if (c == 't') {
    if (open.in_then || !pop(1)) return false;
    open.branch_start = depth_;
    open.in_then = true;
    return true;
  }
  if (!open.branch_start) return false;
  if (c == 'e') {
    if (!open.in_then || !branch_ends_at(open, depth_)) return false;
    depth_ = *open.branch_start;  // the else part starts where the condition left
    open.in_then = false;
    return true;
  }
  // %;: this way, and the way past a last condition that was false.
  if (!branch_ends_at(open, depth_) || (open.in_then && !branch_ends_at(open, *open.branch_start))) return false;
  depth_ = *open.branch_end;
  open_.pop_back();
  return true;
}

// %[:][flags][width[.precision]]conversion: a number printed.
bool Check::format(char c) {
  if (c == ':' && !next(c)) return false;
  while (c == '-' || c == '+' || c == '#' || c == ' ')
    if (!next(c)) return false;
  for (int field = 0; field < 2; ++field) {
    int width = 0;
    while (c >= '0' && c <= '9') {
      width = width * 10 + (c - '0');
      if (width > widest_field || !next(c)) return false;
    }
    if (field == 0 && c == '.' && !next(c)) return false;
  }
  const bool number = c == 'd' || c == 'o' || c == 'x' || c == 'X' || c == 'c';
  return number && pop(1);
}

}  // namespace

bool usable(std::string_view capability, int parameters) {
  // A table is read, never sent; a string without a % goes as it stands.
  if (parameters < 0 || (parameters == 0 && capability.find('%') == std::string_view::npos))
    return capability.size() <= longest_capability;
  return Check(capability, parameters).run();
}

}  // namespace vantwin::platform::terminfo
