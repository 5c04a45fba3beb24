// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "flow/input_item.hpp"
#include "flow/revision_dialog.hpp"
#include "flow/title_screen.hpp"
#include "tests/screen.hpp"
#include "tests/scripted_keys.hpp"
#include "tests/temp_dir.hpp"
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/file_io.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/keys.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/windows/windows.hpp>

using testing_support::attr_at;
using testing_support::char_at;
using testing_support::read_file;
using testing_support::screen_text;
using testing_support::write_file;

namespace platform = vantwin::platform;
namespace windows = vantwin::windows;

namespace {

// Checks the start-up from the typed line to the record on disk. The item rules are tested alone
// on a table; the other tests use a fixture that draws the title, runs the date dialog on scripted
// keys and keeps a copy of the page after the title and at the prompt. Results are read from those
// copies, the live screen, LSTMPTS.TXT and the window stack. Parameterized suites reuse the
// fixture for typed lines, for unusable records and for file calls made to fail.
TEST(InputItem, FirstItemOfTheTypedLine) {
  // Only a quote at the start opens a quoted item: "AB"CD,EF gives AB and drops CD, while A "B", C
  // runs to the comma and keeps its quotes.
  struct Case {
    std::string line, item;
  } cases[] = {
      {"12/31/92", "12/31/92"},
      {"", ""},
      {"   ", ""},
      {" \t 03-01", "03-01"},
      {"03-01-93, SPECIAL", "03-01-93"},
      {",03-01", ""},
      {"\"\"", ""},
      {"\"MARCH 1, 1993\"", "MARCH 1, 1993"},
      {"\"03-01-1993", "03-01-1993"},
      {"\"AB\"CD,EF", "AB"},
      {"03-01-93   ", "03-01-93   "},
      {"A \"B\", C", "A \"B\""},
  };
  for (const Case& c : cases) EXPECT_EQ(flow::first_item(c.line), c.item) << c.line;
}

std::string row_text(int row) { return screen_text(row, 1, 1, 80); }

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The start-up on the memory adapter, in a directory of its own, on
// 1 March 1993.
class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::fresh_machine();
    // A fixed clock makes 03-01-1993 the default date whatever day the tests run.
    platform::machine().use_clock(testing_support::march_1_1993);
  }

  // The start-up up to the reset, typing `keys`; the screen as it stood at
  // the prompt is kept in `at_prompt`.
  void run(const std::string& keys) {
    testing_support::ScriptedKeys script(keys, [this] { at_prompt = testing_support::page(); });
    platform::machine().use_keyboard(&script);
    flow::title_screen();
    // Taken between the two steps, so that a test can show that the dialog changed nothing.
    title = testing_support::page();
    flow::revision_dialog();
    // The script dies with this function, so the machine must let go of it first.
    platform::machine().use_keyboard(nullptr);
  }

  // The character codes of `n` cells from (row, column) of the screen at the prompt.
  std::string prompt_text(int row, int column, int n) const {
    std::string text;
    // A cell is two bytes, character code first, and rows and columns count from 1: row 13, column
    // 9 starts at byte (12 * 80 + 8) * 2 = 1936.
    for (int c = column; c < column + n; ++c)
      text += static_cast<char>(at_prompt[static_cast<std::size_t>(((row - 1) * 80 + c - 1) * 2)]);
    return text;
  }

  testing_support::TempDir dir;
  // Stays empty when the prompt never comes, which some tests take as proof that nobody was asked.
  std::vector<std::uint8_t> at_prompt;
  std::vector<std::uint8_t> title;
};

const std::string old_record = "02-15-1993\r\n";

TEST_F(Dialog, TheTitleScreen) {
  flow::title_screen();
  EXPECT_EQ(row_text(1), blanks(80));
  EXPECT_EQ(row_text(2), "    ORBANDEL  93.02.15" + blanks(58));
  EXPECT_EQ(attr_at(2, 5), 0x17);
  EXPECT_EQ(screen_text(6, 17, 1, 42), "│                VANTRELLO               │");
  EXPECT_EQ(screen_text(25, 1, 1, 80), blanks(80));
  EXPECT_EQ(attr_at(25, 80), 0x17);
  EXPECT_EQ(platform::console().row(), 3);
  EXPECT_EQ(platform::console().column(), 1);
  EXPECT_EQ(platform::console().attribute(), 0x1F);
  EXPECT_EQ(windows::WCOUNT, 1.0F);
}

