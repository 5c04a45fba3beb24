// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/frames.hpp"
#include "tests/temp_dir.hpp"
#include "tests/vterm_screen.hpp"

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
void expect_every_frame_shown(const std::filesystem::path& file) {
  const std::string mark = "\x1b_f\x1b\\";
  const auto frames = bench::read_frames(file.string());
  ASSERT_FALSE(frames.empty()) << file;
  // As for xterm-256color in UTF-8, and nothing of the terminal this test runs in.
  const std::string out = run("env -u TMUX -u STY -u COLORTERM -u XTERM_VERSION TERM=xterm-256color LC_ALL=C.UTF-8 " +
                              std::string(PRESENT_FRAMES) + " " + file.string() + " --marks 2>/dev/null");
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

TEST(PresentFrames, TheProjectsOwnFrameFiles) {
  testing_support::TempDir dir;
  ASSERT_EQ(std::system(RECORD_FRAMES " ."), 0);
  for (const char* name : {"startup.frames", "startup-beam.frames", "churn.frames"})
    expect_every_frame_shown(dir.path() / name);
}

TEST(PresentFrames, TheSharedFrameFiles) {
  const std::filesystem::path dir = SHARED_FRAMES;
  if (!std::filesystem::exists(dir / "startup.frames")) GTEST_SKIP() << "no shared frame files in " << dir;
  for (const char* name : {"startup.frames", "startup-passes.frames", "churn.frames"})
    expect_every_frame_shown(dir / name);
}

}  // namespace
