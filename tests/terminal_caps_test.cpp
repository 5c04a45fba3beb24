// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/frames.hpp"
#include "tests/temp_dir.hpp"
#include "tests/vterm_screen.hpp"
#include <vantwin/platform/terminal/encoder.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

using vantwin::platform::Multiplexer;
using vantwin::platform::TerminalCaps;

namespace {

// What each terminal is known to take, as its terminfo entry (or the rules
// of the multiplexer it is in) says.
struct Expected {
  const char* name;
  const char* term;
  const char* colorterm;
  Multiplexer multiplexer;
  bool addressable, repeats, erases_cells, keeps_background;
  testing_support::Colours colours;
};

using testing_support::Colours;
// clang-format off
const Expected terminals[] = {
    {"xterm-256color", "xterm-256color", nullptr, Multiplexer::none, true, true, true, true, Colours::indexed16},
    {"xterm", "xterm", nullptr, Multiplexer::none, true, true, true, true, Colours::indexed8_bold},
    {"tmux-256color outside tmux", "tmux-256color", nullptr, Multiplexer::none, true, false, false, false, Colours::indexed16},
    {"screen-256color outside screen", "screen-256color", nullptr, Multiplexer::none, true, false, false, false, Colours::indexed16},
    {"linux", "linux", nullptr, Multiplexer::none, true, false, true, true, Colours::indexed8_bold},
    {"vt100", "vt100", nullptr, Multiplexer::none, true, false, false, false, Colours::none},
    {"vte-256color", "vte-256color", nullptr, Multiplexer::none, true, true, true, true, Colours::indexed16},
    {"st-256color", "st-256color", nullptr, Multiplexer::none, true, false, true, true, Colours::indexed16},
    {"rxvt-unicode-256color", "rxvt-unicode-256color", nullptr, Multiplexer::none, true, false, true, true, Colours::indexed16},
    {"dumb", "dumb", nullptr, Multiplexer::none, false, false, false, false, Colours::none},
    {"no entry", "no-such-terminal-anywhere", nullptr, Multiplexer::none, true, false, false, false, Colours::indexed16},
    {"TERM empty", "", nullptr, Multiplexer::none, true, false, false, false, Colours::indexed16},
    {"TERM unset", nullptr, nullptr, Multiplexer::none, true, false, false, false, Colours::indexed16},
    {"inside tmux, TERM=xterm-256color", "xterm-256color", nullptr, Multiplexer::tmux, true, true, true, true, Colours::indexed16},
    {"inside tmux, TERM empty", "", nullptr, Multiplexer::tmux, true, true, true, true, Colours::indexed16},
    {"inside GNU screen, truecolor asked", "xterm-256color", "truecolor", Multiplexer::screen, true, false, false, false, Colours::indexed16},
    {"truecolor", "xterm-256color", "truecolor", Multiplexer::none, true, true, true, true, Colours::rgb},
};
// clang-format on

TEST(TerminalCaps, WhatEachTerminalTakes) {
  for (const Expected& e : terminals) {
    const TerminalCaps caps = vantwin::platform::caps_for(e.term, e.colorterm, e.multiplexer);
    EXPECT_EQ(caps.addressable(), e.addressable) << e.name;
    EXPECT_EQ(caps.can_repeat(), e.repeats) << e.name;
    EXPECT_EQ(!caps.ech.empty(), e.erases_cells) << e.name;
    EXPECT_EQ(caps.bce, e.keeps_background) << e.name;
    if (e.addressable) {
      EXPECT_EQ(testing_support::rendering_of(caps).colours, e.colours) << e.name;
    }
  }
}

// The pieces of a byte string a terminal acts on: control sequences and
// control characters (glyphs are left out).
std::vector<std::string> controls(const std::string& bytes) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < bytes.size() && (static_cast<unsigned char>(bytes[j]) < 0x40 || bytes[j] > 0x7e)) ++j;
      out.push_back(bytes.substr(i, j - i + 1));
      i = j + 1;
    } else if (b == 0x1b && i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
      out.push_back(bytes.substr(i, 3));
      i += 3;
    } else if (b == 0x1b) {
      out.push_back(bytes.substr(i, 2));
      i += 2;
    } else if (b < 0x20 || b == 0x7f) {
      out.push_back(bytes.substr(i, 1));
      ++i;
    } else {
      ++i;
    }
  }
  return out;
}