TEST_F(Dialog, EnterRecordsToday) {
  write_file("LSTMPTS.TXT", old_record);
  run("\r");
  // Columns 9 to 70: the frame stands in columns 9 and 68, and the last two cells lie beyond it.
  // These are raw character codes, so the double line is 0xBA, not UTF-8.
  EXPECT_EQ(prompt_text(13, 9, 62),
            "\xba" + blanks(5) + "DATE OF LAST REVISION 02-15-1993 TODAY 03-01-1993" + blanks(4) + "\xba  ");
  EXPECT_EQ(prompt_text(14, 19, 41), "SET THE DATE TO BE USED FOR THIS REVISION");
  EXPECT_EQ(prompt_text(15, 24, 31), "HIT ENTER TO USE TODAY'S DATE  ");
  EXPECT_EQ(prompt_text(16, 19, 41), "OR TYPE A COMPLETE NEW DATE              ");
  EXPECT_EQ(prompt_text(20, 1, 80), blanks(13) + " DATE FOR THIS REVISION ? " + blanks(41));
  EXPECT_EQ(read_file("LSTMPTS.TXT"), "03-01-1993\r\n");
  // Both windows gone: everything blank light grey on blue but rows 2 and 20.
  for (int r = 3; r <= 19; ++r) {
    EXPECT_EQ(row_text(r), blanks(80)) << r;
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(attr_at(r, c), 0x17) << r << "," << c;
  }
  EXPECT_EQ(platform::console().row(), 21);
  EXPECT_TRUE(windows::WROW.empty());  // the reset discarded the stack
}

// An empty field still counts as a record, so the dialog runs, unlike for an empty file. The
// second line must not be taken in its place.
TEST_F(Dialog, AnEmptyFirstLineShowsAnEmptyLastDate) {
  write_file("LSTMPTS.TXT", "\r\n" + old_record);
  run("\r");
  EXPECT_EQ(prompt_text(13, 20, 39), "DATE OF LAST REVISION  TODAY 03-01-1993");
}

// The keys run out before Enter, so the partial 12/3 is not recorded. The stack is emptied without
// the window being closed, hence its frame is still there.
TEST_F(Dialog, EndOfInputAtThePromptSkipsTheRest) {
  write_file("LSTMPTS.TXT", old_record);
  run("12/3");
  EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record);
  EXPECT_EQ(char_at(13, 9), 0xBA);  // the date window stays on the screen
  EXPECT_TRUE(windows::WROW.empty());
}

// What is typed, and what the record then holds.
struct Typed {
  const char* name;
  std::string keys, record;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Typed.
void PrintTo(const Typed& typed, std::ostream* out) { *out << typed.name; }

// Dialog already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class TypedDate : public Dialog, public ::testing::WithParamInterface<Typed> {};

// The record is the first item of what the line held, today's date for an
// empty one, however the line was typed.
TEST_P(TypedDate, IsRecordedAsTheLinesFirstItem) {
  write_file("LSTMPTS.TXT", old_record);
  // The first Enter ends the line: 12/31/92, Enter, more, Enter records 12/31/92. Esc after abc
  // empties the line, so Enter then gives today's date.
  run(GetParam().keys);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), GetParam().record + "\r\n");
  for (int r = 3; r <= 19; ++r) EXPECT_EQ(row_text(r), blanks(80)) << r;
  // The longest echo is 255 characters from column 40 of row 20: 39 + 255 = 294 cells, three full
  // rows and 54 columns, so it ends in row 23.
  EXPECT_EQ(row_text(24), blanks(80));
}

// clang-format off
const Typed typed_dates[] = {
    {"a date", "12/31/92\r", "12/31/92"},
    {"spaces", "   \r", "03-01-1993"},
    {"up to the comma", "03-01-93, SPECIAL\r", "03-01-93"},
    {"quoted", "\"MARCH 1, 1993\"\r", "MARCH 1, 1993"},
    {"quoted, unterminated", "\"03-01-1993\r", "03-01-1993"},
    {"trailing spaces", "03-01-93  \r", "03-01-93  "},
    {"Esc clears the line", "abc\x1b~\r", "03-01-1993"},
    {"pasted with line ends", "12/31/92\r\nmore\r", "12/31/92"},
    {"bad UTF-8, cut sequences", "\xff\xfe" "12\xc3/31\x1b[1;5\x1b[C/92\r", "12/31/92"},
    {"control characters are no keys", "\x01\x02\x07 03-01\t\r", "03-01"},
    {"more than 255", std::string(10000, '9') + "\r", std::string(255, '9')},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Dialog, TypedDate, ::testing::ValuesIn(typed_dates),
                         [](const auto& param) { return testing_support::test_name(param.param.name); });

class NoRecord : public Dialog, public ::testing::WithParamInterface<const char*> {};

// Missing, empty, only spaces, no line end: the dialog is skipped, the title
// window stays and the file stays as it was.
TEST_P(NoRecord, SkipsTheDialog) {
  // A null pointer means no file at all, which an empty string could not tell from an empty file.
  const char* contents = GetParam();
  if (contents != nullptr) write_file("LSTMPTS.TXT", contents);
  run("12/31/92\r");
  EXPECT_TRUE(at_prompt.empty()) << "the user was asked";
  EXPECT_EQ(testing_support::page(), title) << "the title window stays";
  EXPECT_EQ(std::filesystem::exists("LSTMPTS.TXT"), contents != nullptr);
  if (contents != nullptr) {
    EXPECT_EQ(read_file("LSTMPTS.TXT"), contents);
  }
}

