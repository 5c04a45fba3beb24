// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/frames.hpp"
#include "tests/literal_entries.hpp"
#include "tests/temp_dir.hpp"
#include "tests/vterm_screen.hpp"
#include <vantwin/platform/terminal/capability_check.hpp>
#include <vantwin/platform/terminal/encoder.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

namespace platform = vantwin::platform;
using platform::CapabilitySource;
using platform::ColourMode;
using platform::Multiplexer;
using platform::Surroundings;
using platform::TerminalCaps;

using namespace testing_support::literal;

namespace {

// ---- What the rules make of each entry -------------------------------------

struct Where {
  Multiplexer multiplexer = Multiplexer::none;
  bool truecolour_asked = false;
  bool xterm_version = false;
  int term_colours = 0;                  // the outer entry TERM names inside GNU screen
  platform::OuterTerminal outside = {};  // tmux's client
};

// One row of the rules' table: what goes in (entry, its name, the surroundings), then what
// describe must make of it. name is there to label a failure.
struct Expected {
  const char* name;
  CapabilitySource entry;
  const char* entry_name;
  Where where;
  bool addressable, repeats, erases_cells, keeps_background;
  ColourMode colours;
  // An empty string means that no synchronized update is to be sent.
  const char* sync_begin;
};

// Turns a row into the arguments of describe. The row's expected values are not read here, so a
// caller may fill them with whatever it likes.
TerminalCaps described(const Expected& e, const char* codeset = "UTF-8") {
  // entry_name serves twice, as TERM and as the name of the entry, so these rows do not cover a
  // TERM that differs from the entry used.
  Surroundings where;
  where.term = e.entry_name;
  where.multiplexer = e.where.multiplexer;
  where.truecolour_asked = e.where.truecolour_asked;
  where.xterm_version = e.where.xterm_version;
  where.outside = e.where.outside;
  where.codeset = codeset;
  // The colours of the terminal outside GNU screen go as an argument of their own, as they come
  // from a second entry and not from the surroundings.
  return platform::describe(e.entry, e.entry_name, where, "", e.where.term_colours);
}

// Rows that differ in one input stand together, so that a failure points at the rule: the same
// eight-colour entry gives sixteen as xterm, 256 with XTERM_VERSION set, and eight with bold as
// linux.
TEST(TerminalCaps, WhatTheRulesMakeOfEachEntry) {
  // The values follow the order of Where's fields, and those left out keep their defaults.
  // tmux_256 and tmux_rgb differ both in the colour request and in the client's last flag.
  const Where tmux{Multiplexer::tmux}, tmux_256{Multiplexer::tmux, false, false, 0, {true, true, false}},
      tmux_rgb{Multiplexer::tmux, true, false, 0, {true, true, true}}, screen_8{Multiplexer::screen, true, false, 8},
      screen_256{Multiplexer::screen, true, false, 256}, xterm_itself{Multiplexer::none, false, true},
      asked{Multiplexer::none, true};
  // clang-format off
  const Expected cases[] = {
      {"xterm-256color", xterm_like(), "xterm-256color", {}, true, true, true, true, ColourMode::indexed_256, ""},
      {"xterm: the family takes 90-97", eight_colour_like(), "xterm", {}, true, false, true, true, ColourMode::sixteen, ""},
      {"xterm itself: 256 colours", eight_colour_like(), "xterm", xterm_itself, true, false, true, true, ColourMode::indexed_256, ""},
      {"XTERM_VERSION for another entry", eight_colour_like(), "linux", xterm_itself, true, false, true, true, ColourMode::eight_bold, ""},
      {"the xterm family inside tmux", eight_colour_like(), "xterm", tmux, true, true, true, true, ColourMode::sixteen, ""},
      {"tmux behind 8 colours: 16", xterm_like(), "tmux-256color", tmux, true, true, true, true, ColourMode::sixteen, ""},
      {"tmux behind 256 colours", xterm_like(), "tmux-256color", tmux_256, true, true, true, true, ColourMode::indexed_256, ""},
      {"tmux: 24-bit only behind RGB", xterm_like({{"RGB", ""}}), "tmux-256color", tmux_256, true, true, true, true, ColourMode::indexed_256, ""},
      {"tmux behind RGB", xterm_like(), "tmux-256color", tmux_rgb, true, true, true, true, ColourMode::truecolour, ""},
      {"mlterm: 256 colours", eight_colour_like(), "mlterm", {}, true, false, true, true, ColourMode::indexed_256, ""},
      {"a console: 8 colours with bold", eight_colour_like(), "linux", {}, true, false, true, true, ColourMode::eight_bold, ""},
      {"the Linux console: never 24-bit", eight_colour_like(), "linux", asked, true, false, true, true, ColourMode::eight_bold, ""},
      {"the Linux console: at most 16", xterm_like(), "linux-16color", asked, true, true, true, true, ColourMode::sixteen, ""},
      {"no colours", monochrome_like(), "vt100", {}, true, false, false, false, ColourMode::none, ""},
      {"24-bit asked", xterm_like(), "xterm-256color", asked, true, true, true, true, ColourMode::truecolour, ""},
      {"24-bit by RGB", xterm_like({{"RGB", ""}}), "xterm-direct", {}, true, true, true, true, ColourMode::truecolour, ""},
      {"24-bit by Tc", xterm_like({{"Tc", ""}}), "some-tc", {}, true, true, true, true, ColourMode::truecolour, ""},
      {"tmux adds ECH, REP, erasing in the background", screen_like(), "tmux-256color", tmux_256, true, true, true, true, ColourMode::indexed_256, ""},
      {"tmux holds no synchronized update", xterm_like({{"Sync", "\x1b[?2026%?%p1%{1}%-%tl%eh%;"}}), "tmux-256color", tmux_256, true, true, true, true, ColourMode::indexed_256, ""},
      {"GNU screen behind 8 colours: 16, no 24-bit", screen_like(), "screen-256color", screen_8, true, false, false, false, ColourMode::sixteen, ""},
      {"GNU screen behind 256 colours", screen_like(), "screen-256color", screen_256, true, false, false, false, ColourMode::indexed_256, ""},
      {"foot's Sync", xterm_like({{"Sync", "\x1b[?2026%?%p1%{1}%-%tl%eh"}}), "foot", {}, true, true, true, true, ColourMode::indexed_256, "\x1b[?2026h"},
      {"kitty's Sync", xterm_like({{"Sync", "\x1bP=%p1%ds\x1b\\"}}), "xterm-kitty", {}, true, true, true, true, ColourMode::indexed_256, "\x1bP=1s\x1b\\"},
      {"the core", platform::core_source(), "", {}, true, false, false, false, ColourMode::sixteen, ""},
      {"hardcopy", xterm_like({{"hc", ""}}), "tty33", {}, false, false, false, false, ColourMode::none, ""},
      {"no cursor addressing", xterm_like({{"cup", ""}}), "dumb", {}, false, true, true, true, ColourMode::indexed_256, ""},
  };
  // clang-format on
  for (const Expected& e : cases) {
    // Described with the default UTF-8 codeset; the line-drawing fallback of other codesets is
    // tested further down.
    const TerminalCaps caps = described(e);
    EXPECT_EQ(caps.addressable(), e.addressable) << e.name;
    EXPECT_EQ(caps.can_repeat(), e.repeats) << e.name;
    // ech is the string that erases a run of cells, so whether it is empty tells whether the
    // terminal can do so.
    EXPECT_EQ(!caps.ech.empty(), e.erases_cells) << e.name;
    EXPECT_EQ(caps.bce, e.keeps_background) << e.name;
    EXPECT_EQ(caps.colour_mode, e.colours) << e.name;
    EXPECT_EQ(caps.sync_begin, e.sync_begin) << e.name;
    // Begin and end come as a pair: an update begun and not ended would leave the terminal holding
    // back what it was sent.
    EXPECT_EQ(caps.sync_begin.empty(), caps.sync_end.empty()) << e.name;
  }
}

// xterm's Alt as Esc and the key (mode 1036) for the session, only where
// the terminal is xterm, by its environment outside the multiplexers or by
// its answered version.
TEST(TerminalCaps, XtermsAltSendsEscForTheSession) {
  // Each row sets what the environment says and what the terminal answered, and whether the switch
  // should follow from the two.
  struct Case {
    const char* name;
    const char* entry;
    Multiplexer multiplexer;
    bool xterm_version;
    const char* version;  // answered
    bool switched;
  } cases[] = {
      {"xterm by XTERM_VERSION", "xterm-256color", Multiplexer::none, true, "", true},
      {"xterm over ssh, by its answer", "xterm", Multiplexer::none, false, "XTerm(379)", true},
      {"an xterm-like emulator", "xterm-256color", Multiplexer::none, false, "", false},
      {"inside tmux in an xterm", "tmux-256color", Multiplexer::tmux, true, "", false},
      {"XTERM_VERSION left for another terminal", "rxvt-unicode-256color", Multiplexer::none, true, "", false},
  };
  for (const Case& c : cases) {
    // An empty version stands for a terminal that gave no answer, so answered is derived from it
    // and the two cannot disagree.
    Surroundings where;
    where.term = c.entry;
    where.multiplexer = c.multiplexer;
    where.xterm_version = c.xterm_version;
    where.reported.answered = *c.version != '\0';
    where.reported.version = c.version;
    // Every row gets the same entry text, so the outcome can come only from the name, the
    // multiplexer, XTERM_VERSION and the answer.
    const TerminalCaps caps = platform::describe(xterm_like(), c.entry, where);
    // The user's setting of the mode is saved (s) before it is set (h). In the other order the
    // saved value would be the program's own.
    EXPECT_EQ(caps.alt_escape_on, c.switched ? "\x1b[?1036s\x1b[?1036h" : "") << c.name;
    // Setting the mode again leaves out the save, which would overwrite the user's saved setting
    // with the one already switched on.
    EXPECT_EQ(caps.alt_escape_again, c.switched ? "\x1b[?1036h" : "") << c.name;
    // The end restores the saved value (r) rather than clearing the mode, so a user who had it on
    // keeps it on.
    EXPECT_EQ(caps.alt_escape_off, c.switched ? "\x1b[?1036r" : "") << c.name;
  }
}

// Inside GNU screen only a TERM of screen.<outer> tells the terminal
// outside, and its entry decides 256 colours; one set by screen's `term`
// (screen-256color) tells nothing. Reads this machine's entries.
TEST(TerminalCaps, GnuScreensOuterTerm) {
  // What follows "screen." is the outer name. "screen-256color" has a hyphen there instead of the
  // dot, so it yields an empty string.
  EXPECT_EQ(platform::outer_of_screen_term("screen.xterm-256color"), "xterm-256color");
  EXPECT_EQ(platform::outer_of_screen_term("screen-256color"), "");
  // The two checks above need no database and have run by now; a missing entry skips just the
  // lookups below.
  for (const char* name : {"screen-256color", "xterm-256color", "screen.xterm-256color", "screen.xterm-new"})
    if (!platform::terminfo_source(name)) GTEST_SKIP() << "this machine has no terminfo entry " << name;
  // Here the outer name leads to xterm-256color, whose 256 colours are taken over.
  EXPECT_EQ(platform::caps_for("screen.xterm-256color", nullptr, Multiplexer::screen).colour_mode,
            ColourMode::indexed_256);
  EXPECT_EQ(platform::caps_for("screen.xterm-new", nullptr, Multiplexer::screen).colour_mode, ColourMode::sixteen);
  // The entry's own name promises 256 colours, but nothing is known of the terminal outside, so
  // the result stays at 16.
  EXPECT_EQ(platform::caps_for("screen-256color", nullptr, Multiplexer::screen).colour_mode, ColourMode::sixteen);
}

// The colours each way sends: brown (6) as 130 with 256 colours, the
// others the ANSI ones; bright ones as 90-97 wherever there are 16.
TEST(TerminalCaps, ColourStrings) {
  // For these three, only the entry, its name and the surroundings matter, as described reads
  // nothing else; the flags and the colour mode just fill the fields.
  const Expected xterm{"", eight_colour_like(), "xterm", {}, true, false, true, true, ColourMode::sixteen, ""};
  const Expected xterm_256{"", xterm_like(), "xterm-256color", {}, true, true, true, true, ColourMode::indexed_256, ""};
  const Expected console{"", eight_colour_like(), "linux", {}, true, false, true, true, ColourMode::eight_bold, ""};
  const TerminalCaps sixteen = described(xterm), indexed = described(xterm_256), eight = described(console);
  // Colours are numbered the PC's way, with blue as 1 and red as 4, where ANSI has red as 1 and
  // blue as 4. Brown, 6, is therefore ANSI 3 and becomes 43 as a background.
  EXPECT_EQ(sixteen.background[6].raw, "\x1b[43m");
  // 15 is 7 with the bright bit, and white is 7 in both orders, so it becomes 90 + 7.
  EXPECT_EQ(sixteen.foreground[15].raw, "\x1b[97m");
  EXPECT_EQ(indexed.background[6].raw, "\x1b[48;5;130m");
  EXPECT_EQ(indexed.foreground[6].raw, "\x1b[38;5;130m");
  // Bright yellow, 14, is 8 + 6, and 6 maps to ANSI 3: 93. The indexed form is used for plain
  // brown, not for its bright partner.
  EXPECT_EQ(indexed.foreground[14].raw, "\x1b[93m");
  EXPECT_EQ(indexed.background[1].raw, "\x1b[44m");
  // With eight colours the string for 15 is that of plain white, 37; the brightness has to come
  // from bold, which is not part of this string.
  EXPECT_EQ(eight.foreground[15].raw, "\x1b[37m");
  EXPECT_EQ(eight.foreground[6].raw, "\x1b[33m");
}

// The reset every exit but the hand-over ends with: the terminal's own
// attributes, and its normal character set where lines used another.
TEST(TerminalCaps, AttributesReset) {
  // The entry is named "x" so that no rule tied to a terminal's name takes part; just the entry's
  // strings and the codeset vary.
  const auto reset = [](const CapabilitySource& entry, const char* codeset) {
    Surroundings where;
    where.codeset = codeset;
    return platform::attributes_reset(platform::describe(entry, "x", where));
  };
  // In UTF-8, lines go out as ordinary characters, so there is no other character set to leave.
  EXPECT_EQ(reset(xterm_like(), "UTF-8"), "\x1b[m");
  // With an ASCII codeset the lines come from the line-drawing set, and \x1b(B selects the normal
  // one again.
  EXPECT_EQ(reset(xterm_like(), "ANSI_X3.4-1968"), "\x1b[m\x1b(B");
  EXPECT_EQ(reset(eight_colour_like(), "ANSI_X3.4-1968"), "\x1b[m\x0f");  // its sgr0 holds rmacs
}

// The capability list drives reading a source by name.
TEST(TerminalCaps, SourcesByName) {
  // Each name is read back through its own member pointer, so a list row that pairs a name with a
  // member it does not fill is caught.
  for (const platform::StringCapability& c : platform::string_capabilities) {
    const CapabilitySource s = platform::source_from({{c.name, "x"}});
    EXPECT_EQ(s.*c.member, "x") << c.name;
  }
  // Three kinds of value in one source: a number is parsed from its text, a flag is true by being
  // present even with an empty value, and an unknown name is passed over.
  const CapabilitySource s = platform::source_from({{"colors", "88"}, {"bce", ""}, {"no-such", "1"}});
  EXPECT_EQ(s.colors, 88);
  EXPECT_TRUE(s.bce);
  // Pins two of the core's strings. The setaf sends 30-37 below 8 and 90-97 from there on: 1 gives
  // 31, and 9 gives 9 - 8 = 1, hence 91.
  for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"cup", "\x1b[%i%p1%d;%p2%dH"}, {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m"}})
    EXPECT_EQ(platform::core_source().*
                  std::find_if(std::begin(platform::string_capabilities), std::end(platform::string_capabilities),
                               [name = name](const auto& c) { return std::string_view(c.name) == name; })
                      ->member,
              value);
}

// ---- Strings checked before expansion --------------------------------------

TEST(CapabilityCheck, OnlyWhatExpandsSafely) {
  // 21 values pushed and none taken off, for the row on stack overflow.
  std::string deep;
  for (int i = 0; i < 21; ++i) deep += "%p1";
  // parameters is how many numbers the string will be given, or not_sent for a table that is kept
  // as text. The rows turned down are those whose expansion could read a missing value, take a
  // number for a pointer, divide by zero or grow without bound.
  struct Case {
    const char* name;
    std::string text;
    int parameters;
    bool usable;
  } cases[] = {
      {"plain", "\x1b[H", 0, true},
      {"cup", "\x1b[%i%p1%d;%p2%dH", 2, true},
      {"xterm-256color's setaf", setaf_256, 1, true},
      {"a direct-colour setaf",
       "\x1b[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m", 1, true},
      {"a condition left open at the end (foot's Sync)", "\x1b[?2026%?%p1%{1}%-%tl%eh", 1, true},
      {"Sync", "\x1b[?2026%?%p1%{1}%-%tl%eh%;", 1, true},
      {"rep", "%p1%c\x1b[%p2%{1}%-%db", 2, true},
      {"padding and a literal %", "\x1b[K$<5>%%", 0, true},
      {"printf fields", "%p1%:-3d%p1%03x%p1%.2d", 1, true},
      {"char constant and variables", "%'a'%Pa%ga%d", 0, true},
      {"%s on a number", "%p1%s", 1, false},
      {"%l on a number", "%p1%l%d", 1, false},
      {"%p9 past the two given", "%p9%d", 2, false},
      {"%p2 past the one given", "%p2%d", 1, false},
      {"stack underflow", "%d", 1, false},
      {"underflow by an operator", "%p1%+%d", 1, false},
      {"stack overflow", deep, 1, false},
      {"division by a parameter", "%p1%p1%/%d", 1, false},
      {"division by zero", "%p1%{0}%/%d", 1, false},
      {"modulo by a constant", "%p1%{8}%m%d", 1, true},
      {"unknown directive", "%p1%z", 1, false},
      {"% at the end", "abc%", 1, false},
      {"a % at the end without parameters", "abc%", 0, false},
      {"a parameter where none is given", "%p1%s", 0, false},
      {"a string parameter where none is given", "%s", 0, false},
      {"a number from an empty stack", "%d", 0, false},
      {"two, then an attribute", "%d%d\x1b[m", 0, false},
      {"variables set, nothing printed (ctrm's sgr0)", "\x1b&d@%{0}%PA%{0}%PB%{0}%PH", 0, true},
      {"a table is never expanded (a d220's acsc)", "j$k\"l!m#n)q+t'u&v(w%x*", platform::not_sent, true},
      {"a stray %;", "%p1%d%;", 1, false},
      {"%t without %?", "%p1%t1%;", 1, false},
      {"branches that leave the stack unlike", "%?%p1%t%p1%e%;%d", 1, false},
      {"unclosed constant", "%{12", 1, false},
      {"a huge field", "%p1%999999d", 1, false},
      {"a huge string", std::string(5000, 'x'), 0, false},
  };
  // The check works on the text alone, before any value is known, so both branches of a condition
  // must leave equally many values on the stack. In "%?%p1%t%p1%e%;%d" the first leaves one and
  // the second none, and the closing %d would run dry in the second.
  for (const Case& c : cases) EXPECT_EQ(platform::terminfo::usable(c.text, c.parameters), c.usable) << c.name;
}

// Expansion and description follow the same check: a string it turns down expands to nothing, and
// describe then treats the capability as one the entry does not have.
TEST(CapabilityCheck, AStringThatFailsCountsAsMissing) {
  // %s would take the number 7 for the address of a string, so the text must be refused before the
  // terminfo library sees it.
  EXPECT_EQ(platform::terminfo::expand("%p1%s", 7), "");
  // Two faults at once: cup prints a number as a string, and setab asks for a third parameter
  // where a colour is the one given.
  const TerminalCaps caps = platform::describe(xterm_like({{"cup", "\x1b[%p1%s;%p2%dH"}, {"setab", "%p3%d"}}), "x", {});
  EXPECT_FALSE(caps.addressable());
  EXPECT_EQ(caps.background[1].raw, "");
}

// Strings without parameters are checked and expanded too when they hold a
// %: a broken one counts as missing instead of reaching the screen, a sound
// one goes as the terminfo library expands it, and the line-drawing table,
// which is never sent, keeps its % as a character.
TEST(CapabilityCheck, StringsWithoutParametersAreCheckedToo) {
  // Each string here is broken in its own way: a parameter where none is given, an empty stack as
  // string and as number, two numbers before a sound sequence, and a lone % at the end.
  const TerminalCaps broken = platform::describe(
      xterm_like({{"el", "%p1%s"}, {"civis", "%s"}, {"cnorm", "%d"}, {"sgr0", "%d%d\x1b[m"}, {"ed", "\x1b[J%"}}), "x",
      {});
  EXPECT_EQ(broken.el, "");
  EXPECT_EQ(broken.civis, "");
  EXPECT_EQ(broken.cnorm, "");
  EXPECT_EQ(broken.sgr0.raw, "");
  EXPECT_EQ(broken.ed, "");
  // cup was left alone in this entry, so the terminal stays usable: a broken string costs its own
  // capability and no more.
  EXPECT_TRUE(broken.addressable());
  platform::Surroundings ascii;
  ascii.codeset = "ANSI_X3.4-1968";  // lines only through the line-drawing set
  const TerminalCaps sound =
      platform::describe(xterm_like({{"el", "\x1b[K%%"}, {"sgr0", "\x1b[m%{0}%PA"}, {"acsc", "qqxx(w%"}}), "x", ascii);
  // %% expands to a single %, which shows that the string went through expansion instead of being
  // copied.
  EXPECT_EQ(sound.el, "\x1b[K%");
  // %{0}%PA stores a zero in a variable and prints nothing, so the sequence before it is all that
  // remains.
  EXPECT_EQ(sound.sgr0.raw, "\x1b[m");
  EXPECT_TRUE(sound.glyphs.uses_alternate()) << "the table with a % in it was dropped";
}

// ---- Crafted entries through the terminfo library --------------------------

// A terminfo database of crafted entries, compiled by tic into a directory
// of its own and read through TERMINFO while it lives.
class CraftedEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tic to compile entries with";
    const char* saved = std::getenv("TERMINFO");
    // The value is copied because the pointer from getenv may go stale once setenv is called. An
    // empty optional stands for a variable that was not set, which differs from one set to an
    // empty string.
    saved_ = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TERMINFO", saved_->c_str(), 1);
    } else {
      ::unsetenv("TERMINFO");
    }
  }
  // Compiles `source` (terminfo source text), then points TERMINFO there.
  void compile(const std::string& source) {
    const auto file = dir_.path() / "crafted.src";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before tic opens it.
    std::ofstream(file) << source;
    // -x has tic keep capabilities outside the standard set. Both paths lie in the fixture's own
    // directory, so the user's database is not written to.
    const std::string command = "tic -x -o " + (dir_.path() / "db").string() + " " + file.string() + " >/dev/null 2>&1";
    // A failed assertion returns from compile and not from the test that called it; the test goes
    // on with TERMINFO as it was.
    ASSERT_EQ(std::system(command.c_str()), 0) << source;
    ::setenv("TERMINFO", (dir_.path() / "db").c_str(), 1);
  }
  // Made before SetUp and removed after TearDown, so the database exists for as long as TERMINFO
  // may point into it.
  testing_support::TempDir dir_;
  std::optional<std::string> saved_;
};

