// SPDX-License-Identifier: MIT
// The session with a terminal that answers, played from the pty's master
// side: the palette that gives brown, answers after the deadline, the
// cursor handed on to the next module, the UTF-8 probe; and the same
// terminal behind a link that holds every chunk a while each way.
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/pty_run.hpp"
#include "tests/temp_dir.hpp"

using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::read_file;

namespace {

constexpr const char* prompt = "DATE FOR THIS REVISION";
const std::string fence_query = "\x1b[c";

// What xterm 379 answers to the queries (its palette's 3 is a yellow), with
// its cursor at `row`, column 1, and a UTF-8 decoder.
std::string xterm_answers(int row = 1) {
  const std::string at = "\x1b[" + std::to_string(row) + ";1R", after = "\x1b[" + std::to_string(row) + ";2R";
  return "\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b]4;3;rgb:cdcd/cdcd/0000\x1b\\\x1b]4;130;rgb:afaf/5f5f/0000\x1b\\" +
         at + after + "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
}

class Answers : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::write_file("LSTMPTS.TXT", "02-15-1993\r\n"); }
  // Waits for the queries, then answers them after `delay_ms`.
  static void answer(PtyRun& run, const std::string& answers, int delay_ms = 0) {
    ASSERT_TRUE(run.read_for(5000, fence_query)) << "no queries";
    if (delay_ms > 0) run.read_for(delay_ms);
    ASSERT_EQ(::write(run.master(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  }
  testing_support::TempDir dir;
};

// TERM=xterm without XTERM_VERSION (xterm over SSH): 16 colours by the
// entry, brown as the palette's 130 once the answers are in, the page
// redrawn once; nothing of the answers typed.
TEST_F(Answers, ThePalettesAnswerGivesBrown) {
  PtyRun run({.environment = {{"TERM", "xterm"}}});
  answer(run, xterm_answers());
  ASSERT_TRUE(run.read_for(10000, prompt));
  run.read_for(300);
  const std::string& seen = run.seen();
  EXPECT_NE(seen.find("48;5;130m"), std::string::npos) << "brown not as 130";
  EXPECT_EQ(seen.find("43m", seen.find("48;5;130m")), std::string::npos) << "brown as ANSI 3 after the answers";
  ASSERT_EQ(::write(run.master(), "\r", 1), 1);
  ASSERT_TRUE(run.wait(5000).has_value());
  EXPECT_EQ(read_file("LSTMPTS.TXT").substr(2, 1), "-") << "the answers were typed: " << read_file("LSTMPTS.TXT");
}

// Answers after the deadline still count: the page is redrawn once they
// are in, brown as 130, and nothing of them is typed.
TEST_F(Answers, LateAnswersCount) {
  PtyRun run({.environment = {{"TERM", "xterm"}}});
  answer(run, xterm_answers(), 400);
  ASSERT_TRUE(run.read_for(10000, prompt));
  run.read_for(300);
  const std::string& seen = run.seen();
  const auto brown = seen.rfind("48;5;130m");
  ASSERT_NE(brown, std::string::npos) << "a late answer was dropped";
  EXPECT_EQ(seen.find("43m", brown), std::string::npos) << "brown as ANSI 3 after the answers";
  ASSERT_EQ(::write(run.master(), "\r", 1), 1);
  ASSERT_TRUE(run.wait(5000).has_value());
  const std::string record = read_file("LSTMPTS.TXT");
  EXPECT_EQ(record.size(), 12u) << "the answers were typed: " << record;
}

// The next module's console starts where the cursor stands (the dialog
// leaves it at row 21, column 1), and draws from there.
TEST_F(Answers, TheCursorIsHandedOn) {
  const char* probe = std::getenv("CURSOR_PROBE");
  ASSERT_NE(probe, nullptr);
  PtyRun run({.program = probe});
  answer(run, "\x1b[21;1R\x1b[?64;1;2c");
  ASSERT_TRUE(run.wait(5000).has_value());
  EXPECT_EQ(read_file("cursor.txt"), "21 1\n");
  const std::string& seen = run.seen();
  const auto here = seen.find("HERE");
  ASSERT_NE(here, std::string::npos);
  EXPECT_NE(seen.rfind("\x1b[21;1H", here), std::string::npos) << testing::PrintToString(seen);
}

// In a locale that is not UTF-8 the probe goes where the cursor stands,
// and is overwritten with blanks once answered, before anything is drawn.
TEST_F(Answers, TheProbeIsErasedOnAKeptScreen) {
  PtyRun run({.environment = {{"LC_ALL", "C"}}, .program = std::getenv("CURSOR_PROBE")});
  answer(run, "\x1b[21;1R\x1b[21;3R\x1b[?6c");
  ASSERT_TRUE(run.wait(5000).has_value());
  EXPECT_EQ(read_file("cursor.txt"), "21 1\n");
  const std::string& seen = run.seen();
  const auto erased = seen.find("\x1b[21;1H  \x1b[21;1H");
  ASSERT_NE(erased, std::string::npos) << testing::PrintToString(seen);
  EXPECT_LT(erased, seen.find("HERE"));
  EXPECT_EQ(seen.find("\r\x1b[6n"), std::string::npos) << "the probe moved off the cursor";
}

// Without an answer the next module starts at the top left, as before;
// its start waits no longer than the deadline, its end for the fence's
// answer no longer than the bound.
TEST_F(Answers, NoAnswerNoCursor) {
  const char* probe = std::getenv("CURSOR_PROBE");
  ASSERT_NE(probe, nullptr);
  const auto start = testing_support::clock_type::now();
  PtyRun run({.program = probe});
  ASSERT_TRUE(run.wait(5000).has_value());
  EXPECT_LT(testing_support::clock_type::now() - start, std::chrono::milliseconds(4000));
  EXPECT_EQ(read_file("cursor.txt"), "1 1\n");
}

// In the C locale a terminal that moved one column for the probe's two
// bytes decodes UTF-8: the frames go as UTF-8 lines, never as letters of
// the line-drawing set (which PuTTY ignores then).
TEST_F(Answers, TheProbeFindsAUtf8Terminal) {
  for (const char* moved : {"2", "3"}) {
    PtyRun run({.environment = {{"TERM", "xterm"}, {"LC_ALL", "C"}}});
    ASSERT_TRUE(run.read_for(5000, fence_query));
    const std::string& seen = run.seen();
    const auto probe = seen.find("\xc3\xa9\x1b[6n");
    ASSERT_NE(probe, std::string::npos) << "no probe";
    EXPECT_NE(seen.find("\r\x1b[6n\xc3\xa9\x1b[6n"), std::string::npos) << "not at column 1 between two reports";
    const std::string answers = std::string("\x1b[5;1R\x1b[5;") + moved + "R\x1b[?6c";
    ASSERT_EQ(::write(run.master(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    ASSERT_TRUE(run.read_for(10000, prompt));
    run.read_for(300);
    const std::string after = run.seen().substr(run.seen().find(fence_query));
    const bool utf8 = std::string(moved) == "2";
    EXPECT_EQ(after.find("\xe2\x95\x90") != std::string::npos, utf8) << moved << ": UTF-8 double lines";
    EXPECT_EQ(after.rfind("\x1b(0") != std::string::npos && after.rfind("\x1b(0") > after.size() / 2, !utf8)
        << moved << ": the line-drawing set at the end";
    if (!utf8) {
      for (std::size_t i = probe + 2; i < run.seen().size(); ++i)
        ASSERT_LT(static_cast<unsigned char>(run.seen()[i]), 128u) << "a byte above 127 to a byte terminal";
    }
  }
}

// ---- Behind a slow link ----------------------------------------------------

// A terminal that answers like xterm (or, at -1, answers nothing) behind a
// link that holds every chunk `one_way_ms` each way, with the hand-over
// probe as the next module: it reads what reaches its input, and what is
// left after it is the shell's.
class Relay : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const char* probe = std::getenv("PROBE");
    ASSERT_NE(probe, nullptr);
    std::filesystem::copy_file(probe, "VANTMAIN.TBC");
  }

  // Runs vantstart to its end, `typed` typed at its start, the answers sent
  // whenever the link brings them; whether it ended.
  static bool play(PtyRun& run, int one_way_ms, const std::string& typed) {
    const auto start = testing_support::clock_type::now();
    const auto held = std::chrono::milliseconds(std::max(one_way_ms, 0));
    std::optional<testing_support::clock_type::time_point> answer_at;
    bool typed_sent = typed.empty(), answered = one_way_ms < 0;
    bool ended = false;
    while (testing_support::clock_type::now() < start + std::chrono::seconds(30)) {
      // Answers still on the link after the end go to whoever reads next.
      if (ended && answered) return true;
      if (!ended) ended = run.wait(1).has_value();
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const auto now = testing_support::clock_type::now();
      if (!typed_sent && now >= start + held)
        typed_sent = ::write(run.master(), typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
      if (!answer_at && run.seen().find(fence_query) != std::string::npos) answer_at = now + 2 * held;
      if (!answered && answer_at && now >= *answer_at) {
        const std::string answers = xterm_answers();
        answered = ::write(run.master(), answers.data(), answers.size()) == static_cast<ssize_t>(answers.size());
      }
    }
    return false;
  }

  // What the terminal holds for whoever reads it next (the shell).
  static std::string left_for_the_shell(PtyRun& run) {
    termios raw = run.mode_before();
    ::cfmakeraw(&raw);
    ::tcsetattr(run.slave(), TCSANOW, &raw);
    std::string left;
    char buffer[256];
    pollfd p{run.slave(), POLLIN, 0};
    while (::poll(&p, 1, 100) == 1) {
      const ssize_t n = ::read(run.slave(), buffer, sizeof buffer);
      if (n <= 0) break;
      left.append(buffer, static_cast<std::size_t>(n));
    }
    return left;
  }

  testing_support::TempDir dir;
};

// With no record the hand-over comes at once; with one, the date typed at
// the start ends the dialog before the answers are in. Either way nothing
// of an answer reaches the next module or the shell. The title window
// handed over at once is drawn as the answers say (brown as 130, whatever
// their delay) before it goes.
TEST_P(Relay, NoAnswerReachesTheNextModuleOrTheShell) {
  const int one_way_ms = GetParam();
  for (const bool record : {false, true}) {
    SCOPED_TRACE(std::string(record ? "with" : "without") + " a record, " + std::to_string(one_way_ms) + " ms");
    std::filesystem::remove("LSTMPTS.TXT");
    std::filesystem::remove("handed.input");
    if (record) testing_support::write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    PtyRun run({.environment = {{"TERM", "xterm"}, {"PROBE_INPUT_MS", "300"}}});
    ASSERT_TRUE(play(run, one_way_ms, record ? "12/31/92\r" : ""));
    EXPECT_EQ(read_file("handed.args"), "1 VANTMAIN.TBC\n") << "no hand-over";
    EXPECT_EQ(testing::PrintToString(read_file("handed.input")), testing::PrintToString(std::string()))
        << "reached the next module";
    EXPECT_EQ(testing::PrintToString(left_for_the_shell(run)), testing::PrintToString(std::string()))
        << "left for the shell";
    if (record) {
      EXPECT_EQ(read_file("LSTMPTS.TXT"), "12/31/92\r\n");
    }
    if (one_way_ms < 0 || record) continue;
    const std::string& seen = run.seen();
    const auto brown = seen.rfind("48;5;130m");
    ASSERT_NE(brown, std::string::npos) << "the answers changed nothing";
    EXPECT_EQ(seen.find("43m", brown), std::string::npos) << "brown as ANSI 3 after the answers";
  }
}

INSTANTIATE_TEST_SUITE_P(OneWayDelays, Relay, ::testing::Values(0, 30, 100, 150, 300, -1),
                         [](const ::testing::TestParamInfo<int>& delay) {
                           return delay.param < 0 ? std::string("silent") : std::to_string(delay.param) + "ms";
                         });

// A signal that ends the run while the answers are on their way: the
// terminal's mode comes back only once they are read away, and the shell
// gets none of them.
TEST_F(Relay, ASignalsEndTakesTheOwedAnswersAway) {
  PtyRun run({.environment = {{"TERM", "xterm"}}});
  ASSERT_TRUE(run.read_for(5000, fence_query));
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  run.read_for(200);
  const std::string answers = xterm_answers();
  ASSERT_EQ(::write(run.master(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  const auto status = run.wait(5000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  EXPECT_EQ(testing::PrintToString(left_for_the_shell(run)), testing::PrintToString(std::string()));
}

}  // namespace