INSTANTIATE_TEST_SUITE_P(Dialog, NoRecord,
                         ::testing::Values(static_cast<const char*>(nullptr), "", "    ", "02-15-1993"));

// A system call made to fail, by name, and the line that says so.
struct Injection {
  const char* name;
  void (*inject)(platform::files::Io&);
  const char* told;
  friend void PrintTo(const Injection& i, std::ostream* os) { *os << i.name; }
};
class FailedWrite : public Dialog, public ::testing::WithParamInterface<Injection> {};

// A record that cannot be written leaves the old one, the screen says so
// where the fatal report would stand (a line below the prompt's), in the
// console's colours, and the run goes on.
TEST_P(FailedWrite, KeepsTheOldRecordAndSaysSo) {
  write_file("LSTMPTS.TXT", old_record);
  {
    const platform::files::ScopedIo put_back;
    GetParam().inject(platform::files::io());
    run("12/31/92\r");
  }
  EXPECT_FALSE(at_prompt.empty());
  const std::string told = std::string("LSTMPTS.TXT NOT WRITTEN: ") + GetParam().told;
  EXPECT_EQ(row_text(21), blanks(80));
  EXPECT_EQ(row_text(22), told + blanks(80 - static_cast<int>(told.size())));
  EXPECT_EQ(attr_at(22, 1), 0x1F);
  EXPECT_EQ(platform::console().row(), 23);
  EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record);
  EXPECT_EQ(testing_support::entries(), 1);
  EXPECT_TRUE(windows::WROW.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, FailedWrite,
    ::testing::Values(Injection{"no_new_file",
                                [](platform::files::Io& io) {
                                  io.openat = [](int at, const char* path, int flags, mode_t mode) {
                                    const bool makes_one = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
                                    if (!makes_one) return ::openat(at, path, flags, mode);
                                    errno = EIO;
                                    return -1;
                                  };
                                },
                                "ERROR 75"},
                      Injection{"disk_full",
                                [](platform::files::Io& io) {  // a disk too full for a new file and in place
                                  io.write = [](int, const void*, size_t) -> ssize_t {
                                    errno = ENOSPC;
                                    return -1;
                                  };
                                  io.pwrite = [](int, const void*, size_t, off_t) -> ssize_t {
                                    errno = ENOSPC;
                                    return -1;
                                  };
                                },
                                "DISK FULL"},
                      Injection{"no_flush",
                                [](platform::files::Io& io) {
                                  io.fsync = [](int) {
                                    errno = EIO;
                                    return -1;
                                  };
                                },
                                "ERROR 75"},
                      Injection{"in_use",
                                [](platform::files::Io& io) {  // as cifs says another's lock
                                  io.flock = [](int, int) {
                                    errno = EACCES;
                                    return -1;
                                  };
                                },
                                "IN USE ELSEWHERE"},
                      Injection{"read_only",
                                [](platform::files::Io& io) {
                                  io.faccessat = [](int, const char*, int, int) {
                                    errno = EACCES;
                                    return -1;
                                  };
                                },
                                "READ-ONLY"},
                      Injection{"no_rename",
                                [](platform::files::Io& io) {
                                  io.renameat2 = [](int, const char*, int, const char*, unsigned) {
                                    errno = EACCES;
                                    return -1;
                                  };
                                },
                                "ERROR 75"}),
    [](const ::testing::TestParamInfo<Injection>& p) { return std::string(p.param.name); });

// An error raised inside a window routine (here while the date window grows)
// abandons the dialog at once and lands at the reset.
TEST_F(Dialog, AnErrorInsideAWindowRoutineLandsAtTheReset) {
  // Throws only once armed. The listener is attached after the title screen, so the first frame
  // that can fail belongs to the dialog, which is why this test does not use run().
  struct Failing final : platform::FrameListener {
    void on_frame() override {
      if (armed) throw platform::Error(platform::error_number::disk_full);
    }
    bool armed = false;
  } failing;
  write_file("LSTMPTS.TXT", old_record);
  testing_support::ScriptedKeys script("\r", [this] { at_prompt = testing_support::page(); });
  platform::machine().use_keyboard(&script);
  flow::title_screen();
  platform::adapter().set_frame_listener(&failing);
  failing.armed = true;
  // The dialog has to catch the error itself; one that got out would fail the test and skip the
  // two detaching calls below.
  flow::revision_dialog();
  platform::adapter().set_frame_listener(nullptr);
  platform::machine().use_keyboard(nullptr);
  EXPECT_TRUE(at_prompt.empty());
  EXPECT_EQ(read_file("LSTMPTS.TXT"), old_record);
  EXPECT_TRUE(windows::WROW.empty());
}

}  // namespace