// Takes broken strings the whole way, through tic, the terminfo library and caps_for, where the
// tests above hand their text straight to the check.
TEST_F(CraftedEntries, NoEntryCrashesTheProgram) {
  // Six times the length of the string that the table above already expects to be refused.
  const std::string huge(30000, 'x');
  // Each entry is a line with its name and description, then indented lines of capabilities. \E is
  // tic's own spelling of Esc, so its backslash is doubled here.
  compile(
      "crafted-s|%s on numbers,\n"
      "  cup=\\E[%p1%s;%p2%sH, rep=%p1%s\\E[%p2%sb, setaf=\\E[%p1%sm, setab=\\E[4%p1%dm, colors#8,\n"
      "crafted-p9|a parameter past those given,\n"
      "  cup=\\E[%p9%d;%p2%dH, setaf=\\E[%p9%dm, setab=\\E[4%p1%dm, colors#8,\n"
      "crafted-under|a stack run dry,\n"
      "  cup=\\E[%d;%d;%dH, setaf=\\E[%+%dm, colors#8,\n"
      "crafted-huge|huge strings,\n"
      "  cup=" +
      huge + "%p1%d, el=" + huge +
      ", setaf=\\E[%p1%999999dm, colors#8,\n"
      "crafted-good|a cup that works and a broken setaf,\n"
      "  cup=\\E[%i%p1%d;%p2%dH, setaf=\\E[3%p1%sm, setab=\\E[4%p1%dm, colors#8,\n"
      "crafted-hc|a hardcopy terminal,\n"
      "  hc, cr=\\r, cud1=\\n,\n");
  // In these four both cup and setaf are broken, so addressing and foreground colours must both be
  // gone; the two entries left out are checked on their own below.
  for (const char* name : {"crafted-s", "crafted-p9", "crafted-under", "crafted-huge"}) {
    // The null stands for a COLORTERM that is not set, so no request for 24-bit colour comes in.
    const TerminalCaps caps = platform::caps_for(name, nullptr, Multiplexer::none);
    EXPECT_FALSE(caps.addressable()) << name << ": a broken cup counts as missing, and the terminal is refused";
    EXPECT_EQ(caps.foreground[1].raw, "") << name;
  }
  const TerminalCaps good = platform::caps_for("crafted-good", nullptr, Multiplexer::none);
  EXPECT_TRUE(good.addressable());
  // %i adds one to row and column, so the first cell, 0 and 0, is addressed as 1;1.
  EXPECT_EQ(good.cup[0], "\x1b[1;1H");
  // The entry's setab is sound, yet a background alone does not count as colour.
  EXPECT_FALSE(good.colours()) << "no foreground: no colours";
  // The entry reads without trouble, its hc flag included; the refusal comes later, from what
  // caps_for makes of it.
  const auto hardcopy = platform::terminfo_source("crafted-hc");
  ASSERT_TRUE(hardcopy.has_value());
  EXPECT_TRUE(hardcopy->hardcopy);
  EXPECT_FALSE(platform::caps_for("crafted-hc", nullptr, Multiplexer::none).addressable());
}

