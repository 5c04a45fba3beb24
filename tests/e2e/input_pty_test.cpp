// SPDX-License-Identifier: MIT
// Whatever the terminal sends, played from the pty's master side byte by
// byte: hostile answer streams never type a byte into the date, a flood
// neither freezes the program nor grows it, and the application keypad
// types a date.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/pty_run.hpp"
#include "tests/temp_dir.hpp"

using testing_support::clock_type;
using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::read_file;

namespace {

constexpr const char* prompt = "DATE FOR THIS REVISION";
const std::string fence_query = "\x1b[c", da1 = "\x1b[?64;1;2;6;9;15;18;21;22c";

// Writes `bytes` `piece` at a time, reading what the program sends
// meanwhile so that neither side stalls.
void send(PtyRun& run, const std::string& bytes, std::size_t piece = 1) {
  const int flags = ::fcntl(run.master(), F_GETFL);
  ::fcntl(run.master(), F_SETFL, flags | O_NONBLOCK);
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(run.master(), bytes.data() + at, std::min(piece, bytes.size() - at));
    if (n > 0) {
      at += static_cast<std::size_t>(n);
    } else {
      run.read_for(1);
    }
  }
  ::fcntl(run.master(), F_SETFL, flags);
}

long vm_hwm_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

double seconds_since(clock_type::time_point since) {
  return std::chrono::duration<double>(clock_type::now() - since).count();
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::write_file("LSTMPTS.TXT", "02-15-1993\r\n"); }
  testing_support::TempDir dir;
};

// What the terminal sends after the queries: `first`, then after `gap_ms`
// the rest (the fence's answer appended where the stream has none).
struct Hostile {
  std::string name, first;
  int gap_ms;
  std::string rest;
  std::string typed = "07-08-2029\r";
};

std::vector<Hostile> hostile_streams() {
  const std::string osc = "\x1b]4;3;rgb:cdcd/cdcd/0000\a", da2 = "\x1b[>41;379;0c";
  std::string cprs, random;
  for (int i = 0; i < 5000; ++i) cprs += "\x1b[" + std::to_string(i % 25 + 1) + ";" + std::to_string(i % 80 + 1) + "R";
  std::uint32_t seed = 31;
  while (random.size() < 3000) {
    seed = seed * 1103515245 + 12345;
    const auto b = static_cast<char>(seed >> 16);
    if (static_cast<unsigned char>(b) >= 0x20 || b == '\x1b') random += b;  // no signal, no Enter
  }
  std::vector<Hostile> streams = {
      {"an unterminated OSC, then DA1", "\x1b]4;2;rgb:1/2/3" + da1, 0, ""},
      {"two OSC, the first unterminated", "\x1b]4;1;rgb:cdcd/0000/0000\x1b]4;2;rgb:1/2/3\a" + da1, 0, ""},
      {"DCS without ST", "\x1bP>|XTerm(379)" + da1, 0, ""},
      {"5,000 cursor reports", cprs + da1, 0, ""},
      {"100 KB of OSC", "\x1b]4;1;" + std::string(100000, '7') + "\a" + da1, 0, ""},
      {"100 KB of OSC, unterminated", "\x1b]4;1;" + std::string(100000, '7') + da1, 0, ""},
      // Random bytes are keys as much as answers: the user's Esc clears them.
      {"random bytes", random + da1, 100, "", "\x1b~07-08-2029\r"},
  };
  for (const int gap : {10, 40, 90, 150}) {  // 150: past the deadline
    const std::string g = std::to_string(gap) + " ms";
    streams.push_back({"split after ESC, " + g, "\x1b", gap, osc.substr(1) + da2 + da1});
    streams.push_back({"split after ESC [, " + g, "\x1b[", gap, da2.substr(2) + osc + da1});
    streams.push_back({"split after 5 bytes, " + g, osc.substr(0, 5), gap, osc.substr(5) + da2 + da1});
  }
  return streams;
}

// The record holds exactly the date typed, and nothing of the answers is
// echoed.
TEST_F(Input, HostileAnswerStreamsNeverTypeIntoTheDate) {
  for (const Hostile& h : hostile_streams()) {
    testing_support::write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    PtyRun run;
    ASSERT_TRUE(run.read_for(5000, fence_query)) << h.name << ": no queries";
    send(run, h.first);
    run.read_for(h.gap_ms);
    send(run, h.rest);
    ASSERT_TRUE(run.read_for(10000, prompt)) << h.name;
    run.read_for(200);
    const std::size_t prompt_at = run.seen().rfind(prompt);
    for (char c : h.typed) {
      if (c == '~') {
        run.read_for(200);
        continue;
      }
      send(run, std::string(1, c));
    }
    ASSERT_TRUE(run.wait(10000).has_value()) << h.name;
    EXPECT_EQ(read_file("LSTMPTS.TXT"), "07-08-2029\r\n") << h.name;
    const std::string echo = run.seen().substr(prompt_at);
    for (const char* answer_text : {"rgb", "XTerm", "]4;", "777"})
      EXPECT_EQ(echo.find(answer_text), std::string::npos) << h.name << ": " << answer_text << " echoed";
  }
}

// A terminal left in application keypad mode: the date typed on the
// keypad, ended by keypad Enter.
TEST_F(Input, TheApplicationKeypadTypesADate) {
  PtyRun run;
  ASSERT_TRUE(run.read_for(5000, fence_query));
  send(run, da1);
  ASSERT_TRUE(run.read_for(10000, prompt));
  run.read_for(200);
  // 12-31-1993 on the keypad: SS3 q r m s q m q y y s, then SS3 M.
  send(run, "\x1bOq\x1bOr\x1bOm\x1bOs\x1bOq\x1bOm\x1bOq\x1bOy\x1bOy\x1bOs\x1bOM");
  ASSERT_TRUE(run.wait(10000).has_value());
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "12-31-1993\r\n");
}

