// SPDX-License-Identifier: MIT
#include "flow/main_line.hpp"

#include <new>

#include "flow/revision_dialog.hpp"
#include "flow/statement.hpp"
#include "flow/title_screen.hpp"
#include "platform/runtime/chain.hpp"
#include "platform/runtime/error.hpp"

namespace flow {

void main_line() {
  try {
    title_screen();
    revision_dialog();
    statement(23);
    platform::chain(main_module);
  } catch (platform::Error& error) {
    error.set_statement(current_statement());
    throw;
  } catch (const std::bad_alloc&) {
    throw platform::Error(platform::error_number::out_of_memory, current_statement());
  }
}

}  // namespace flow
