// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/scripted_keys.hpp"
#include "tests/temp_dir.hpp"
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/terminal/charset.hpp>
#include <vantwin/platform/terminal/glyphs.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>

namespace platform = vantwin::platform;
using platform::Glyphs;
using platform::Key;
using platform::KeyKind;

namespace {

constexpr const char* ascii = "ANSI_X3.4-1968";  // what glibc calls the C locale's set
const platform::LineDrawingSet dec_lines{"``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B", ""};

// `bytes` read back in `codeset` by iconv, apart from the code under test;
// none where the set does not define them.
std::optional<std::u32string> read_back(const std::string& codeset, const std::string& bytes) {
  const iconv_t cd = ::iconv_open("UTF-32LE", codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char out[64];
  char* in_at = const_cast<char*>(bytes.data());
  char* out_at = out;
  std::size_t in_left = bytes.size(), out_left = sizeof out;
  const bool ok = ::iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  std::u32string text;
  for (char* p = out; p < out_at; p += 4)
    text += static_cast<char32_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8 |
                                  static_cast<unsigned char>(p[2]) << 16 | static_cast<unsigned char>(p[3]) << 24);
  return text;
}

bool printable_ascii(char32_t c) { return c >= 0x20 && c < 0x7F; }

// Every one of the 256 glyphs yields bytes the character set defines: the
// glyph itself where the set has it, a line of the line-drawing set, or an
// ASCII stand-in; never a control.
TEST(Charset, EveryGlyphInBytesTheSetDefines) {
  for (const char* codeset : {"UTF-8", ascii, "ISO-8859-1"}) {
    const Glyphs glyphs(codeset, dec_lines);
    int own = 0;
    for (int code = 0; code < 256; ++code) {
      const platform::Glyph& g = glyphs[static_cast<std::uint8_t>(code)];
      const char32_t unicode = platform::cp437_to_unicode(static_cast<std::uint8_t>(code));
      const auto back = read_back(codeset, std::string(g.view()));
      ASSERT_TRUE(back.has_value() && back->size() == 1) << codeset << " code " << code;
      const char32_t shown = (*back)[0];
      if (g.alternate) {
        EXPECT_TRUE(g.line) << codeset << " code " << code << ": only lines go in the line-drawing set";
        EXPECT_NE(dec_lines.acsc.find(static_cast<char>(shown)), std::string::npos) << codeset << " code " << code;
      } else {
        EXPECT_TRUE(shown == unicode || printable_ascii(shown)) << codeset << " code " << code;
        own += shown == unicode ? 1 : 0;
      }
      // UTF-8 has every glyph, Latin-1 those from U+00A0 to U+00FF, ASCII
      // no byte from 128 up.
      const std::string set = codeset;
      const bool has_it = set == "UTF-8" || (set == "ISO-8859-1" && unicode >= 0xA0 && unicode <= 0xFF);
      EXPECT_TRUE(!has_it || shown == unicode) << codeset << " code " << code;
      EXPECT_TRUE(set != ascii || static_cast<unsigned char>(g.bytes[0]) < 0x80) << code;
    }
    EXPECT_GE(own, 95) << codeset << ": ASCII at least";
  }
}

// Without a line-drawing set, lines are ASCII too: single and double kept
// apart where ASCII can.
TEST(Charset, LinesWithoutALineDrawingSet) {
  const Glyphs glyphs(ascii, platform::LineDrawingSet{});
  std::string frame;
  for (std::uint8_t code : {201, 205, 187, 186, 196, 179, 197}) frame += glyphs[code].view();
  EXPECT_EQ(frame, "+=+|-|+");
  EXPECT_FALSE(glyphs.uses_alternate());
}

// Typed keys decoded in the same set; the record keeps code page 437.
std::vector<Key> typed(const char* codeset, const std::string& bytes) {
  platform::InputDecoder decoder(codeset);
  std::vector<Key> keys;
  for (char b : bytes)
    for (Key key : decoder.feed(static_cast<std::uint8_t>(b)).keys()) keys.push_back(key);
  for (Key key : decoder.timeout().keys()) keys.push_back(key);
  return testing_support::as_line_input_takes(keys);
}

Key ch(std::uint8_t c) { return {KeyKind::character, c}; }

TEST(Charset, KeysInEachSet) {
  struct Case {
    const char* name;
    const char* codeset;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"UTF-8", "UTF-8", "\xc3\xa9\xc2\xa7\xe2\x95\x90z", {ch(130), ch(21), ch(205), ch('z')}},
      {"Latin-1: é § ¶ ü", "ISO-8859-1", "\xe9\xa7\xb6\xfcz", {ch(130), ch(21), ch(20), ch(129), ch('z')}},
      {"Latin-1: what code page 437 lacks",
       "ISO-8859-1",
       "\xa4\xfe"
       "z",
       {ch('z')}},
      {"Latin-1: a C1 byte", "ISO-8859-1", "\x9bz", {ch('z')}},
      {"ASCII: no byte from 128 up is a key", ascii, "\xe9\xc3\xa9z", {ch('z')}},
      {"Shift_JIS: a trail byte below 128 is no key", "SHIFT_JIS", "\x83\x41\x82\xa0z", {ch('z')}},
      {"Shift_JIS: a character cut by Enter", "SHIFT_JIS", "\x83\rz", {Key{KeyKind::enter}, ch('z')}},
      {"EUC-JP", "EUC-JP", "\xa4\xa2z", {ch('z')}},
  };
  for (const Case& c : cases) EXPECT_EQ(typed(c.codeset, c.bytes), c.keys) << c.name;
}

// ---- The locale ------------------------------------------------------------

// The locale variables as they were, put back when it goes.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : names_) {
      const char* value = std::getenv(name);
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(names_); ++i) {
      if (saved_[i]) {
        ::setenv(names_[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(names_[i]);
      }
    }
  }
  static constexpr const char* names_[] = {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, TheSetComesFromTheLocale) {
  EXPECT_EQ(platform::charset::from_environment(), ascii) << "nothing set: the C locale";
  ::setenv("LANG", "C.UTF-8", 1);
  EXPECT_TRUE(platform::charset::is_utf8(platform::charset::from_environment()));
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(platform::charset::from_environment(), ascii) << "LC_ALL above LANG";
  ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  EXPECT_EQ(platform::charset::from_environment(), ascii) << "a locale not installed leaves the C locale";
}

// glibc keeps a locale path it read for the whole process (LeakSanitizer
// would count it): the Latin-1 locale is read in a child of its own.
std::string codeset_in_child() {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string codeset = platform::charset::from_environment();
    const Glyphs glyphs(codeset, dec_lines);
    const std::string report = codeset + " " + std::string(glyphs[130].view()) + (glyphs[205].alternate ? "q" : "");
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  char buffer[64];
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST_F(LocaleEnvironment, ALatin1Locale) {
  testing_support::TempDir dir;
  const std::string made =
      "localedef -i en_US -f ISO-8859-1 " + (dir.path() / "en_US.ISO-8859-1").string() + " >/dev/null 2>&1";
  if (std::system(made.c_str()) != 0) GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 here";
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  ::setenv("LC_ALL", "en_US.ISO-8859-1", 1);
  EXPECT_EQ(codeset_in_child(), "ISO-8859-1 \xe9q") << "é as its own byte, ═ as a line";
}

}  // namespace