// ---- The host's entries ----------------------------------------------------

// The pieces of a byte string a terminal acts on: control sequences and
// control characters (glyphs are left out).
std::vector<std::string> controls(const std::string& bytes) {
  // The pieces keep their order and duplicates; the callers either collect them into sets or check
  // them one at a time.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Parameter and intermediate bytes lie below 0x40, so the first byte from 0x40 to 0x7e ends
      // the sequence. For "\x1b[1;31mA", j stops at index 6, seven bytes are taken and i moves on
      // to the A.
      std::size_t j = i + 2;
      while (j < bytes.size() && (static_cast<unsigned char>(bytes[j]) < 0x40 || bytes[j] > 0x7e)) ++j;
      // If the string ends inside a sequence, j is its length; substr then cuts off at the end and
      // the loop stops.
      out.push_back(bytes.substr(i, j - i + 1));
      i = j + 1;
    } else if (b == 0x1b && i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
      // Choosing a character set takes one more byte than other escapes, as in \x1b(0. Cut at two,
      // the 0 would pass for a glyph and the choice of set would go unchecked.
      out.push_back(bytes.substr(i, 3));
      i += 3;
    } else if (b == 0x1b) {
      // Any other escape counts as two bytes. In "\x1bP=1s\x1b\\" that gives Esc P and Esc \, with
      // the text between them passed over like glyphs.
      out.push_back(bytes.substr(i, 2));
      i += 2;
    } else if (b < 0x20 || b == 0x7f) {
      out.push_back(bytes.substr(i, 1));
      ++i;
    } else {
      // The bytes of a UTF-8 character beyond ASCII are all 0x80 or higher, so they end up here
      // one by one.
      ++i;
    }
  }
  return out;
}

