// SPDX-License-Identifier: MIT
// The terminal's answers against the decisions they lead to: each terminal
// measured as a byte string of what it answered, through the reader the
// session uses (a pipe for the terminal), with keys typed between, answers
// split across reads, late and missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/literal_entries.hpp"
#include "tests/temp_dir.hpp"
#include <vantwin/platform/terminal/inquiry.hpp>
#include <vantwin/platform/terminal/palette.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/terminal_input.hpp>
#include <vantwin/platform/terminal/tmux_client.hpp>

namespace platform = vantwin::platform;
using platform::ColourMode;
using platform::CursorPosition;
using platform::Key;
using platform::KeyKind;
using platform::Rgb;
using platform::TerminalInput;
using namespace testing_support::literal;

namespace {

// ---- The answers as terminals send them ------------------------------------

std::string osc4(int index, const char* rgb, const char* end = "\a") {
  return "\x1b]4;" + std::to_string(index) + ";rgb:" + rgb + end;
}
const std::string st = "\x1b\\";

// The entries the colours are chosen from: brown's (3, 130) and blue's (4, 19).
std::string palette(const char* ansi3, const char* ansi4, const char* end = "\a") {
  return osc4(3, ansi3, end) + osc4(130, "afaf/5f5f/0000", end) + osc4(4, ansi4, end) + osc4(19, "0000/0000/afaf", end);
}

struct Terminal {
  const char* name;
  std::string answers;  // to the identity, palette, two cursor reports and the fence
  // What the answers lead to with TERM=xterm (8 colours by its entry).
  ColourMode colours;
  const char* brown;  // the background SGR of adapter colour 6
  const char* blue;   // of adapter colour 1
};

// What each terminal of the table answered (the cursor reports at column 1
// and, after the probe's two bytes, at column 2 in every UTF-8 terminal).
// clang-format off
const Terminal terminals[] = {
    {"PuTTY 0.78", "\x1b[>0;136;0c" + palette("bbbb/bbbb/0000", "0000/0000/bbbb") + "\x1b[1;1R\x1b[1;2R\x1b[?6c",
     ColourMode::indexed_256, "\x1b[48;5;130m", "\x1b[44m"},
    {"xterm 379", "\x1b[>41;379;0c\x1bP>|XTerm(379)" + st + palette("cdcd/cdcd/0000", "0000/0000/eeee", "\x1b\\") +
     "\x1b[1;1R\x1b[1;2R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", ColourMode::indexed_256, "\x1b[48;5;130m", "\x1b[44m"},
    {"rxvt-unicode 9.30 (a lone ESC ends its ST)", "\x1b[>85;95;0c" + palette("cdcd/cdcd/0000", "0000/0000/cdcd", "\x1b") +
     "\x1b[1;1R\x1b[1;2R\x1b[?1;2c", ColourMode::indexed_256, "\x1b[48;5;130m", "\x1b[44m"},
    {"st 0.9", palette("cdcd/cdcd/0000", "0000/0000/eeee") + "\x1b[1;1R\x1b[1;2R\x1b[?6c",
     ColourMode::indexed_256, "\x1b[48;5;130m", "\x1b[44m"},
    {"mlterm 3.9", "\x1b[>24;279;0c" + palette("cdcd/cdcd/0000", "0000/0000/eeee", "\x1b\\") +
     "\x1b[1;1R\x1b[1;2R\x1b[?63;1;2;3;4;6;7;15;18;22;29c", ColourMode::indexed_256, "\x1b[48;5;130m", "\x1b[44m"},
    {"VTE 0.70", "\x1b[>65;7006;1c" + palette("c4c3/a0a0/0000", "3434/6565/a4a4") + "\x1b[1;1R\x1b[1;2R\x1b[?65;1;9c",
     ColourMode::indexed_256, "\x1b[48;5;130m", "\x1b[48;5;19m"},
    {"alacritty 0.11", palette("f0f0/c6c6/7474", "8181/a2a2/bebe") + "\x1b[1;1R\x1b[1;2R\x1b[?6c",
     ColourMode::indexed_256, "\x1b[48;5;130m", "\x1b[48;5;19m"},
    {"zutty 0.14", "\x1b[>64;0;0c" + palette("cdcd/cdcd/0000", "0000/0000/eeee") +
     "\x1b[1;1R\x1b[1;2R\x1b[?64;1;9;15;21;22c", ColourMode::indexed_256, "\x1b[48;5;130m", "\x1b[44m"},
    {"terminology 1.13 (no palette)", "\x1b[>61;337;0c\x1bP>|terminology 1.13.0" + st +
     "\x1b[1;1R\x1b[1;2R\x1b[?64;1;9;15;18;21;22c", ColourMode::sixteen, "\x1b[43m", "\x1b[44m"},
    {"the Linux console (6.1)", "\x1b[1;1R\x1b[1;2R\x1b[?6c", ColourMode::sixteen, "\x1b[43m", "\x1b[44m"},
    {"tmux 3.3a", "\x1b[>84;0;0c\x1bP>|tmux 3.3a" + st + "\x1b[1;1R\x1b[1;2R\x1b[?1;2c",
     ColourMode::sixteen, "\x1b[43m", "\x1b[44m"},
    {"GNU screen 4.9", "\x1b[>83;40900;0c\x1b[1;1R\x1b[1;2R\x1b[?1;2c", ColourMode::sixteen, "\x1b[43m", "\x1b[44m"},
    {"nothing answers", "", ColourMode::sixteen, "\x1b[43m", "\x1b[44m"},
};
// clang-format on

// A terminal's side of a pipe: what it sends, read by the session's reader.
class Line : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(ends_), 0);
    ::fcntl(ends_[1], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    for (int fd : ends_)
      if (fd >= 0) ::close(fd);
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void hang_up() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }
  // Reads until nothing comes within the waits, as the session does.
  void read_all(TerminalInput& input) {
    while (input.step(20) == TerminalInput::Step::byte || input.waiting()) {
    }
  }
  int terminal() const { return ends_[0]; }

 private:
  int ends_[2] = {-1, -1};
};

