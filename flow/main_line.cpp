// SPDX-License-Identifier: MIT
#include "flow/main_line.hpp"

#include <new>

#include "flow/revision_dialog.hpp"
#include "flow/statement.hpp"
#include "flow/title_screen.hpp"
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/runtime/chain.hpp>

namespace flow {

void main_line() {
  try {
    title_screen();
    // An Error while reading or writing the record is trapped inside, so the hand-over below still
    // follows.
    revision_dialog();
    statement(23);
    vantwin::platform::chain(main_module);
  } catch (vantwin::platform::Error& error) {
    // Caught by reference, so the bare throw passes on the same object with its statement set, 23
    // for a failed chain.
    error.set_statement(current_statement());
    throw;
  } catch (const std::bad_alloc&) {
    throw vantwin::platform::Error(vantwin::platform::error_number::out_of_memory, current_statement());
  }
}

}  // namespace flow
