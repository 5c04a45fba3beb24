// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/frames.hpp"
#include "bench/greedy_encoder.hpp"
#include "tests/literal_entries.hpp"
#include "tests/temp_dir.hpp"
#include "tests/vterm_screen.hpp"
#include <vantwin/platform/terminal/encoder.hpp>

namespace platform = vantwin::platform;

namespace {

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Fed to a terminal emulator, the output of present-frames shows every frame
// of the file exactly: glyphs, colours, blink and the cursor.
void expect_every_frame_shown(const std::filesystem::path& file, const std::string& how = "") {
  const std::string mark = "\x1b_f\x1b\\";
  const auto frames = bench::read_frames(file.string());
  ASSERT_FALSE(frames.empty()) << file;
  // As for xterm-256color in UTF-8, and nothing of the terminal this test runs in.
  const std::string out = run("env -u TMUX -u STY -u COLORTERM -u XTERM_VERSION TERM=xterm-256color LC_ALL=C.UTF-8 " +
                              std::string(PRESENT_FRAMES) + " " + file.string() + how + " --marks 2>/dev/null");
  ASSERT_EQ(out.substr(0, mark.size()), mark) << file;
  testing_support::EmulatedTerminal term(25, 80);
  std::size_t at = mark.size();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::size_t next = out.find(mark, at);
    ASSERT_NE(next, std::string::npos) << file << " frame " << i;
    term.feed(std::string_view(out).substr(at, next - at));
    ASSERT_EQ(term.difference(frames[i]), "") << file << " frame " << i;
    at = next + mark.size();
  }
  EXPECT_EQ(at, out.size()) << file;
}

// The project's own frame files (recorded into `own`) and the shared ones.
std::vector<std::filesystem::path> frame_files(const std::filesystem::path& own) {
  std::vector<std::filesystem::path> files;
  for (const char* name : {"startup.frames", "startup-beam.frames", "churn.frames"}) files.push_back(own / name);
  for (const char* name : {"startup.frames", "startup-passes.frames", "churn.frames"})
    files.push_back(std::filesystem::path(SHARED_FRAMES) / name);
  return files;
}

TEST(PresentFrames, TheProjectsOwnFrameFiles) {
  testing_support::TempDir dir;
  ASSERT_EQ(std::system(RECORD_FRAMES " ."), 0);
  for (const char* name : {"startup.frames", "startup-beam.frames", "churn.frames"})
    expect_every_frame_shown(dir.path() / name);
}

TEST(PresentFrames, TheSharedFrameFiles) {
  const std::filesystem::path dir = SHARED_FRAMES;
  for (const char* name : {"startup.frames", "startup-passes.frames", "churn.frames"})
    expect_every_frame_shown(dir / name);
}

// The greedy reference of make bench is a presenter too: every frame shows.
TEST(PresentFrames, TheGreedyReferenceShowsEveryFrame) {
  for (const char* name : {"startup-passes.frames", "churn.frames"})
    expect_every_frame_shown(std::filesystem::path(SHARED_FRAMES) / name, " --greedy");
}

// On every frame file, for entries like the four measured, the presenter
// never sends more than the greedy encoder sending the same colours.
TEST(PresentFrames, NeverMoreBytesThanTheGreedyReference) {
  using namespace testing_support::literal;
  const std::pair<const char*, platform::CapabilitySource> entries[] = {
      {"xterm-256color", xterm_like()},
      {"xterm", eight_colour_like()},
      {"tmux-256color", screen_like()},
      {"linux", eight_colour_like()},
  };
  testing_support::TempDir dir;
  ASSERT_EQ(std::system((std::string(RECORD_FRAMES) + " .").c_str()), 0);
  for (const auto& [name, entry] : entries) {
    const platform::TerminalCaps caps = caps_of(entry, name);
    for (const auto& file : frame_files(dir.path())) {
      platform::Encoder ours(caps, {});
      bench::GreedyEncoder greedy(caps);
      std::size_t our_bytes = 0, greedy_bytes = 0;
      std::string out;
      for (const platform::Page& frame : bench::read_frames(file.string())) {
        out.clear();
        ours.update(frame, out);
        our_bytes += out.size();
        out.clear();
        greedy.update(frame, out);
        greedy_bytes += out.size();
      }
      EXPECT_LE(our_bytes, greedy_bytes) << name << ": " << file;
    }
  }
}

// The bytes past the first frame on the shared files, for entries like
// those measured, as recorded when the presenter came within 1.5% of the
// shortest path in reading order on the real entries: more is a regression.
TEST(PresentFrames, NoMoreBytesThanRecorded) {
  using namespace testing_support::literal;
  struct Case {
    const char* entry;
    platform::CapabilitySource source;
    const char* file;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"xterm-256color", xterm_like(), "startup.frames", 2235},
      {"xterm-256color", xterm_like(), "startup-passes.frames", 2102},
      {"xterm-256color", xterm_like(), "churn.frames", 79118},
      {"xterm", eight_colour_like(), "startup.frames", 2217},
      {"xterm", eight_colour_like(), "startup-passes.frames", 2209},
      {"xterm", eight_colour_like(), "churn.frames", 83289},
      {"tmux-256color", screen_like(), "startup.frames", 3289},
      {"tmux-256color", screen_like(), "startup-passes.frames", 3025},
      {"tmux-256color", screen_like(), "churn.frames", 136276},
  };
  for (const Case& c : cases) {
    platform::Encoder ours(caps_of(c.source, c.entry), {});
    std::size_t bytes = 0;
    std::string out;
    bool first = true;
    for (const platform::Page& frame : bench::read_frames((std::filesystem::path(SHARED_FRAMES) / c.file).string())) {
      out.clear();
      ours.update(frame, out);
      if (!first) bytes += out.size();
      first = false;
    }
    EXPECT_LE(bytes, c.bytes) << c.entry << ": " << c.file;
  }
}

}  // namespace
