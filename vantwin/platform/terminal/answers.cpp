// SPDX-License-Identifier: MIT
#include <algorithm>
#include <charconv>

#include <vantwin/platform/terminal/answers.hpp>

namespace vantwin::platform {
namespace {

bool is_parameter(char c) { return (c >= '0' && c <= '9') || c == ';'; }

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

// An answer's form: its introducer and what its body starts with, then
// parameters and a final byte (CSI), or a text (OSC, DCS: its terminator
// already taken off by the decoder). Replies to queries never sent
// (DECRQSS, XTGETTCAP) have no row.
struct Form {
  char introducer;
  std::string_view lead;
  char final;  // of parameters; 0 for a text
  AnswerKind kind;
  void (*record)(TerminalAnswers&, std::string_view body);
};

// clang-format off
constexpr Form forms[] = {
    // The primary device attributes (DA1), CSI ? ... c: the fence.
    {'[', "?", 'c', AnswerKind::fence, [](TerminalAnswers& a, std::string_view body) { a.primary = body, a.fenced = true; }},
    // The secondary ones (DA2), CSI > ... c.
    {'[', ">", 'c', AnswerKind::secondary, [](TerminalAnswers& a, std::string_view body) { a.secondary = body; }},
    // A cursor report, CSI r ; c R.
    {'[', "", 'R', AnswerKind::cursor, record_cursor},
    // The version (XTVERSION), DCS > | text ST.
    {'P', ">|", 0, AnswerKind::version, [](TerminalAnswers& a, std::string_view body) { a.version = body; }},
    // A palette entry, OSC 4 ; n ; rgb:r/g/b BEL or ST.
    {']', "4;", 0, AnswerKind::palette, record_palette},
};
// clang-format on

bool parameters_only(std::string_view body) { return std::all_of(body.begin(), body.end(), is_parameter); }

}  // namespace

bool Reported::palette_256() const {
  for (std::size_t i = 16; i < palette.size(); ++i)
    if (palette[i]) return true;
  return false;
}

std::optional<AnswerKind> take_answer(TerminalAnswers& answers, char introducer, std::string_view body, char final,
                                      bool cursor_due, bool record) {
  for (const Form& form : forms) {
    if (form.introducer != introducer || form.final != final || !body.starts_with(form.lead)) continue;
    const std::string_view rest = body.substr(form.lead.size());
    if (form.final != 0 && !parameters_only(rest)) continue;
    // A cursor report only while one is due: otherwise CSI 1;2 R is xterm's Shift-F3.
    if (form.kind == AnswerKind::cursor && !cursor_due) continue;
    if (record) form.record(answers, rest);
    return form.kind;
  }
  return std::nullopt;
}

}  // namespace vantwin::platform