// A ? after the bracket marks a private sequence, which is not about attributes even if it ends in
// m. The length is tested first so that index 2 exists, as in the shortest form, "\x1b[m".
bool is_sgr(const std::string& control) {
  return control.size() >= 3 && control[1] == '[' && control.back() == 'm' && control[2] != '?';
}

// Expects a control that is_sgr has accepted. A list without parameters means reset, the same as
// 0, so both spellings compare equal.
std::string sgr_params(const std::string& control) {
  const std::string p = control.substr(2, control.size() - 3);
  return p.empty() ? "0" : p;
}

// What a terminal may be sent: every control of the strings given, and SGR
// parameters that are a run of the given strings' parameters.
class Allowed {
 public:
  // Attributes are kept apart because one sequence may join the parameters of several
  // capabilities, while other controls must match as a whole.
  void add(const std::string& capability) {
    for (const std::string& c : controls(capability)) {
      if (is_sgr(c)) {
        // Stored without Esc, bracket and m, so that "1" and "31" can be found again inside
        // "1;31".
        sgr_.insert(sgr_params(c));
      } else {
        controls_.insert(c);
      }
    }
  }
  // A pattern must match the whole control and is tried on controls other than attributes.
  void add_pattern(const std::string& pattern) { patterns_.emplace_back(pattern); }
  void add_sgr(const std::string& params) { sgr_.insert(params); }

