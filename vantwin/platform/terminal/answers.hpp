// SPDX-License-Identifier: MIT
#pragma once
// The terminal's answers to the queries sent at the start, taken out of the
// bytes it sends before the key decoder sees them. An answer is one of a
// table of forms (device attributes, the version, a palette entry, a cursor
// report); bytes that turn out to be no answer go on to the keys in the
// order they came, so that keys typed between answers stay as typed. Only
// while answers are expected: afterwards every byte is a key's (xterm's
// Shift-F3, CSI 1;2 R, is a cursor report's form).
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

class AnswerParser {
 public:
  // Answers are expected from now on: the queries' replies up to the
  // fence's, `cursor_reports` cursor reports among them.
  void expect(int cursor_reports);
  // Until the fence's answer comes (or this is called: it never will).
  bool expecting() const { return expecting_; }
  void stop_expecting();
  // Answers still come and are taken out, but no more recorded: they came
  // after the deadline.
  void stop_recording() { recording_ = false; }

  // One byte; the bytes it shows to be no answer (with those held before
  // it), for the keys.
  std::string_view feed(std::uint8_t byte);
  // Nothing came within the wait: what was held goes to the keys when it
  // may be a key (Esc and one byte: Alt-[, Alt-]), else it was an answer cut
  // short and is dropped.
  std::string_view timeout();
  // The start of a possible answer is held.
  bool holding() const { return !held_.empty() || skipping_ != Skipping::no; }
  // More than Esc and one byte is held: an answer under way, whose bytes a
  // slow link may split.
  bool holding_answer() const { return held_.size() > 2 || skipping_ != Skipping::no; }

  const TerminalAnswers& answers() const { return answers_; }

 private:
  enum class Match { no, prefix, complete };
  enum class Kind { fence, cursor, other };
  struct Form;
  static const Form forms[];
  Match match(const Form& form) const;
  void complete(const Form& form);
  std::string_view release(std::uint8_t byte);
  std::string_view skip(std::uint8_t byte);

  bool expecting_ = false, recording_ = true;
  int cursor_reports_ = 0;
  bool after_string_escape_ = false;  // a text answer ended by ESC: its '\' may follow
  // Past the longest answer: the rest of it is dropped.
  enum class Skipping { no, text, parameters } skipping_ = Skipping::no;
  std::string held_, released_;
  TerminalAnswers answers_;
};

}  // namespace vantwin::platform
