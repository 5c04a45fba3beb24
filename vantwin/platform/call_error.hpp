// SPDX-License-Identifier: MIT
#pragma once
// The error the checked forms of the library's routines throw where the
// faithful ones do nothing, write a message, or wrap a number: an Error
// (error.hpp) with the old runtime's number for such a call (5 illegal
// function call, 6 overflow, 9 subscript out of range), so that a main
// line's one trap and run_on_terminal's report take it as they take any;
// and which fault it was, in which routine, in words.
#include <cstdint>
#include <string>

#include <vantwin/export.hpp>
#include <vantwin/platform/error.hpp>

namespace vantwin::platform {

namespace error_number {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int subscript_out_of_range = 9;
}  // namespace error_number

enum class Fault : std::uint8_t {
  out_of_range,      // 6: a number outside what the parameter holds
  no_window_stack,   // 5: create_window_stack() was not called
  too_many_windows,  // 9: 30 windows are open
  save_area_full,    // 9: the window's cells do not fit into WSAVE
  too_small,         // 5: a height or width below 1 (DRAWFRAME: below 3)
  off_screen,        // 5: cells outside the 80x25 screen
  no_window_open,    // 5: a window routine with no window open
  bad_mode,          // 5: a WINPRINT mode other than 1-6
  not_cp437,         // 5: a character code page 437 lacks, or bytes that are not UTF-8
  block_too_small,   // 9: a QSAVE/QREST block shorter than height x width
};

// The old runtime's error number for `fault`.
VANTWIN_EXPORT int error_number_of(Fault fault);

class VANTWIN_EXPORT CallError : public Error {
 public:
  // `routine` is a string literal ("OPENWIN").
  CallError(Fault fault, const char* routine, std::string detail);
  // Out of line, so that the vtable and typeinfo are the library's alone,
  // exported the same from every build.
  ~CallError() override;
  Fault fault() const noexcept { return fault_; }
  const char* routine() const noexcept { return routine_; }
  // "OPENWIN: 30 windows are open".
  const std::string& message() const noexcept { return message_; }
  // The words and the number, for whatever catches std::exception:
  // "OPENWIN: 30 windows are open (error 9)". The page's report stays
  // report(), "Error 9 at pgm-ctr:0", as for every Error.
  const char* what() const noexcept override;

 private:
  Fault fault_;
  const char* routine_;
  std::string message_;
  std::string what_;
};

// `value` as a 16-bit parameter of `routine`, or error 6 naming it.
VANTWIN_EXPORT std::int16_t checked_i16(int value, const char* routine, const char* parameter);

// `value` within [low, high], or error 6 naming it.
VANTWIN_EXPORT int checked_range(int value, int low, int high, const char* routine, const char* parameter);

}  // namespace vantwin::platform