// In xterm (XTERM_VERSION) Alt sends Esc first for the session: the mode
// saved and set before anything is drawn, put back at the end, at a
// hand-over and when a signal ends the run; elsewhere never touched.
TEST_F(Input, XtermsAltIsSwitchedForTheSessionAndBack) {
  const std::string on = "\x1b[?1036s\x1b[?1036h", off = "\x1b[?1036r";
  for (const bool terminated : {false, true}) {
    PtyRun run({.environment = {{"XTERM_VERSION", "XTerm(379)"}}});
    ASSERT_TRUE(run.read_for(10000, prompt));
    run.read_for(200);
    const auto set = run.seen().find(on);
    ASSERT_NE(set, std::string::npos);
    EXPECT_LT(set, run.seen().find("VANTRELLO"));
    send(run, "\x1bx");  // Alt-x: at the prompt the Esc key, then x
    if (terminated) {
      ::kill(run.pid(), SIGTERM);
    } else {
      send(run, "\r");
    }
    ASSERT_TRUE(run.wait(10000).has_value());
    EXPECT_GT(run.seen().rfind(off), set) << (terminated ? "after SIGTERM" : "at the end");
  }
  PtyRun plain;
  ASSERT_TRUE(plain.read_for(10000, prompt));
  send(plain, "\r");
  ASSERT_TRUE(plain.wait(10000).has_value());
  EXPECT_EQ(plain.seen().find("1036"), std::string::npos);
}

// A sequence that never ends, flooding in at the prompt: a resize is still
// redrawn.
TEST_F(Input, ARunawaySequenceStarvesNoRedraw) {
  PtyRun run;
  ASSERT_TRUE(run.read_for(5000, fence_query));
  send(run, da1);
  ASSERT_TRUE(run.read_for(10000, prompt));
  run.read_for(200);
  send(run, "\x1b[");
  std::atomic<bool> stop = false;
  std::thread writer([&run, &stop] {
    const std::string digits(4096, '1');
    while (!stop) {
      pollfd p{run.master(), POLLOUT, 0};
      if (::poll(&p, 1, 10) == 1) (void)!::write(run.master(), digits.data(), digits.size());
    }
  });
  const int flags = ::fcntl(run.master(), F_GETFL);
  ::fcntl(run.master(), F_SETFL, flags | O_NONBLOCK);
  run.read_for(300);
  const std::size_t before_resize = run.bytes();
  run.resize(90, 30);
  run.read_for(2000);
  const std::size_t redrawn = run.bytes() - before_resize;
  stop = true;
  writer.join();
  ::fcntl(run.master(), F_SETFL, flags);
  EXPECT_GT(redrawn, 1000u) << "the resize was not redrawn";
  send(run, "\r");  // Enter cuts the sequence and ends the prompt
  EXPECT_TRUE(run.wait(10000).has_value());
}

// Input as fast as the pty takes it for 3 s, three times, on a terminal
// that answers nothing (so that answers stay due, and an Esc waits for
// their window, 5 s): the title comes at its pace, memory stays bounded,
// and afterwards Esc, a date and Enter are recorded. The figures measured
// are printed; the bounds keep margins for a machine whose every core is
// busy.
void flood(const char* program, bool plain) {
  for (int round = 0; round < 3; ++round) {
    testing_support::write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    const auto start = clock_type::now();
    PtyRun run({.program = program});
    std::atomic<bool> stop = false;
    std::thread writer([&run, &stop] {
      const std::string burst = [] {
        std::string b;
        while (b.size() < 4096) b += "typed ahead 0123 \x1b[A";
        return b;
      }();
      const int fd = run.master();
      while (!stop) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 10) == 1) (void)!::write(fd, burst.data(), burst.size());
      }
    });
    const int flags = ::fcntl(run.master(), F_GETFL);
    ::fcntl(run.master(), F_SETFL, flags | O_NONBLOCK);
    const bool title = run.read_for(3000, "VANTRELLO");
    const double title_s = seconds_since(start);
    while (seconds_since(start) < 3.0) run.read_for(10);
    stop = true;
    writer.join();
    ::fcntl(run.master(), F_SETFL, flags);
    const long hwm_kb = vm_hwm_kb(run.pid());
    const auto typed_at = clock_type::now();
    send(run, "\x1b");
    run.read_for(150);
    send(run, "07-08-2029\r");
    const bool ended = run.wait(20000).has_value();
    const double recorded_s = seconds_since(typed_at);
    std::printf("%s, flood %d: title after %.3f s, VmHWM %ld kB, recorded %.3f s after the typing began\n",
                plain ? "plain build" : "this build", round + 1, title_s, hwm_kb, recorded_s);
    EXPECT_TRUE(title) << "no title during the flood";
    EXPECT_LT(title_s, 0.6) << "the title starved";
    if (plain) {
      EXPECT_LT(hwm_kb, 6 * 1024) << "memory grew with the flood";
    }
    ASSERT_TRUE(ended);
    EXPECT_LT(recorded_s, 3.0);
    EXPECT_EQ(read_file("LSTMPTS.TXT"), "07-08-2029\r\n");
  }
}

TEST_F(Input, AFloodNeitherFreezesNorGrowsTheProgram) { flood(std::getenv("VANTSTART"), false); }

// The installed program without the sanitizers, whose mappings make a
// memory bound meaningless.
TEST_F(Input, AFloodLeavesThePlainProgramUnder6MB) {
  const char* installed = std::getenv("VANTSTART_PLAIN");
  if (installed == nullptr || ::access(installed, X_OK) != 0) GTEST_SKIP() << "no plain build of vantstart";
  flood(installed, true);
}

}  // namespace