// The UTF-8 probe's plan: identity, palette, cursor, probe, fence.
platform::QueryPlan emulator_plan() {
  platform::Surroundings where;
  where.codeset = "ANSI_X3.4-1968";
  return platform::plan_queries({"xterm", eight_colour_like(), "xterm"}, where, false);
}

platform::TerminalCaps decided(const platform::Reported& reported) {
  platform::Surroundings where;
  where.term = "xterm";
  where.codeset = "ANSI_X3.4-1968";
  where.reported = reported;
  return platform::describe(eight_colour_like(), "xterm", where);
}

std::vector<Key> keys_of(TerminalInput& input) { return {input.keys().begin(), input.keys().end()}; }

Key ch(char c) { return {KeyKind::character, static_cast<std::uint8_t>(c)}; }

// The keys the decoder alone makes of `bytes` (typed, no answers among them).
std::vector<Key> typed(const std::string& bytes) {
  platform::InputDecoder decoder("UTF-8");
  std::vector<Key> keys;
  for (char b : bytes)
    for (Key key : decoder.feed(static_cast<std::uint8_t>(b)).keys()) keys.push_back(key);
  for (Key key : decoder.timeout().keys()) keys.push_back(key);
  return keys;
}

TEST_F(Line, EachTerminalsAnswersAndWhatTheyDecide) {
  const platform::QueryPlan plan = emulator_plan();
  for (const Terminal& t : terminals) {
    TerminalInput input(terminal(), "ANSI_X3.4-1968", platform::KeyDialect::common, 30);
    input.decoder().expect(plan.cursor_reports);
    // Keys typed ahead before the answers and after them stay, in order.
    send("a" + t.answers + "b");
    read_all(input);
    EXPECT_EQ(keys_of(input), (std::vector<Key>{ch('a'), ch('b')})) << t.name;
    const platform::Reported reported = platform::reported_from(input.decoder().answers(), plan);
    EXPECT_EQ(reported.answered, !t.answers.empty()) << t.name;
    const platform::TerminalCaps caps = decided(reported);
    EXPECT_EQ(caps.colour_mode, t.colours) << t.name;
    EXPECT_EQ(caps.background[6].raw, t.brown) << t.name;
    EXPECT_EQ(caps.background[1].raw, t.blue) << t.name;
    // Every UTF-8 terminal moved one column for the probe: its glyphs in UTF-8.
    EXPECT_EQ(caps.codeset, t.answers.empty() ? "ANSI_X3.4-1968" : "UTF-8") << t.name;
  }
}

