// SPDX-License-Identifier: MIT
#include <charconv>

#include <vantwin/platform/terminal/answers.hpp>

namespace vantwin::platform {
namespace {

constexpr char esc = '\x1b';
constexpr char bel = '\x07';
// Longer than any answer asked for (a version string, a palette entry):
// what grows beyond is no answer of ours, and is dropped, never typed.
constexpr std::size_t longest_answer = 256;

bool is_parameter(char c) { return (c >= '0' && c <= '9') || c == ';'; }
bool is_text(char c) { return c >= 0x20 && c <= 0x7E; }

std::optional<int> number(std::string_view text, int base = 10) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "r;c", from 1.
void record_cursor(TerminalAnswers& a, std::string_view body) {
  const auto semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return;
  const auto row = number(body.substr(0, semicolon)), column = number(body.substr(semicolon + 1));
  if (row && column) a.cursor.push_back({*row, *column});
}

// One channel of "rgb:r/g/b", 1 to 4 hex digits, scaled to 0-255.
std::optional<std::uint8_t> channel(std::string_view digits) {
  if (digits.size() < 1 || digits.size() > 4) return std::nullopt;
  const auto value = number(digits, 16);
  if (!value) return std::nullopt;
  const int top = (1 << (4 * digits.size())) - 1;
  return static_cast<std::uint8_t>((*value * 255 + top / 2) / top);
}

// "N;rgb:rrrr/gggg/bbbb".
void record_palette(TerminalAnswers& a, std::string_view body) {
  const auto semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return;
  const auto index = number(body.substr(0, semicolon));
  std::string_view colour = body.substr(semicolon + 1);
  if (!index || *index < 0 || *index > 255 || !colour.starts_with("rgb:")) return;
  colour.remove_prefix(4);
  const auto slash1 = colour.find('/'), slash2 = colour.rfind('/');
  if (slash1 == std::string_view::npos || slash1 == slash2) return;
  const auto r = channel(colour.substr(0, slash1)), g = channel(colour.substr(slash1 + 1, slash2 - slash1 - 1)),
             b = channel(colour.substr(slash2 + 1));
  if (r && g && b) a.palette[static_cast<std::size_t>(*index)] = Rgb{*r, *g, *b};
}

}  // namespace

// An answer's form: ESC, the introducer, then parameters and a final byte,
// or a text ended by BEL or ST (ESC \, or a lone ESC as rxvt-unicode ends
// it). Replies to queries never sent (DECRQSS, XTGETTCAP) have no row.
struct AnswerParser::Form {
  std::string_view introducer;
  bool text;
  char final;  // of parameters
  Kind kind;
  void (*record)(TerminalAnswers&, std::string_view body);
};

// clang-format off
const AnswerParser::Form AnswerParser::forms[] = {
    // The primary device attributes (DA1), CSI ? ... c: the fence.
    {"[?", false, 'c', Kind::fence, [](TerminalAnswers& a, std::string_view body) { a.primary = body, a.fenced = true; }},
    // The secondary ones (DA2), CSI > ... c.
    {"[>", false, 'c', Kind::other, [](TerminalAnswers& a, std::string_view body) { a.secondary = body; }},
    // A cursor report, CSI r ; c R.
    {"[", false, 'R', Kind::cursor, record_cursor},
    // The version (XTVERSION), DCS > | text ST.
    {"P>|", true, 0, Kind::other, [](TerminalAnswers& a, std::string_view body) { a.version = body; }},
    // A palette entry, OSC 4 ; n ; rgb:r/g/b BEL or ST.
    {"]4;", true, 0, Kind::other, record_palette},
};
// clang-format on

bool Reported::palette_256() const {
  for (std::size_t i = 16; i < palette.size(); ++i)
    if (palette[i]) return true;
  return false;
}

void AnswerParser::expect(int cursor_reports) {
  expecting_ = true;
  cursor_reports_ = cursor_reports;
}

void AnswerParser::stop_expecting() {
  expecting_ = false;
  cursor_reports_ = 0;
}

AnswerParser::Match AnswerParser::match(const Form& form) const {
  // A cursor report only while one is due: otherwise CSI 1;2 R is xterm's Shift-F3.
  if (form.kind == Kind::cursor && cursor_reports_ == 0) return Match::no;
  const std::string_view rest = std::string_view(held_).substr(1);
  if (rest.size() <= form.introducer.size()) return form.introducer.starts_with(rest) ? Match::prefix : Match::no;
  if (!rest.starts_with(form.introducer)) return Match::no;
  const std::string_view body = rest.substr(form.introducer.size());
  const char last = body.back();
  if (form.text) return last == bel || last == esc ? Match::complete : is_text(last) ? Match::prefix : Match::no;
  if (is_parameter(last)) return Match::prefix;
  return last == form.final ? Match::complete : Match::no;
}

void AnswerParser::complete(const Form& form) {
  std::string_view body = std::string_view(held_).substr(1 + form.introducer.size());
  after_string_escape_ = form.text && body.back() == esc;
  body.remove_suffix(1);
  if (form.kind == Kind::cursor) --cursor_reports_;
  if (recording_) form.record(answers_, body);
  if (form.kind == Kind::fence) stop_expecting();
  held_.clear();
}

std::string_view AnswerParser::release(std::uint8_t byte) {
  // An ESC that breaks a held start may begin an answer itself.
  if (byte == static_cast<std::uint8_t>(esc)) {
    released_.assign(held_, 0, held_.size() - 1);
    held_.assign(1, esc);
  } else {
    released_.swap(held_);
    held_.clear();
  }
  return released_;
}

std::string_view AnswerParser::feed(std::uint8_t byte) {
  released_.clear();
  if (after_string_escape_) {
    after_string_escape_ = false;
    if (byte == '\\') return released_;  // the rest of the ST; else a lone ESC ended the text
  }
  if (skipping_ == Skipping::no && held_.empty() && (!expecting_ || byte != static_cast<std::uint8_t>(esc))) {
    released_.assign(1, static_cast<char>(byte));
    return released_;
  }
  if (skipping_ != Skipping::no) return skip(byte);
  held_ += static_cast<char>(byte);
  if (held_.size() == 1) return released_;
  if (held_.size() > longest_answer) {
    skipping_ = held_[1] == '[' ? Skipping::parameters : Skipping::text;
    held_.clear();
    return released_;
  }
  bool prefix = false;
  for (const Form& form : forms) {
    const Match m = match(form);
    if (m == Match::complete) {
      complete(form);
      return released_;
    }
    prefix = prefix || m == Match::prefix;
  }
  return prefix ? std::string_view(released_) : release(byte);
}

// The rest of an answer-like string too long for any answer, to its end.
std::string_view AnswerParser::skip(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  const bool ends = skipping_ == Skipping::text ? c == bel || c == esc : byte >= 0x40 && byte <= 0x7E;
  if (ends) {
    after_string_escape_ = c == esc;
    skipping_ = Skipping::no;
  }
  return released_;
}

std::string_view AnswerParser::timeout() {
  released_.clear();
  after_string_escape_ = false;
  skipping_ = Skipping::no;
  if (held_.size() <= 2) released_.swap(held_);
  held_.clear();
  return released_;
}

}  // namespace vantwin::platform
