#include "flow/main_line.hpp"

#include "flow/statement.hpp"
#include "flow/title_screen.hpp"
#include "platform/error.hpp"

namespace flow {

void main_line() {
  try {
    title_screen();
  } catch (platform::Error& error) {
    error.set_statement(current_statement());
    throw;
  } catch (const std::bad_alloc&) {
    throw platform::Error(platform::error_number::out_of_memory, current_statement());
  }
}

}  // namespace flow
