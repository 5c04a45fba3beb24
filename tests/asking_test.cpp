// SPDX-License-Identifier: MIT
// Settling the answers: where they change nothing the description reads,
// the one made at the start stands and nothing is allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <vantwin/platform/terminal/asking.hpp>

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
  const bool described = asking.settle(decoder).has_value();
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
  const std::optional<TerminalCaps> caps = asking.settle(decoder);
  const long describing = allocations - before;
  ASSERT_TRUE(caps.has_value());
  EXPECT_GT(describing, 0);
  EXPECT_EQ(asking.reported().version, "XTerm(379)");
  // Settled again with nothing new: the description made from them stands.
  before = allocations;
  const bool again = asking.settle(decoder).has_value();
  EXPECT_EQ(allocations - before, 0);
  EXPECT_FALSE(again);
  // What the description was made from is what a fresh one would be.
  Surroundings answered = where;
  answered.reported = asking.reported();
  EXPECT_TRUE(same_description(answered, asking.where()));
  EXPECT_EQ(caps_for(answered, chosen_entry(where)).source, caps->source);
  std::printf("a description from the answers: %ld allocations\n", describing);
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
