// SPDX-License-Identifier: MIT
#pragma once
// The terminal's answers to the queries sent at the start: what they tell,
// and the table of their forms (device attributes, the version, a palette
// entry, a cursor report) that the input decoder (keyboard.hpp) reads
// them by, while they are due.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vantwin/platform/terminal/palette.hpp>

namespace vantwin::platform {

struct CursorPosition {
  int row = 1, column = 1;  // from 1, as the terminal reports them
  bool operator==(const CursorPosition&) const = default;
};

// What came, as far as it came.
struct TerminalAnswers {
  bool fenced = false;    // the primary device attributes (DA1): the last answer
  std::string primary;    // DA1's parameters, after the '?'
  std::string secondary;  // DA2's, after the '>'
  std::string version;    // XTVERSION's text
  std::array<std::optional<Rgb>, 256> palette{};
  std::vector<CursorPosition> cursor;  // the cursor reports, in order
};

// What the answers tell, as the measured rules read them: only what came
// before the deadline.
struct Reported {
  bool answered = false;  // the fence's answer came in time
  std::string primary, secondary, version;
  std::array<std::optional<Rgb>, 256> palette{};
  std::optional<bool> decodes_utf8;      // the probe's finding, where it was sent
  std::optional<CursorPosition> cursor;  // where the cursor stood before anything was sent
  // An entry beyond the 16 ANSI ones answered: a palette of 256.
  bool palette_256() const;
};

// Which answer came.
enum class AnswerKind : std::uint8_t { fence, secondary, version, palette, cursor };

// The answer a whole control sequence or string is, by the table of answer
// forms, recorded in `answers` when `record`: `introducer` '[' (CSI, with
// `body` its parameters and `final` its final byte), ']' (OSC) or 'P'
// (DCS, `body` their text, `final` 0). A cursor report's form only while
// `cursor_due`. None when it is no answer of ours.
std::optional<AnswerKind> take_answer(TerminalAnswers& answers, char introducer, std::string_view body, char final,
                                      bool cursor_due, bool record);

}  // namespace vantwin::platform
