// SPDX-License-Identifier: MIT
// Fuzzes the answer parser in front of the key decoder with arbitrary byte
// streams: a 0 byte stands for the wait running out, a 1 byte for the
// deadline (answers no more recorded), a 2 byte for the expiry. Whatever
// comes, no byte is both an answer and a key (what is released is a part of
// the input, in order), the palette holds only entries 0-255, and the
// decisions they lead to describe a terminal without crashing.
#include <cstdlib>
#include <string>

#include "tests/literal_entries.hpp"
#include <vantwin/platform/terminal/answers.hpp>
#include <vantwin/platform/terminal/inquiry.hpp>
#include <vantwin/platform/terminal/keyboard.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace platform = vantwin::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::AnswerParser parser;
  platform::KeyDecoder decoder;
  parser.expect(size > 0 ? data[0] % 4 : 0);
  std::string input, released;
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b == 0) {
      released += parser.timeout();
      decoder.timeout();
    } else if (b == 1) {
      parser.stop_recording();
    } else if (b == 2) {
      parser.stop_expecting();
    } else {
      input += static_cast<char>(b);
      const std::string_view out = parser.feed(b);
      released += out;
      for (char c : out) decoder.feed(static_cast<std::uint8_t>(c));
    }
  }
  released += parser.timeout();
  // What went to the keys is the input with answers taken out: a
  // subsequence of it.
  std::size_t at = 0;
  for (char c : released) {
    at = input.find(c, at);
    if (at == std::string::npos) std::abort();
    ++at;
  }
  platform::QueryPlan plan;
  plan.cursor_reports = 2;
  plan.probe = true;
  platform::Surroundings where;
  where.term = "xterm";
  where.codeset = "ANSI_X3.4-1968";
  where.reported = platform::reported_from(parser.answers(), plan);
  const platform::TerminalCaps caps = platform::describe(testing_support::literal::eight_colour_like(), "xterm", where);
  if (caps.colour_mode == platform::ColourMode::none) std::abort();
  return 0;
}
