// SPDX-License-Identifier: MIT
#pragma once
// The queries sent at the start, each only to terminals it is harmless to
// (judged from TERM's entry, the multiplexer and what is known of them),
// fenced by the primary device attributes, which every terminal measured
// answers; and what their answers tell. The answers are read with the keys
// while the windows grow (answers.hpp), until the fence's answer or the
// deadline.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <vantwin/platform/terminal/answers.hpp>
#include <vantwin/platform/terminal/entry_choice.hpp>

namespace vantwin::platform {

// What came by then is settled, and TERM's rules stand for the rest: below
// the ~190 ms the first windows take to grow, so that on a near terminal
// the page is redrawn at most once, early. Answers after it are settled
// again when the fence's answer comes (one more redraw): a link of a
// longer round trip costs a redraw, never time nor the look.
inline constexpr std::chrono::milliseconds answer_deadline{100};
// How long after the queries the program, before it ends or hands over,
// still waits for the fence's answer: no answer may come after it to reach
// the next module or the shell as typed keys. A terminal that never
// answers costs this once, at the end.
inline constexpr std::chrono::seconds answer_bound{2};
// Answers are still taken out of the input (and dropped) until the fence's
// answer comes, or this long after the queries: a terminal that never
// answers must not keep answer-shaped keys (Alt-], xterm's Shift-F3) away.
inline constexpr std::chrono::seconds answer_expiry{5};

// The two-byte glyph of the UTF-8 probe (é): a UTF-8 terminal moves the
// cursor one column for it, one that decodes bytes two. Both bytes are
// graphic (0xA0-0xFF) in every 8-bit set, never C1 controls.
inline constexpr std::string_view utf8_probe = "\xc3\xa9";

struct QueryPlan {
  std::string bytes;
  int cursor_reports = 0;
  bool probe = false;  // the probe between the two cursor reports
  struct Asked {
    const char *name, *reason;
  };
  std::vector<Asked> asked;  // the queries sent, by name and why they go where they go
};

// What to send to the terminal `chosen` stands for, where it runs; with
// `want_cursor`, where its cursor stands (for a screen that is kept).
QueryPlan plan_queries(const ChosenEntry& chosen, const Surroundings& where, bool want_cursor);

Reported reported_from(const TerminalAnswers& answers, const QueryPlan& plan);
// The same written over `r`, its strings' room reused: answers as long as
// the last ones allocate nothing.
void report_into(Reported& r, const TerminalAnswers& answers, const QueryPlan& plan);

}  // namespace vantwin::platform