// The same from the bytes recorded in the terminals themselves (tests/answers).
TEST_F(Line, TheAnswersRecordedInEachTerminal) {
  struct Recorded {
    const char* file;
    ColourMode colours;
    const char* brown;
  } recorded[] = {
      {"xterm-379.bin", ColourMode::indexed_256, "\x1b[48;5;130m"},
      {"rxvt-unicode-9.30.bin", ColourMode::indexed_256, "\x1b[48;5;130m"},
      {"st-0.9.bin", ColourMode::indexed_256, "\x1b[48;5;130m"},
      {"mlterm-3.9.bin", ColourMode::indexed_256, "\x1b[48;5;130m"},
      {"putty-0.78.bin", ColourMode::indexed_256, "\x1b[48;5;130m"},
      {"tmux-3.3a.bin", ColourMode::sixteen, "\x1b[43m"},  // outside a pane: no palette
  };
  const platform::QueryPlan plan = emulator_plan();
  for (const Recorded& r : recorded) {
    const std::string answers = testing_support::read_file(std::string(ANSWERS_DIR) + "/" + r.file);
    ASSERT_FALSE(answers.empty()) << r.file;
    TerminalInput input(terminal(), "ANSI_X3.4-1968", platform::KeyDialect::common, 30);
    input.decoder().expect(plan.cursor_reports);
    send("1" + answers.substr(0, answers.size() / 2) + "2" + answers.substr(answers.size() / 2) + "3");
    read_all(input);
    const platform::Reported reported = platform::reported_from(input.decoder().answers(), plan);
    const platform::TerminalCaps caps = decided(reported);
    EXPECT_TRUE(reported.answered) << r.file;
    EXPECT_EQ(caps.colour_mode, r.colours) << r.file;
    EXPECT_EQ(caps.background[6].raw, r.brown) << r.file;
    EXPECT_EQ(caps.background[1].raw, "\x1b[44m") << r.file;
    EXPECT_EQ(caps.codeset, "UTF-8") << r.file;
    // Typed between answers (the middle one may land inside one, which a
    // terminal never does: then it is dropped with it).
    ASSERT_GE(input.keys().size(), 2u) << r.file;
    EXPECT_EQ(input.keys().front(), ch('1')) << r.file;
    EXPECT_EQ(input.keys().back(), ch('3')) << r.file;
  }
}

TEST_F(Line, AnswersSplitAcrossReadsOrAmongKeysAreAnswers) {
  TerminalInput input(terminal(), "UTF-8", platform::KeyDialect::common, 30);
  input.decoder().expect(1);
  send("1" + osc4(3, "cdcd/cd", ""));
  // The rest comes later than the Esc wait, as a slow link may bring it.
  std::thread rest([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    send("cd/0000\a2\x1b[D\x1b[12;40R3\x1b[1;5D\x1b[?6c4");
  });
  read_all(input);
  rest.join();
  read_all(input);
  EXPECT_EQ(keys_of(input), typed("12\x1b[D3\x1b[1;5D4"));
  const auto& answers = input.decoder().answers();
  EXPECT_EQ(answers.palette[3], (Rgb{0xcd, 0xcd, 0}));
  EXPECT_EQ(answers.cursor, (std::vector<CursorPosition>{{12, 40}}));
  EXPECT_TRUE(answers.fenced);
  EXPECT_FALSE(input.decoder().expecting());
}

// After the fence, or once no answer is due, a cursor report's form is a
// key's again (xterm's Shift-F3), and Esc followed by ] or P is Esc.
TEST_F(Line, OnlyWhileAnswersAreDue) {
  TerminalInput input(terminal(), "UTF-8", platform::KeyDialect::common, 30);
  input.decoder().expect(0);
  send("\x1b[1;2R");  // no cursor report asked: Shift-F3, a key
  read_all(input);
  send("\x1b[?6c\x1b]x\x1b");
  read_all(input);
  EXPECT_EQ(keys_of(input), typed("\x1b[1;2R\x1b]x\x1b"));
  EXPECT_TRUE(input.decoder().answers().cursor.empty());
}