  bool takes(const std::string& control) const {
    // Decided by the parameters alone: an attribute sequence that fails here is not given a second
    // chance with the patterns.
    if (is_sgr(control)) return sgr_run(sgr_params(control));
    if (controls_.count(control) != 0) return true;
    for (const std::regex& p : patterns_)
      if (std::regex_match(control, p)) return true;
    return false;
  }

 private:
  // Whether `params` is allowed parameter strings joined by ';'.
  bool sgr_run(const std::string& params) const {
    // sgr_params turns an empty list into 0, so this is reached by recursion, when nothing follows
    // the last ';'.
    if (params.empty()) return true;
    // Each known string is tried as the beginning, and the rest must be a run as well. If the rest
    // fails, the next string is tried, since one may be the start of another.
    for (const std::string& one : sgr_) {
      if (params == one) return true;
      // The match has to end at a ';', so "3" is not taken for the start of "38;5;130". With "1"
      // and "38;5;130" known, "1;38;5;130" passes in two steps.
      if (params.size() > one.size() && params.compare(0, one.size(), one) == 0 && params[one.size()] == ';' &&
          sgr_run(params.substr(one.size() + 1)))
        return true;
    }
    return false;
  }
  std::set<std::string> controls_, sgr_;
  std::vector<std::regex> patterns_;
};

