// SPDX-License-Identifier: MIT
#include "flow/revision_dialog.hpp"

#include <new>
#include <string>

#include "flow/input_item.hpp"
#include "flow/statement.hpp"
#include <vantwin/platform/runtime/console.hpp>
#include <vantwin/platform/runtime/date.hpp>
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/runtime/files.hpp>
#include <vantwin/platform/runtime/keys.hpp>
#include <vantwin/platform/runtime/line_input.hpp>
#include <vantwin/windows/windows.hpp>

namespace flow {
namespace {

// The dialog's variables; discarded by the reset with everything else.
struct Dialog {
  std::string last_revision;
  std::string today;
  std::string new_revision;
};

// The numbers set here matter only while the steps run: revision_dialog swallows an Error and then
// sets 22.
void trapped_steps(Dialog& d) {
  using namespace vantwin::windows;
  namespace files = vantwin::platform::files;
  vantwin::platform::Console& console = vantwin::platform::console();

  statement(9);
  files::close(1);
  statement(10);
  // An Error from here, such as file not found, leaves before the window opens, so no date is
  // asked for and none is written.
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
  // The date window takes rows 12 to 17, so the prompt on row 20 stands below it.
  console.locate(20, 14);
  statement(17);
  const std::string line =
      vantwin::platform::line_input(console, vantwin::platform::keyboard(), " DATE FOR THIS REVISION ");
  statement(18);
  d.new_revision = first_item(line);
  statement(19);
  // Besides a blank line, a typed "" or a line that starts with a comma gives an empty item and so
  // today's date.
  if (d.new_revision.empty()) d.new_revision = d.today;
  statement(20);
  // The first call closes the date window, the second the title window that title_screen left
  // open, so title_screen must have run before.
  CLOSEWIN();
  CLOSEWIN();
  statement(21);
  files::close(1);
  files::open_for_writing(1, record_file);
  files::write(1, d.new_revision + "\r\n");
  files::close(1);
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