// The one wait rule, for each thing half read: nothing (the caller's
// wait), a sequence (ESCDELAY), a character (ESCDELAY, 100 ms at least, as
// a slow link splits one), and either while answers are due (the rest of
// their window, no longer than the caller's wait).
TEST(TerminalInput, TheOneWaitRule) {
  struct Case {
    const char* what;
    int esc_delay_ms;
    std::string bytes;
    bool answers_due;
    int idle_ms;
    int lowest_ms, highest_ms;
  };
  const Case cases[] = {
      {"nothing, no end to the wait", 30, "", false, -1, -1, -1},
      {"nothing", 30, "", false, 250, 250, 250},
      {"a sequence", 30, "\x1b[", false, -1, 30, 30},
      {"a sequence, a longer ESCDELAY", 500, "\x1b", false, 250, 500, 500},
      {"a character", 30, "\xc3", false, -1, 100, 100},
      {"a character, ESCDELAY over 100 ms", 500, "\xe2\x94", false, -1, 500, 500},
      {"a sequence, answers due", 30, "\x1b[", true, -1, 4000, 5000},
      {"a character, answers due", 30, "\xc3", true, 250, 250, 250},
      {"an answer's text, past the window", 30, "\x1b]4;1;77", false, -1, 1000, 1000},
      {"Esc and ], past the window", 30, "\x1b]", false, -1, 30, 30},
  };
  for (const Case& c : cases) {
    TerminalInput input(-1, "UTF-8", platform::KeyDialect::common, c.esc_delay_ms);
    if (c.answers_due) input.decoder().expect(0, TerminalInput::Clock::now() + std::chrono::seconds(5));
    if (c.bytes.starts_with("\x1b]")) {  // owed, the window over
      input.decoder().expect(0);
      input.decoder().stop_expecting();
    }
    for (char b : c.bytes) input.decoder().feed(static_cast<std::uint8_t>(b));
    const int ms = input.wait_ms(c.idle_ms);
    EXPECT_GE(ms, c.lowest_ms) << c.what;
    EXPECT_LE(ms, c.highest_ms) << c.what;
  }
}

// Answers after the deadline are taken out and dropped, never typed; with
// the fence missing, an Esc is held for the answers' window (it may begin
// one), then is the Esc key, and after the expiry nothing is held back
// longer than ESCDELAY, though answers that come whole are still no keys
// until the fence's.
TEST_F(Line, LateAnswersAreDroppedAndMissingOnesHoldNothingBack) {
  TerminalInput input(terminal(), "UTF-8", platform::KeyDialect::common, 30);
  const auto expiry = TerminalInput::Clock::now() + std::chrono::milliseconds(300);
  input.decoder().expect(1, expiry);
  input.decoder().stop_recording();
  send(osc4(130, "afaf/5f5f/0000") + "x\x1b[3;4R\x1bP>|XTerm(379)" + st + "y");
  read_all(input);
  EXPECT_EQ(keys_of(input), (std::vector<Key>{ch('x'), ch('y')}));
  EXPECT_FALSE(input.decoder().answers().palette[130].has_value());
  EXPECT_TRUE(input.decoder().answers().cursor.empty());
  send("\x1b");
  read_all(input);
  if (TerminalInput::Clock::now() < expiry) {
    EXPECT_EQ(input.keys().size(), 2u) << "an Esc within the window";
  }
  std::this_thread::sleep_until(expiry);
  read_all(input);
  EXPECT_EQ(input.keys().back(), Key{KeyKind::escape});
  EXPECT_FALSE(input.decoder().expecting());
  // Past the window the fence is still owed: an answer that comes whole is
  // still no key, while Esc and ] alone is Alt-] after ESCDELAY.
  send(osc4(3, "cdcd/cdcd/0000") + "\x1bP>|XTerm(379)" + st);
  read_all(input);
  EXPECT_EQ(input.keys().size(), 3u) << "an answer after the expiry typed";
  send("\x1b]");
  read_all(input);
  EXPECT_EQ(input.keys().back(), (Key{KeyKind::character, ']', 0, true}));
  send("\x1b[?64;1c");
  read_all(input);
  EXPECT_EQ(input.keys().size(), 4u);
  EXPECT_FALSE(input.decoder().owed()) << "the fence came";
  send(osc4(3, "cdcd/cdcd/0000"));
  read_all(input);
  const std::vector<Key> after(input.keys().begin() + 4, input.keys().end());
  EXPECT_EQ(after, typed(osc4(3, "cdcd/cdcd/0000"))) << "after the fence it is as typed";
}