bool is_sgr(const std::string& control) {
  return control.size() >= 3 && control[1] == '[' && control.back() == 'm' && control[2] != '?';
}

std::string sgr_params(const std::string& control) {
  const std::string p = control.substr(2, control.size() - 3);
  return p.empty() ? "0" : p;
}

// What a terminal may be sent: every control of the strings given, and SGR
// parameters that are a run of the given strings' parameters.
class Allowed {
 public:
  void add(const std::string& capability) {
    for (const std::string& c : controls(capability)) {
      if (is_sgr(c)) {
        sgr_.insert(sgr_params(c));
      } else {
        controls_.insert(c);
      }
    }
  }
  void add_pattern(const std::string& pattern) { patterns_.emplace_back(pattern); }
  void add_sgr(const std::string& params) { sgr_.insert(params); }

  bool takes(const std::string& control) const {
    if (is_sgr(control)) return sgr_run(sgr_params(control));
    if (controls_.count(control) != 0) return true;
    for (const std::regex& p : patterns_)
      if (std::regex_match(control, p)) return true;
    return false;
  }

 private:
  // Whether `params` is allowed parameter strings joined by ';'.
  bool sgr_run(const std::string& params) const {
    if (params.empty()) return true;
    for (const std::string& one : sgr_) {
      if (params == one) return true;
      if (params.size() > one.size() && params.compare(0, one.size(), one) == 0 && params[one.size()] == ';' &&
          sgr_run(params.substr(one.size() + 1)))
        return true;
    }
    return false;
  }
  std::set<std::string> controls_, sgr_;
  std::vector<std::regex> patterns_;
};

// Everything a terminfo entry offers for the page, expanded from the
// database's own strings.
Allowed from_entry(const std::string& name) {
  Allowed allowed;
  const auto source = vantwin::platform::terminfo_source(name);
  EXPECT_TRUE(source.has_value()) << name;
  if (!source) return allowed;
  using vantwin::platform::terminfo::expand;
  const auto& s = *source;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) allowed.add(expand(s.cup, r, c));
  for (int n = 0; n <= 80; ++n)
    for (const std::string* cap : {&s.hpa, &s.vpa, &s.cuf, &s.cub, &s.cuu, &s.cud, &s.ech})
      allowed.add(expand(*cap, n));
  for (int n = 2; n <= 80; ++n) allowed.add(expand(s.rep, 'x', n));
  for (const std::string* cap : {&s.home, &s.cr, &s.cuf1, &s.cub1, &s.cuu1, &s.cud1, &s.ri, &s.el, &s.ed, &s.clear,
                                 &s.sgr0, &s.bold, &s.blink, &s.civis, &s.cnorm})
    allowed.add(expand(*cap));
  for (int colour = 0; colour < 16; ++colour) {
    allowed.add(expand(s.setaf, colour));
    allowed.add(expand(s.setab, colour));
  }
  return allowed;
}

// The core for a terminal without an entry, as every emulator measured took it.
Allowed core() {
  Allowed allowed;
  for (const char* pattern : {R"(\x1b\[\d+;\d+H)", R"(\x1b\[H)", R"(\x1b\[\d+G)", R"(\x1b\[\d*C)", R"(\x1b\[\d+D)",
                              R"(\x1b\[\?25[hl])", R"(\x1b\[2J)", "\r", "\n", "\b"})
    allowed.add_pattern(pattern);
  allowed.add_sgr("0");
  for (int n : {30, 40, 90})
    for (int i = 0; i < 8; ++i) allowed.add_sgr(std::to_string(n + i));
  return allowed;
}

struct TerminalRun {
  const char* name;
  const char* term;
  const char* colorterm;
  Multiplexer multiplexer;
};

