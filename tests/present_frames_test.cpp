#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/frames.hpp"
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
// of every shared frame file exactly: glyphs, colours, blink and the cursor.
TEST(PresentFrames, EveryFrameShowsExactly) {
  const char* tool = std::getenv("PRESENT_FRAMES");
  const char* dir = std::getenv("FRAMES_DIR");
  ASSERT_NE(tool, nullptr);
  if (dir == nullptr || !std::filesystem::exists(std::string(dir) + "/startup.frames"))
    GTEST_SKIP() << "no frame files";
  const std::string mark = "\x1b_f\x1b\\";
  for (const char* name : {"startup.frames", "startup-passes.frames", "churn.frames"}) {
    const std::string file = std::string(dir) + "/" + name;
    const auto frames = bench::read_frames(file);
    const std::string out = run(std::string(tool) + " " + file + " --marks 2>/dev/null");
    ASSERT_EQ(out.substr(0, mark.size()), mark) << name;
    testing_support::EmulatedTerminal term(25, 80);
    std::size_t at = mark.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const std::size_t next = out.find(mark, at);
      ASSERT_NE(next, std::string::npos) << name << " frame " << i;
      term.feed(std::string_view(out).substr(at, next - at));
      ASSERT_EQ(term.difference(frames[i], false), "") << name << " frame " << i;
      at = next + mark.size();
    }
    EXPECT_EQ(at, out.size()) << name;
  }
}

}  // namespace