// Everything an entry offers for the page, expanded from its own strings:
// each capability of the list for every value the page and its colours
// can need.
Allowed from_source(const CapabilitySource& s) {
  Allowed allowed;
  using platform::terminfo::expand;
  // The expansion goes by the list's parameter count, so a capability added to the list is covered
  // here without a change, provided its parameters mean the same as those below.
  for (const platform::StringCapability& c : platform::string_capabilities) {
    const std::string& text = s.*c.member;
    if (c.parameters == 0) allowed.add(expand(text));
    if (c.parameters == 1)
      for (int n = 0; n < 256; ++n) allowed.add(expand(text, n));
    // rep takes a character and a count. The printed x is a glyph that controls drops, which
    // leaves the repeat sequence for each count from 2 up to a full row of 80.
    if (c.parameters == 2 && c.member == &CapabilitySource::rep)
      for (int n = 2; n <= 80; ++n) allowed.add(expand(text, 'x', n));
    // Other capabilities with two parameters are given a row and a column, for each of the 2000
    // cells of a 25 by 80 page, counted from 0.
    if (c.parameters == 2 && c.member != &CapabilitySource::rep)
      for (int r = 0; r < 25; ++r)
        for (int col = 0; col < 80; ++col) allowed.add(expand(text, r, col));
  }
  return allowed;
}

