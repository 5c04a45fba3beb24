// SPDX-License-Identifier: MIT
#include <vantwin/platform/call_error.hpp>

namespace vantwin::platform {

// A fault without a case of its own gets 5, so a new one meant to carry 6 or 9 has to be listed
// here.
int error_number_of(Fault fault) {
  switch (fault) {
    case Fault::out_of_range: return error_number::overflow;
    case Fault::too_many_windows:
    case Fault::save_area_full:
    case Fault::block_too_small: return error_number::subscript_out_of_range;
    default: return error_number::illegal_function_call;
  }
}

// message_ has to stay declared before what_, which is built from it; routine_ keeps only the
// pointer, so its text must outlive the error.
CallError::CallError(Fault fault, const char* routine, std::string detail)
    : Error(error_number_of(fault)),
      fault_(fault),
      routine_(routine),
      message_(std::string(routine) + ": " + std::move(detail)),
      what_(message_ + " (error " + std::to_string(number()) + ")") {}

CallError::~CallError() = default;

const char* CallError::what() const noexcept { return what_.c_str(); }

// Both bounds are allowed values: within 1 to 16, 16 is returned and 17 throws.
int checked_range(int value, int low, int high, const char* routine, const char* parameter) {
  if (value < low || value > high)
    throw CallError(Fault::out_of_range, routine,
                    std::string(parameter) + " " + std::to_string(value) + " is outside " + std::to_string(low) +
                        " to " + std::to_string(high));
  return value;
}

std::int16_t checked_i16(int value, const char* routine, const char* parameter) {
  // The check comes first, so the cast cannot change the number: 40000 throws instead of wrapping
  // to -25536.
  return static_cast<std::int16_t>(checked_range(value, INT16_MIN, INT16_MAX, routine, parameter));
}

}  // namespace vantwin::platform