// An answer split across reads (after its ESC, after ESC [ or ESC ], a few
// bytes in), its rest at any gap, past the deadline too: its rest is waited
// for while answers are due, whatever ESCDELAY says (0 here), and nothing of
// it is typed.
TEST_F(Line, AnAnswerSplitAtAnyGapIsAnAnswer) {
  const std::string osc_first = osc4(3, "cdcd/cdcd/0000") + "\x1b[?6c7", csi_first = "\x1b[?64;1;2c7";
  for (const std::string* stream : {&osc_first, &csi_first})
    for (const std::size_t split : {1, 2, 5})
      for (const int gap_ms : {10, 40, 90, 150}) {
        TerminalInput input(terminal(), "UTF-8", platform::KeyDialect::common, 0);
        input.decoder().expect(0, TerminalInput::Clock::now() + std::chrono::seconds(5));
        send(stream->substr(0, split));
        const auto rest_at = TerminalInput::Clock::now() + std::chrono::milliseconds(gap_ms);
        while (TerminalInput::Clock::now() < rest_at) input.step(5);
        send(stream->substr(split));
        read_all(input);
        EXPECT_EQ(keys_of(input), std::vector<Key>{ch('7')}) << *stream << " split at " << split << ", " << gap_ms;
        EXPECT_TRUE(input.decoder().answers().fenced);
      }
}

// An answer cut short is dropped when the window runs out; one that runs
// away past the longest answer is read to its end and dropped.
TEST_F(Line, AnAnswerCutShortOrRunningAwayIsDropped) {
  TerminalInput input(terminal(), "UTF-8", platform::KeyDialect::common, 30);
  const auto expiry = TerminalInput::Clock::now() + std::chrono::milliseconds(100);
  input.decoder().expect(0, expiry);
  send("\x1b]4;3;rgb:cd");
  read_all(input);
  std::this_thread::sleep_until(expiry);
  read_all(input);  // the window for its rest runs out
  input.decoder().expect(0);
  send("z" + std::string("\x1b]4;1;") + std::string(60000, 'q') + "\a" + "w");
  read_all(input);
  EXPECT_EQ(keys_of(input), (std::vector<Key>{ch('z'), ch('w')}));
}

// The identities measured to have 256 colours, where the palette did not
// answer, or 24-bit ones; answers count only outside the multiplexers.
TEST(Answers, TheIdentityRows) {
  struct Case {
    const char* name;
    const char* secondary;
    const char* version;
    platform::Multiplexer multiplexer;
    ColourMode colours;
  } cases[] = {
      {"xterm by its version", "41;379;0", "XTerm(379)", platform::Multiplexer::none, ColourMode::indexed_256},
      {"PuTTY by its attributes", "0;136;0", "", platform::Multiplexer::none, ColourMode::indexed_256},
      {"VTE", "65;7006;1", "", platform::Multiplexer::none, ColourMode::indexed_256},
      {"mlterm", "24;279;0", "", platform::Multiplexer::none, ColourMode::indexed_256},
      {"another VT220", "1;2;0", "", platform::Multiplexer::none, ColourMode::sixteen},
      {"konsole", "1;115;0", "", platform::Multiplexer::none, ColourMode::truecolour},
      {"kitty", "1;4000;26", "kitty(0.26.5)", platform::Multiplexer::none, ColourMode::truecolour},
      {"foot", "1;11301;0", "foot(1.13.1)", platform::Multiplexer::none, ColourMode::truecolour},
      {"konsole inside tmux", "1;115;0", "", platform::Multiplexer::tmux, ColourMode::sixteen},
      {"xterm's answers inside GNU screen", "41;379;0", "XTerm(379)", platform::Multiplexer::screen,
       ColourMode::sixteen},
  };
  for (const Case& c : cases) {
    platform::Surroundings where;
    where.multiplexer = c.multiplexer;
    where.reported.answered = true;
    where.reported.secondary = c.secondary;
    where.reported.version = c.version;
    EXPECT_EQ(platform::describe(eight_colour_like(), "xterm", where).colour_mode, c.colours) << c.name;
  }
}