// term, colorterm and multiplexer go to caps_for as the environment would give them; entry is the
// one the result is measured against. They differ inside tmux, where TERM still names the outer
// terminal.
struct TerminalRun {
  const char* name;
  const char* term;
  const char* colorterm;
  Multiplexer multiplexer;
  // Null stands for the built-in core, used when TERM has no entry at all.
  const char* entry;  // whose strings it is sent
  // What the measured rules add to the entry's strings: controls, and
  // colours (16 colours or 256, by SGR parameter).
  std::vector<const char*> rule_patterns;
  // Nonzero where the terminal is known to take more colours than its entry states, as with mlterm
  // and its 256.
  int rule_colours = 0;
};

// clang-format off
const TerminalRun runs[] = {
    {"xterm-256color", "xterm-256color", nullptr, Multiplexer::none, "xterm-256color", {}},
    {"xterm", "xterm", nullptr, Multiplexer::none, "xterm", {}, 16},
    {"tmux-256color", "tmux-256color", nullptr, Multiplexer::none, "tmux-256color", {}},
    {"screen-256color", "screen-256color", nullptr, Multiplexer::none, "screen-256color", {}},
    {"linux", "linux", nullptr, Multiplexer::none, "linux", {}},
    {"vt100", "vt100", nullptr, Multiplexer::none, "vt100", {}},
    {"vte-256color", "vte-256color", nullptr, Multiplexer::none, "vte-256color", {}},
    {"st-256color", "st-256color", nullptr, Multiplexer::none, "st-256color", {}},
    {"rxvt-unicode-256color", "rxvt-unicode-256color", nullptr, Multiplexer::none, "rxvt-unicode-256color", {}},
    {"mlterm", "mlterm", nullptr, Multiplexer::none, "mlterm", {}, 256},
    {"no entry", "no-such-terminal-anywhere", nullptr, Multiplexer::none, nullptr, {}},
    {"inside tmux", "xterm-256color", nullptr, Multiplexer::tmux, "tmux-256color", {R"(\x1b\[\d+X)", R"(\x1b\[\d+b)"}},
    {"inside GNU screen", "screen", nullptr, Multiplexer::screen, "screen-256color", {}},
    {"truecolor", "xterm-256color", "truecolor", Multiplexer::none, "xterm-256color", {}},
};
// clang-format on

std::vector<std::filesystem::path> frame_files(const std::filesystem::path& own) {
  // Two sets of three files each. startup.frames and churn.frames occur in both, so a failure
  // message needs the full path to tell them apart.
  std::vector<std::filesystem::path> files;
  for (const char* name : {"startup.frames", "startup-beam.frames", "churn.frames"}) files.push_back(own / name);
  const std::filesystem::path shared = SHARED_FRAMES;
  for (const char* name : {"startup.frames", "startup-passes.frames", "churn.frames"}) files.push_back(shared / name);
  return files;
}

