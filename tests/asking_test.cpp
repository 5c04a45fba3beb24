// SPDX-License-Identifier: MIT
// Settling the answers: where they change nothing the description reads,
// the one made at the start stands; where they do, the new one is chosen
// among pieces made at the start. Either way nothing is allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <vantwin/platform/terminal/asking.hpp>

#include "literal_entries.hpp"

namespace {

std::atomic<long> allocations{0};

void* counted(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vantwin::platform;

Surroundings xterm_256() {
  Surroundings where;
  where.term = "xterm-256color";
  return where;
}

void feed(InputDecoder& decoder, const std::string& bytes) {
  for (char b : bytes) decoder.feed(static_cast<std::uint8_t>(b));
}

// xterm 379's answers: its version and a fence longer than a short string.
const std::string xterm_answers =
    "\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

TEST(Asking, NoAnswersByTheDeadlineKeepTheStartsDescriptionAndAllocateNothing) {
  const Surroundings where = xterm_256();
  Asking asking(where, chosen_entry(where), true, false);
  ASSERT_FALSE(asking.plan().bytes.empty());
  InputDecoder decoder("UTF-8");
  asking.sent(decoder);
  const long before = allocations;
  const bool described = asking.settle(decoder) != nullptr;
  EXPECT_EQ(allocations - before, 0);
  EXPECT_FALSE(described);
  EXPECT_TRUE(asking.settled());
  EXPECT_FALSE(asking.final());  // the fence may still come
}

TEST(Asking, AnswersDescribeOnceAndTheSameAnswersAgainAllocateNothing) {
  const Surroundings where = xterm_256();
  Asking asking(where, chosen_entry(where), true, false);
  InputDecoder decoder("UTF-8");
  asking.sent(decoder);
  feed(decoder, xterm_answers);
  long before = allocations;
  const std::shared_ptr<const TerminalCaps> caps = asking.settle(decoder);
  EXPECT_EQ(allocations - before, 0);
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(asking.reported().version, "XTerm(379)");
  // Settled again with nothing new: the description made from them stands.
  before = allocations;
  const bool again = asking.settle(decoder) != nullptr;
  EXPECT_EQ(allocations - before, 0);
  EXPECT_FALSE(again);
  // What the description was made from is what a fresh one would be.
  Surroundings answered = where;
  answered.reported = asking.reported();
  EXPECT_TRUE(same_description(answered, asking.where()));
  EXPECT_EQ(caps_for(answered, chosen_entry(where)).source, caps->source);
}

// The answers of the terminals whose rules read them: each changes the
// description (colours, 24-bit, Alt, the glyphs' set), and what is settled
// is what a description made afresh from the same answers would be.
const std::string fence = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
std::string palette_answer(int index, const char* rgb) {
  return "\x1b]4;" + std::to_string(index) + ";rgb:" + rgb + "\x1b\\";
}
// xterm 379's default palette where it matters: brown's ANSI entry a
// yellow, its fixed neighbour the brown.
const std::string xterm_palette = palette_answer(3, "cdcd/cdcd/0000") + palette_answer(130, "afaf/5f5f/0000") +
                                  palette_answer(4, "0000/0000/eeee") + palette_answer(19, "0000/0000/afaf");
// A palette whose ANSI brown is the adapter's: brown goes as entry 3, not
// as the fixed 130 it goes as unanswered.
const std::string vga_palette = palette_answer(3, "aaaa/5555/0000") + palette_answer(130, "afaf/5f5f/0000");

ChosenEntry literal_entry(const char* name, CapabilitySource source) { return ChosenEntry{name, std::move(source), name}; }
ChosenEntry xterm_256_literal() { return literal_entry("xterm-256color", testing_support::literal::xterm_like()); }
ChosenEntry xterm_literal() {
  return literal_entry("xterm", testing_support::literal::xterm_like({{"colors", "8"},
                                                                      {"setaf", testing_support::literal::setaf_8},
                                                                      {"setab", testing_support::literal::setab_8}}));
}

// Two descriptions alike in all that goes to the terminal.
void expect_alike(const TerminalCaps& a, const TerminalCaps& b, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.source, b.source);
  EXPECT_EQ(a.codeset, b.codeset);
  EXPECT_EQ(a.colour_mode, b.colour_mode);
  EXPECT_EQ(a.rules, b.rules);
  EXPECT_EQ(a.limits, b.limits);
  EXPECT_EQ(a.keys, b.keys);
  const auto piece = [](const SgrPiece& p) {
    return p.raw + "|" + p.other + "|" + p.sgr + "|" + p.params + (p.mergeable ? "m" : "") + (p.truecolour ? "t" : "");
  };
  for (std::size_t c = 0; c < a.foreground.size(); ++c) EXPECT_EQ(piece(a.foreground[c]), piece(b.foreground[c])) << c;
  for (std::size_t c = 0; c < a.background.size(); ++c) EXPECT_EQ(piece(a.background[c]), piece(b.background[c])) << c;
  for (const auto member : {&TerminalCaps::sgr0, &TerminalCaps::sgr0_again, &TerminalCaps::bold, &TerminalCaps::blink})
    EXPECT_EQ(piece(a.*member), piece(b.*member));
  for (const auto member : {&TerminalCaps::alt_escape_on, &TerminalCaps::alt_escape_again, &TerminalCaps::alt_escape_off,
                            &TerminalCaps::sync_begin, &TerminalCaps::sync_end, &TerminalCaps::home, &TerminalCaps::el,
                            &TerminalCaps::clear, &TerminalCaps::civis, &TerminalCaps::cnorm, &TerminalCaps::bel})
    EXPECT_EQ(a.*member, b.*member);
  EXPECT_EQ(a.cup[page_cells - 1], b.cup[page_cells - 1]);
  EXPECT_EQ(a.ech[5], b.ech[5]);
  EXPECT_EQ(a.can_repeat(), b.can_repeat());
  EXPECT_EQ(a.glyphs.uses_alternate(), b.glyphs.uses_alternate());
  for (unsigned code = 0; code < 256; ++code)
    EXPECT_EQ(a.glyphs[static_cast<std::uint8_t>(code)].view(), b.glyphs[static_cast<std::uint8_t>(code)].view());
}

struct Answering {
  const char* terminal;
  ChosenEntry (*entry)();
  const char* codeset;
  std::string by_deadline;  // what came in time
  std::string late;         // what came after the deadline, the fence last
  ColourMode colours;       // as the answers leave them
};

const Answering answering[] = {
    {"xterm's palette", xterm_256_literal, "UTF-8", xterm_palette + fence, "", ColourMode::indexed_256},
    {"a VGA palette", xterm_256_literal, "UTF-8", vga_palette + fence, "", ColourMode::indexed_256},
    {"xterm's version", xterm_literal, "UTF-8", "\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\" + fence, "",
     ColourMode::indexed_256},
    {"konsole's attributes", xterm_256_literal, "UTF-8", "\x1b[>1;115;0c" + xterm_palette + fence, "",
     ColourMode::truecolour},
    {"kitty's version", xterm_256_literal, "UTF-8", "\x1b[>1;4000;26c\x1bP>|kitty(0.26.5)\x1b\\" + fence, "",
     ColourMode::truecolour},
    {"foot's version", xterm_256_literal, "UTF-8", "\x1bP>|foot(1.13.1)\x1b\\" + fence, "", ColourMode::truecolour},
    {"PuTTY's attributes on an entry of 8", xterm_literal, "UTF-8", "\x1b[>0;136;0c" + fence, "",
     ColourMode::indexed_256},
    {"UTF-8 by the probe in Latin-1", xterm_256_literal, "ISO-8859-1", "\x1b[1;1R\x1b[1;2R" + fence, "",
     ColourMode::indexed_256},
    {"the fence late, after xterm's version", xterm_literal, "UTF-8", "\x1bP>|XTerm(379)\x1b\\",
     xterm_palette + fence, ColourMode::indexed_256},
    {"konsole's fence late", xterm_256_literal, "UTF-8", "\x1b[>1;115;0c", fence, ColourMode::truecolour},
};

// What settling `answers` makes, allocating nothing; and whether that is
// what caps_for makes of the same answers.
std::shared_ptr<const TerminalCaps> settled(Asking& asking, InputDecoder& decoder, const std::string& answers,
                                            const ChosenEntry& chosen, const char* what) {
  feed(decoder, answers);
  const long before = allocations;
  std::shared_ptr<const TerminalCaps> caps = asking.settle(decoder);
  EXPECT_EQ(allocations - before, 0) << what;
  Surroundings answered = asking.where();
  if (caps != nullptr) expect_alike(*caps, caps_for(answered, chosen), what);
  return caps;
}

TEST(Asking, AnswersThatChangeTheDescriptionAreSettledWithoutAllocating) {
  for (const Answering& a : answering) {
    const ChosenEntry chosen = a.entry();
    Surroundings where;
    where.term = chosen.entry;
    where.codeset = a.codeset;
    Asking asking(where, chosen, true, false);
    const TerminalCaps first = caps_for(where, chosen);
    InputDecoder decoder("UTF-8");
    asking.sent(decoder);
    auto caps = settled(asking, decoder, a.by_deadline, chosen, a.terminal);
    ASSERT_NE(caps, nullptr) << a.terminal;
    if (!a.late.empty()) {
      EXPECT_FALSE(asking.final()) << a.terminal;
      caps = settled(asking, decoder, a.late, chosen, a.terminal);
      ASSERT_NE(caps, nullptr) << a.terminal;
    }
    EXPECT_TRUE(asking.final()) << a.terminal;
    EXPECT_EQ(caps->colour_mode, a.colours) << a.terminal;
    EXPECT_FALSE(same_look(*caps, first) && caps->rules == first.rules) << a.terminal;
  }
}

// Where the program runs bears on what the answers can choose: inside
// tmux its client's colours, inside GNU screen and on the Linux console
// no 24-bit colours whatever is answered. Chosen among the pieces made
// ahead, as caps_for makes it afresh.
TEST(Describer, ChoosesWhatCapsForMakesWhereverTheProgramRuns) {
  struct Case {
    const char* where;
    ChosenEntry (*entry)();
    Multiplexer multiplexer;
    void (*answer)(Surroundings&);
  } cases[] = {
      {"tmux, a client of 24-bit colours", xterm_256_literal, Multiplexer::tmux,
       [](Surroundings& s) { s.outside = {true, true, true}; }},
      {"tmux, a client of 16", xterm_256_literal, Multiplexer::tmux,
       [](Surroundings& s) { s.outside = {true, false, false}; }},
      {"GNU screen, konsole outside", xterm_256_literal, Multiplexer::screen,
       [](Surroundings& s) { s.reported.answered = true, s.reported.secondary = "1;115;0"; }},
      {"the Linux console, kitty's version", [] { return literal_entry("linux", testing_support::literal::eight_colour_like()); },
       Multiplexer::none, [](Surroundings& s) { s.reported.answered = true, s.reported.version = "kitty(0.26.5)"; }},
      {"COLORTERM and a palette", xterm_256_literal, Multiplexer::none,
       [](Surroundings& s) {
         s.truecolour_asked = true, s.reported.answered = true;
         s.reported.palette[3] = Rgb{0xcd, 0xcd, 0}, s.reported.palette[130] = Rgb{0xaf, 0x5f, 0};
       }},
  };
  for (const Case& c : cases) {
    const ChosenEntry chosen = c.entry();
    Surroundings where;
    where.term = chosen.entry;
    where.multiplexer = c.multiplexer;
    Describer describer(chosen, where);
    TerminalCaps room = describer.room();
    c.answer(where);
    const long before = allocations;
    describer.describe_into(where, room);
    EXPECT_EQ(allocations - before, 0) << c.where;
    expect_alike(room, caps_for(where, chosen), c.where);
  }
}

// What differs in what caps_for reads makes another description; the
// cursor's place, read by none, does not.
TEST(Asking, SameDescriptionComparesWhatTheDescriptionReads) {
  const Surroundings base = xterm_256();
  struct Case {
    const char* what;
    void (*change)(Surroundings&);
    bool same;
  } cases[] = {
      {"nothing", [](Surroundings&) {}, true},
      {"the cursor", [](Surroundings& s) { s.reported.cursor = CursorPosition{3, 4}; }, true},
      {"the fence", [](Surroundings& s) { s.reported.answered = true; }, false},
      {"the version", [](Surroundings& s) { s.reported.version = "XTerm(379)"; }, false},
      {"the secondary", [](Surroundings& s) { s.reported.secondary = "41;379;0"; }, false},
      {"a palette entry", [](Surroundings& s) { s.reported.palette[4] = Rgb{0, 0, 0xee}; }, false},
      {"the probe", [](Surroundings& s) { s.reported.decodes_utf8 = true; }, false},
      {"tmux's client", [](Surroundings& s) { s.outside.truecolour = true; }, false},
      {"the codeset", [](Surroundings& s) { s.codeset = "ISO-8859-1"; }, false},
  };
  for (const Case& c : cases) {
    Surroundings changed = base;
    c.change(changed);
    EXPECT_EQ(same_description(base, changed), c.same) << c.what;
  }
}

}  // namespace