// What tmux's display-message says of its client, with entries as literals.
TEST(Answers, WhatTmuxSaysOfItsClient) {
  auto entries = [](const std::string& name) -> std::optional<platform::EntryColours> {
    if (name == "xterm-256color") return platform::EntryColours{256, false};
    if (name == "xterm-direct") return platform::EntryColours{16777216, true};
    if (name == "xterm") return platform::EntryColours{8, false};
    return std::nullopt;
  };
  struct Case {
    const char* answer;
    bool known, colours_256, truecolour;
  } cases[] = {
      {"bpaste,ccolour,clipboard,cstyle,focus,title\txterm\n", true, false, false},  // PuTTY, TERM=xterm
      {"bpaste,ccolour,clipboard,cstyle,focus,title\txterm-256color\n", true, true, false},
      {"256,RGB,title\txterm\n", true, true, true},
      {"clipboard\txterm-direct\n", true, true, true},
      {"\tsome-unknown-terminal\n", true, false, false},
      {"", false, false, false},  // tmux before 3.2 or no client: nothing known
  };
  for (const Case& c : cases) {
    const platform::OuterTerminal outer = platform::outer_terminal(c.answer, +entries);
    EXPECT_EQ(outer.known, c.known) << c.answer;
    EXPECT_EQ(outer.colours_256, c.colours_256) << c.answer;
    EXPECT_EQ(outer.truecolour, c.truecolour) << c.answer;
  }
}

// ---- What is asked where ---------------------------------------------------

TEST(Inquiry, EachQueryOnlyWhereItIsHarmless) {
  using platform::Multiplexer;
  struct Case {
    const char* name;
    platform::ChosenEntry chosen;
    Multiplexer multiplexer;
    const char* codeset;
    bool want_cursor;
    std::vector<std::string> asked;
  } cases[] = {
      {"an emulator",
       {"xterm", eight_colour_like(), "xterm"},
       Multiplexer::none,
       "UTF-8",
       false,
       {"identity", "palette", "fence"}},
      {"a kept screen",
       {"xterm-256color", xterm_like(), ""},
       Multiplexer::none,
       "UTF-8",
       true,
       {"identity", "palette", "cursor", "fence"}},
      {"not UTF-8: the probe",
       {"xterm", eight_colour_like(), ""},
       Multiplexer::none,
       "ANSI_X3.4-1968",
       false,
       {"identity", "palette", "cursor", "UTF-8 probe", "fence"}},
      {"the Linux console", {"linux", eight_colour_like(), ""}, Multiplexer::none, "UTF-8", true, {"cursor", "fence"}},
      {"inside tmux", {"tmux-256color", xterm_like(), ""}, Multiplexer::tmux, "UTF-8", false, {"fence"}},
      {"inside GNU screen",
       {"screen-256color", screen_like(), ""},
       Multiplexer::screen,
       "ISO-8859-1",
       false,
       {"cursor", "UTF-8 probe", "fence"}},
      {"a terminal of no known entry", {"", platform::core_source(), ""}, Multiplexer::none, "UTF-8", false, {"fence"}},
      {"no colours: a hardware terminal, maybe",
       {"vt220", monochrome_like(), ""},
       Multiplexer::none,
       "UTF-8",
       false,
       {"fence"}},
      {"no u7: no cursor, no probe",
       {"vt100", xterm_like({{"u7", ""}}), ""},
       Multiplexer::none,
       "ANSI_X3.4-1968",
       true,
       {"identity", "palette", "fence"}},
  };
  for (const Case& c : cases) {
    platform::Surroundings where;
    where.multiplexer = c.multiplexer;
    where.codeset = c.codeset;
    const platform::QueryPlan plan = platform::plan_queries(c.chosen, where, c.want_cursor);
    std::vector<std::string> asked;
    for (const auto& query : plan.asked) asked.push_back(query.name);
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_TRUE(plan.bytes.ends_with("\x1b[c")) << c.name;
    EXPECT_EQ(plan.bytes.find("\x1bP"), std::string::npos) << c.name << ": DCS is printed by PuTTY";
    EXPECT_EQ(plan.bytes.find("\x1b]P"), std::string::npos) << c.name << ": sets the Linux console's palette";
  }
}