// Holds no state; each run builds its directory, capabilities and emulator in the test body.
class EveryTerminal : public ::testing::TestWithParam<TerminalRun> {};

// For every terminal of this machine's database: each control the encoder
// sends is one its entry (or the core, or a measured rule) has, and a
// terminal emulator shows every frame of every frame file exactly as that
// terminal can. Entries differ between distributions; the check holds for
// whatever this one ships.
TEST_P(EveryTerminal, SendsOnlyWhatItsEntryHasAndShowsEveryFrame) {
  const TerminalRun& run = GetParam();
  const auto entry = run.entry != nullptr ? platform::terminfo_source(run.entry) : platform::core_source();
  // The core is always there, so a null run.entry does not get as far as this message.
  if (!entry) GTEST_SKIP() << "this machine has no terminfo entry " << run.entry;
  testing_support::TempDir dir;
  // TempDir has made its directory the current one, so "." puts the recorded frames there, and
  // they go when the test ends.
  ASSERT_EQ(std::system((std::string(RECORD_FRAMES) + " .").c_str()), 0);
  const TerminalCaps caps = platform::caps_for(run.term, run.colorterm, run.multiplexer);
  // Built from the entry's own strings and not from caps, so a control that the rules added by
  // mistake is not allowed by the same mistake.
  Allowed allowed = from_source(*entry);
  for (const char* pattern : run.rule_patterns) allowed.add_pattern(pattern);
  for (int n = 0; n < run.rule_colours; ++n) {
    // Colours that a rule grants beyond the entry are allowed in the form the 256-colour strings
    // give them, as foreground here and as background on the next line.
    allowed.add(platform::terminfo::expand(setaf_256, n));
    allowed.add(platform::terminfo::expand(setab_256, n));
  }
  // Without an entry, lines may come from the line-drawing set: \x1b(0 selects it and \x1b(B goes
  // back to ASCII.
  if (run.entry == nullptr) allowed.add("\x1b(0\x1b(B");
  // In 24-bit mode the colours are sent by their components, which the entry's strings do not
  // show. The page has 16 colours, so 32 parameter strings cover both layers.
  if (caps.colour_mode == ColourMode::truecolour)
    for (int c = 0; c < 16; ++c)
      for (const char* layer : {"38;2;", "48;2;"}) {
        const auto& rgb = testing_support::adapter_rgb(c);
        // A colour with the components 1, 2 and 3 is allowed as 38;2;1;2;3 in the foreground.
        allowed.add_sgr(layer + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]));
      }
  // Says how the page should look with what this terminal has, so that fewer colours or plainer
  // lines do not count as a difference.
  const auto rendering = testing_support::rendering_of(caps);
  for (const auto& file : frame_files(dir.path())) {
    const auto frames = bench::read_frames(file.string());
    // Emulator and encoder start anew for each file and then stay together through its frames, so
    // an error in what one frame leaves behind shows in the next.
    testing_support::EmulatedTerminal term(25, 80);
    platform::Encoder encoder(caps, {});
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Empty for each frame, so the check below and the emulator see the bytes of this frame
      // alone.
      std::string bytes;
      encoder.update(frames[i], bytes);
      for (const std::string& control : controls(bytes))
        ASSERT_TRUE(allowed.takes(control))
            << run.name << ": " << file << " frame " << i << " sends " << testing::PrintToString(control);
      term.feed(bytes);
      // An empty string means that the emulated screen equals the frame. The first mismatch ends
      // the run, as later frames build on the same screen.
      ASSERT_EQ(term.difference(frames[i], rendering), "") << run.name << ": " << file << " frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalCaps, EveryTerminal, ::testing::ValuesIn(runs),
                         [](const ::testing::TestParamInfo<TerminalRun>& param) {
                           // The test framework accepts only letters, digits and '_' in these
                           // names, and they must be unique: "xterm-256color" becomes
                           // "xterm_256color".
                           std::string name;
                           for (const char* p = param.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
                           return name;
                         });

// The host's database, read through the terminfo library: the standard
// entries the core and the multiplexers' rules fall back on, with cursor
// addressing, and dumb without. A database without them is another host's
// choice (a minimal image), not a fault here.
TEST(TerminalCaps, TheHostsStandardEntriesAreReadAsTheyAre) {
  // The flag tells whether cup should be present. dumb is the one expected to lack it, which shows
  // that a missing capability is read as an empty string.
  for (const auto& [name, addressable] :
       {std::pair{"xterm", true}, {"vt100", true}, {"screen", true}, {"dumb", false}}) {
    const auto entry = platform::terminfo_source(name);
    // The first entry that is missing skips the ones after it too; those before it have been
    // checked.
    if (!entry) GTEST_SKIP() << "this machine's terminfo database has no entry " << name;
    EXPECT_EQ(!entry->cup.empty(), addressable) << name;
  }
}

}  // namespace
