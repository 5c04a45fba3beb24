// SPDX-License-Identifier: MIT
// Fuzzes the input decoder with answers due, with arbitrary byte streams:
// a 0 byte stands for the wait running out, a 1 byte for the deadline
// (answers no more recorded), a 2 byte for the expiry. Whatever comes, no
// byte gives more than a key and an answer ends no more than once, the
// held sequence stays bounded, the palette holds only entries 0-255, and
// the decisions they lead to describe a terminal without crashing.
#include <cstdlib>
#include <string>

#include "tests/literal_entries.hpp"
#include <vantwin/platform/terminal/answers.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>
#include <vantwin/platform/terminal/inquiry.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace platform = vantwin::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::InputDecoder decoder;
  decoder.expect(size > 0 ? data[0] % 4 : 0);
  std::size_t bytes = 0, events = 0, fences = 0;
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b == 0) {
      events += decoder.timeout().size();
    } else if (b == 1) {
      decoder.stop_recording();
    } else if (b == 2) {
      decoder.stop_expecting();
    } else {
      ++bytes;
      for (const platform::InputEvent& event : decoder.feed(b)) {
        ++events;
        if (event.type == platform::InputEvent::Type::answer && event.answer == platform::AnswerKind::fence) ++fences;
      }
    }
  }
  events += decoder.timeout().size();
  // Each byte ends at most one sequence, which gives at most one key or
  // answer, and an Esc before it; one fence ends the expecting.
  if (events > 2 * bytes + 2 || fences > 1) std::abort();
  platform::QueryPlan plan;
  plan.cursor_reports = 2;
  plan.probe = true;
  platform::Surroundings where;
  where.term = "xterm";
  where.codeset = "ANSI_X3.4-1968";
  where.reported = platform::reported_from(decoder.answers(), plan);
  const platform::TerminalCaps caps = platform::describe(testing_support::literal::eight_colour_like(), "xterm", where);
  if (caps.colour_mode == platform::ColourMode::none) std::abort();
  return 0;
}