TEST(Inquiry, TheProbesFinding) {
  platform::QueryPlan probe;
  probe.cursor_reports = 2;
  probe.probe = true;
  struct Case {
    const char* name;
    std::vector<CursorPosition> reports;
    std::optional<bool> utf8;
  } cases[] = {
      {"one column: UTF-8", {{21, 1}, {21, 2}}, true},
      {"two columns: bytes", {{21, 1}, {21, 3}}, false},
      {"wrapped at the margin: unknown", {{3, 80}, {4, 2}}, std::nullopt},
      {"one report only", {{21, 1}}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    platform::TerminalAnswers answers;
    answers.fenced = true;
    answers.cursor = c.reports;
    const platform::Reported r = platform::reported_from(answers, probe);
    EXPECT_EQ(r.decodes_utf8, c.utf8) << c.name;
    if (!c.reports.empty()) {
      EXPECT_EQ(r.cursor, c.reports.front()) << c.name;
    }
  }
}

// ---- The nearest colour ----------------------------------------------------

TEST(Palette, Ciede2000) {
  EXPECT_EQ(platform::ciede2000({10, 20, 30}, {10, 20, 30}), 0.0);
  EXPECT_NEAR(platform::ciede2000({0, 0, 0}, {255, 255, 255}), 100.0, 0.01);
  EXPECT_NEAR(platform::ciede2000({170, 85, 0}, {205, 205, 0}), platform::ciede2000({205, 205, 0}, {170, 85, 0}), 1e-9);
  EXPECT_LT(platform::ciede2000({0, 0, 170}, {0, 0, 175}), platform::ciede2000({0, 0, 170}, {0, 0, 238}));
}

// Sharma, Wu and Dalal's test data (2005): the pairs where the hue terms
// and their wrap-around go wrong first.
TEST(Palette, Ciede2000TheReferencePairs) {
  struct Pair {
    platform::Lab p, q;
    double difference;
  };
  const Pair pairs[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{50, 2.5, 0}, {61, -5, 29}, 22.8977},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Pair& pair : pairs) {
    EXPECT_NEAR(platform::ciede2000_lab(pair.p, pair.q), pair.difference, 1e-4) << pair.p.l << " " << pair.p.a;
    EXPECT_NEAR(platform::ciede2000_lab(pair.q, pair.p), pair.difference, 1e-4) << pair.q.l << " " << pair.q.a;
  }
}

// The colour of fixed entry 16-255 in xterm's default palette: the 6x6x6
// cube, then 24 greys.
Rgb fixed_entry_rgb(int index) {
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  constexpr std::array<std::uint8_t, 6> levels = {0, 95, 135, 175, 215, 255};
  const auto i = static_cast<std::size_t>(index - 16);
  return {levels[i / 36], levels[i / 6 % 6], levels[i % 6]};
}

TEST(Palette, TheFixedNeighboursAreTheNearest) {
  for (int c = 0; c < 16; ++c) {
    const Rgb want = platform::adapter_rgb[static_cast<std::size_t>(c)];
    int best = 16;
    for (int i = 16; i < 256; ++i)
      if (platform::ciede2000(want, fixed_entry_rgb(i)) < platform::ciede2000(want, fixed_entry_rgb(best))) best = i;
    EXPECT_EQ(platform::fixed_neighbours[static_cast<std::size_t>(c)], best) << c;
  }
}

TEST(Palette, TheEntryNearestToEachColour) {
  using Reported = std::array<std::optional<Rgb>, 256>;
  auto with = [](std::initializer_list<std::pair<int, Rgb>> entries) {
    Reported r{};
    for (const auto& [i, rgb] : entries) r[static_cast<std::size_t>(i)] = rgb;
    return r;
  };
  struct Case {
    const char* name;
    int colour;
    Reported reported;
    int entry;
  } cases[] = {
      {"brown where ANSI 3 is xterm's yellow", 6, with({{3, {205, 205, 0}}, {130, {175, 95, 0}}}), 130},
      {"brown where ANSI 3 is brown (the console's)", 6, with({{3, {170, 85, 0}}, {130, {175, 95, 0}}}), 3},
      {"brown where ANSI 3 is konsole's dark orange", 6, with({{3, {178, 104, 24}}, {130, {175, 95, 0}}}), 3},
      {"blue where ANSI 4 is xterm's", 1, with({{4, {0, 0, 238}}, {19, {0, 0, 175}}}), 4},
      {"blue where ANSI 4 is alacritty's #81A2BE", 1, with({{4, {129, 162, 190}}, {19, {0, 0, 175}}}), 19},
      {"blue where a theme redefined 19 too", 1, with({{4, {129, 162, 190}}, {19, {200, 200, 200}}}), 4},
      {"light grey where ANSI 7 is xterm's #E5E5E5", 7, with({{7, {229, 229, 229}}, {248, {168, 168, 168}}}), 248},
      {"brown not reported: 130 as without answers", 6, with({{3, {205, 205, 0}}}), 130},
      {"blue not reported: ANSI", 1, Reported{}, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::nearest_entry(c.colour, c.reported), c.entry) << c.name;
}

}  // namespace
