// SPDX-License-Identifier: MIT
// The machine's carrier across the exec: what it holds comes back as it
// went, and whatever is not a whole, valid carrier of ours is refused
// without reading outside it or closing a descriptor that is not ours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <vantwin/platform/terminal/carrier.hpp>

namespace carrier = vantwin::platform::carrier;
using vantwin::platform::Key;
using vantwin::platform::KeyKind;
using vantwin::platform::Rgb;

namespace {

// Sends one filled-in machine through the carrier and back, then feeds the reader damaged input.
// sample() supplies the state for each test. One test goes through put and take, which meet
// through a descriptor whose number is held in an environment variable. Another damages encoded
// bytes and gives them straight to decode, and the last gives take descriptors that are wrong in
// different ways. The variable belongs to the whole process, so each take is checked to have
// removed it before the next step relies on that.
carrier::Machine sample() {
  carrier::Machine m;
  // The product wraps at 256, so index 37 holds 259 - 256 = 3. As 7 is odd, 256 neighbouring cells
  // all differ, and a page that came back shifted would not compare equal.
  for (std::size_t i = 0; i < m.page.size(); ++i) m.page[i] = static_cast<std::uint8_t>(i * 7);
  // The first value is the foreground and the third the row; the round trip reads them back as 15
  // and 21.
  m.console = {15, 1, 21, 1, true};
  m.keys = {{KeyKind::character, 'Q'}, {KeyKind::special, 5, vantwin::platform::modifier::ctrl, true}};
  m.answers.answered = true;
  m.answers.secondary = "41;379;0";
  m.answers.version = "XTerm(379)";
  m.answers.palette[130] = Rgb{0xaf, 0x5f, 0};
  // An optional: a known false must come back as false, not as no answer.
  m.answers.decodes_utf8 = false;
  m.outside = {true, true, false};
  return m;
}

// F_GETFD only asks for the flags and fails on a closed descriptor, so the check changes nothing.
bool open_fd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A memory file holding `bytes`, sealed or not.
int memory_file(const std::string& bytes, bool sealed) {
  const int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The seals come after the write, since F_SEAL_WRITE would refuse it. They also need
  // MFD_ALLOW_SEALING from the creation.
  if (sealed) ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
  return fd;
}

TEST(Carrier, WhatGoesComesBack) {
  const carrier::Machine m = sample();
  const int fd = carrier::put(m);
  ASSERT_GE(fd, 3);
  ASSERT_STREQ(std::getenv(carrier::variable), std::to_string(fd).c_str());
  std::string why;
  const auto taken = carrier::take(&why);
  ASSERT_TRUE(taken) << why;
  EXPECT_EQ(taken->page, m.page);
  EXPECT_EQ(taken->console.foreground, 15);
  EXPECT_EQ(taken->console.row, 21);
  EXPECT_EQ(taken->keys, m.keys);
  EXPECT_EQ(taken->answers.secondary, "41;379;0");
  EXPECT_EQ(taken->answers.version, "XTerm(379)");
  EXPECT_EQ(taken->answers.palette, m.answers.palette);
  EXPECT_EQ(taken->answers.decodes_utf8, std::optional<bool>(false));
  EXPECT_TRUE(taken->answers.answered);
  EXPECT_TRUE(taken->outside.colours_256);
  EXPECT_FALSE(open_fd(fd)) << "the carrier stays open";
  EXPECT_EQ(std::getenv(carrier::variable), nullptr) << "a program started next would find it again";
}

TEST(Carrier, BytesThatAreNoWholeCarrierAreRefused) {
  const std::string good = carrier::encode(sample());
  ASSERT_TRUE(carrier::decode(good));
  std::string other_version = good, flipped = good, other_magic = good;
  other_version[8] = 2;
  flipped[good.size() / 2] ^= 1;
  other_magic[0] = 'W';
  carrier::Machine off_page = sample();
  // The page has 25 rows. These bytes are encoded in the ordinary way, so the refusal has to come
  // from looking at the values.
  off_page.console.row = 26;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a header only", good.substr(0, 24)},
      {"truncated", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"of another version", other_version},
      {"a byte changed", flipped},
      {"another magic", other_magic},
      {"a cursor off the page", carrier::encode(off_page)},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(carrier::decode(c.bytes, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

// The module starts clean: nothing taken, and a descriptor that is not
// ours left open.
TEST(Carrier, ADescriptorThatIsNoCarrierIsLeftAlone) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string good = carrier::encode(sample());
  const int unsealed = memory_file(good, false);
  // Sealed and beginning as a carrier does, so take counts it as its own and closes it; the 100
  // x's are sealed too but stay open.
  const int truncated = memory_file(good.substr(0, good.size() - 10), true);
  const int foreign = memory_file(std::string(100, 'x'), true);
  const struct {
    const char* name;
    std::string value;
    int fd;             // to be still open after (-1: none)
    bool closed_after;  // ours, though not valid: closed
  } cases[] = {
      {"not a number", "three", -1, false},
      {"standard error", "2", -1, false},
      {"negative", "-4", -1, false},
      {"not open", "987654", -1, false},
      {"a pipe", std::to_string(pipe_ends[0]), pipe_ends[0], false},
      {"unsealed", std::to_string(unsealed), unsealed, false},
      {"not ours", std::to_string(foreign), foreign, false},
      {"truncated", std::to_string(truncated), truncated, true},
  };
  for (const auto& c : cases) {
    ::setenv(carrier::variable, c.value.c_str(), 1);
    std::string why;
    EXPECT_FALSE(carrier::take(&why)) << c.name;
    // "none" is the reason for an unset variable, so a bad value must give a different one.
    EXPECT_NE(why, "none") << c.name;
    EXPECT_EQ(std::getenv(carrier::variable), nullptr) << c.name;
    if (c.fd >= 0) {
      EXPECT_EQ(open_fd(c.fd), !c.closed_after) << c.name;
    }
  }
  std::string why;
  EXPECT_FALSE(carrier::take(&why));
  EXPECT_EQ(why, "none");
  // The truncated file is left out because take has closed it; its number could by now belong to
  // another descriptor.
  for (int fd : {pipe_ends[0], pipe_ends[1], unsealed, foreign}) ::close(fd);
}

}  // namespace
