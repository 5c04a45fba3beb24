// SPDX-License-Identifier: MIT
#include "flow/revision_dialog.hpp"

#include <chrono>
#include <new>
#include <string>

#include "flow/input_item.hpp"
#include "flow/statement.hpp"
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/line_input/line_input.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/keys.hpp>
#include <vantwin/platform/runtime/date.hpp>
#include <vantwin/windows/windows.hpp>

namespace flow {
namespace {

// The dialog's variables; discarded by the reset with everything else.
struct Dialog {
  std::string last_revision;
  std::string today;
  std::string new_revision;
};

// How long the line that says the date was not recorded stands before the
// hand-over: long enough to be read, short enough not to hold up the main
// module. Keys typed meanwhile are the main module's.
constexpr std::chrono::milliseconds notice_time{1500};

// Why, by files::NotWritten, in its order; "other" says the error number.
constexpr const char* reasons[] = {"IN USE ELSEWHERE", "CHANGED MEANWHILE", "NOT A DATE RECORD",
                                   "READ-ONLY",        "DISK FULL",         nullptr};

std::string why_not_recorded(const vantwin::platform::Error& error) {
  const char* reason = reasons[static_cast<int>(vantwin::platform::files::why_not_written())];
  return reason != nullptr ? reason : "ERROR " + std::to_string(error.number());
}

// Where the fatal report would stand (a line below the cursor), in the
// console's colours, which the main module is handed as they are.
void tell_not_recorded(const vantwin::platform::Error& error) {
  vantwin::platform::Console& console = vantwin::platform::console();
  console.line_end();
  console.print(std::string(record_file) + " NOT WRITTEN: " + why_not_recorded(error), true);
  vantwin::platform::pass_time(notice_time);
}

// The record written; a date kept out is said on the screen, then the
// error goes on to the reset as ever.
void write_record(const std::string& date) {
  namespace files = vantwin::platform::files;
  try {
    files::close(1);
    files::open_for_writing(1, record_file);
    files::write(1, date + "\r\n");
    files::close(1);
  } catch (const vantwin::platform::Error& error) {
    tell_not_recorded(error);
    throw;
  }
}

void trapped_steps(Dialog& d) {
  using namespace vantwin::windows;
  namespace files = vantwin::platform::files;
  vantwin::platform::Console& console = vantwin::platform::console();

  statement(9);
  files::close(1);
  statement(10);
  files::open_for_reading(1, record_file);
  statement(11);
  d.last_revision = files::read_field(1);
  statement(12);
  files::close(1);
  statement(13);
  d.today = vantwin::platform::today();
  statement(14);
  OPENWIN(12, 9, 6, 60, FNATTR(15, 6), 2, 2, 1);
  statement(15);
  WINCENTER(1, "DATE OF LAST REVISION " + d.last_revision + " TODAY " + d.today);
  WINCENTER(2, "SET THE DATE TO BE USED FOR THIS REVISION");
  WINCENTER(3, "HIT ENTER TO USE TODAY'S DATE  ");
  WINCENTER(4, "OR TYPE A COMPLETE NEW DATE              ");
  statement(16);
  console.locate(20, 14);
  statement(17);
  const std::string line =
      vantwin::platform::line_input(console, vantwin::platform::keyboard(), " DATE FOR THIS REVISION ");
  statement(18);
  d.new_revision = first_item(line);
  statement(19);
  if (d.new_revision.empty()) d.new_revision = d.today;
  statement(20);
  CLOSEWIN();
  CLOSEWIN();
  statement(21);
  write_record(d.new_revision);
}

}  // namespace

void revision_dialog() {
  statement(8);  // the error trap is armed
  {
    // Declared outside the try but inside its own block, so its strings are freed before the reset
    // on either way out.
    Dialog dialog;
    try {
      trapped_steps(dialog);
    } catch (const vantwin::platform::Error&) {
      // Trapped: on to the reset, without a message.
    } catch (const std::bad_alloc&) {
    }
  }
  // Reached after success and after a trapped error alike; windows still open after a failure go
  // with the stack, and main_line goes on to chain.
  statement(22);  // the reset: the trap is disarmed
  vantwin::platform::files::close_all();
  vantwin::windows::discard_window_stack();
}

}  // namespace flow