// clang-format off
const TerminalRun runs[] = {
    {"xterm-256color", "xterm-256color", nullptr, Multiplexer::none},
    {"xterm", "xterm", nullptr, Multiplexer::none},
    {"tmux-256color", "tmux-256color", nullptr, Multiplexer::none},
    {"screen-256color", "screen-256color", nullptr, Multiplexer::none},
    {"linux", "linux", nullptr, Multiplexer::none},
    {"vt100", "vt100", nullptr, Multiplexer::none},
    {"vte-256color", "vte-256color", nullptr, Multiplexer::none},
    {"st-256color", "st-256color", nullptr, Multiplexer::none},
    {"rxvt-unicode-256color", "rxvt-unicode-256color", nullptr, Multiplexer::none},
    {"no entry", "no-such-terminal-anywhere", nullptr, Multiplexer::none},
    {"inside tmux", "xterm-256color", nullptr, Multiplexer::tmux},
    {"truecolor", "xterm-256color", "truecolor", Multiplexer::none},
};
// clang-format on

Allowed allowed_for(const TerminalRun& run) {
  Allowed allowed = run.multiplexer == Multiplexer::tmux  ? from_entry("tmux-256color")
                    : std::string(run.name) == "no entry" ? core()
                                                          : from_entry(run.term);
  if (run.multiplexer == Multiplexer::tmux) {  // measured on tmux: ECH and REP work
    allowed.add_pattern(R"(\x1b\[\d+X)");
    allowed.add_pattern(R"(\x1b\[\d+b)");
  }
  // Synchronized updates, which terminals that lack them ignore.
  allowed.add_pattern(R"(\x1b\[\?2026[hl])");
  return allowed;
}

std::vector<std::filesystem::path> frame_files(const std::filesystem::path& own) {
  std::vector<std::filesystem::path> files;
  for (const char* name : {"startup.frames", "startup-beam.frames", "churn.frames"}) files.push_back(own / name);
  const std::filesystem::path shared = SHARED_FRAMES;
  for (const char* name : {"startup.frames", "startup-passes.frames", "churn.frames"})
    if (std::filesystem::exists(shared / name)) files.push_back(shared / name);
  return files;
}

class EveryTerminal : public ::testing::TestWithParam<TerminalRun> {};

// For every terminal: each control the encoder sends is one its entry (or
// the core) has, and a terminal emulator shows every frame of every frame
// file exactly as that terminal can.
TEST_P(EveryTerminal, SendsOnlyWhatItsEntryHasAndShowsEveryFrame) {
  testing_support::TempDir dir;
  ASSERT_EQ(std::system((std::string(RECORD_FRAMES) + " .").c_str()), 0);
  const auto files = frame_files(dir.path());
  {
    const TerminalRun& run = GetParam();
    const TerminalCaps caps = vantwin::platform::caps_for(run.term, run.colorterm, run.multiplexer);
    Allowed allowed = allowed_for(run);
    // 24-bit colours where COLORTERM asks for them: the adapter's own RGB.
    if (caps.truecolour)
      for (int c = 0; c < 16; ++c)
        for (const char* layer : {"38;2;", "48;2;"}) {
          const auto& rgb = testing_support::adapter_rgb(c);
          allowed.add_sgr(layer + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]));
        }
    const auto rendering = testing_support::rendering_of(caps);
    for (const auto& file : files) {
      const auto frames = bench::read_frames(file.string());
      testing_support::EmulatedTerminal term(25, 80);
      vantwin::platform::Encoder encoder(caps, {});
      for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string bytes;
        encoder.update(frames[i], bytes);
        for (const std::string& control : controls(bytes))
          ASSERT_TRUE(allowed.takes(control))
              << run.name << ": " << file << " frame " << i << " sends " << testing::PrintToString(control);
        term.feed(bytes);
        ASSERT_EQ(term.difference(frames[i], rendering), "") << run.name << ": " << file << " frame " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalCaps, EveryTerminal, ::testing::ValuesIn(runs),
                         [](const ::testing::TestParamInfo<TerminalRun>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
                           return name;
                         });

}  // namespace
