// SPDX-License-Identifier: MIT
// Start-up with little memory: at every address-space limit at which the
// program can be loaded at all, a run ends either normally (handed over) or
// with the Error 7 report, never in an abort or a crash. Run on the
// installed program: the sanitizers' own mappings make such limits useless.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/temp_dir.hpp"

namespace {

struct Outcome {
  bool exited = false;
  int status = 0;  // the exit status, or the signal
  std::string output;
};

// The program on a pty of 80x25 with Enter typed ahead, its address space
// limited to `limit` bytes.
Outcome run_limited(rlim_t limit, const std::vector<std::string>& args) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &ws);
  if (child == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    for (const char* outer : {"TMUX", "STY", "COLORTERM"}) ::unsetenv(outer);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const rlimit as{limit, limit};
    ::setrlimit(RLIMIT_AS, &as);
    ::execv(argv[0], argv.data());
    std::_Exit(126);  // not even loaded
  }
  (void)!::write(master, "\r", 1);
  Outcome outcome;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      outcome.output.append(buffer, static_cast<std::size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.status = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return outcome;
}

TEST(MemoryLimit, EveryLimitEndsInANormalRunOrTheReport) {
  const std::string program = VANTSTART_INSTALLED;
  ASSERT_TRUE(std::filesystem::exists(program)) << program;
  testing_support::TempDir dir;
  // The main module answers with the version, so a hand-over shows.
  testing_support::write_file("VANTMAIN.TBC", "#!" + program + " --version\n");
  std::filesystem::permissions("VANTMAIN.TBC", std::filesystem::perms::owner_all);

  constexpr rlim_t kib = 1024, step = 16 * kib;
  // Where the program can first be loaded: it answers --version.
  rlim_t limit = 1024 * kib;
  while (limit < 256 * 1024 * kib) {
    const Outcome v = run_limited(limit, {program, "--version"});
    if (v.exited && v.status == 0 && v.output.find("vantstart ") != std::string::npos) break;
    limit += 256 * kib;
  }
  limit = limit > 256 * kib ? limit - 256 * kib : step;
  int normal_in_a_row = 0, reports = 0, normal = 0, not_loaded = 0;
  for (; normal_in_a_row < 6 && limit < 256 * 1024 * kib; limit += step) {
    const Outcome v = run_limited(limit, {program, "--version"});
    if (!(v.exited && v.status == 0)) {
      ++not_loaded;
      normal_in_a_row = 0;
      continue;
    }
    testing_support::write_file("LSTMPTS.TXT", "02-15-1993\r\n");
    const Outcome run = run_limited(limit, {program});
    const bool handed_over = run.exited && run.status == 0 && run.output.find("vantstart ") != std::string::npos;
    const bool reported = run.exited && run.status == 7 && run.output.find("Error 7 at pgm-ctr:") != std::string::npos;
    ASSERT_TRUE(handed_over || reported) << "at " << limit / kib << " KiB: " << (run.exited ? "exit " : "signal ")
                                         << run.status << ", output ends "
                                         << testing::PrintToString(run.output.substr(
                                                run.output.size() > 300 ? run.output.size() - 300 : 0));
    handed_over ? ++normal : ++reports;
    normal_in_a_row = handed_over ? normal_in_a_row + 1 : 0;
  }
  RecordProperty("reports", reports);
  RecordProperty("normal_runs", normal);
  RecordProperty("not_loaded", not_loaded);
  RecordProperty("normal_from_kib", static_cast<int>((limit - 6 * step) / kib));
  EXPECT_GT(reports, 0) << "the sweep never met the band where memory runs out";
}

}  // namespace
