// SPDX-License-Identifier: MIT
#include <cstdio>
#include <ctime>

#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/runtime/date.hpp>

namespace vantwin::platform {
std::string today() {
  const std::time_t when = machine().now();
  std::tm local{};
  localtime_r(&when, &local);
  // The year is kept to four digits so that the text is always ten long.
  const auto year = static_cast<unsigned>(local.tm_year + 1900) % 10000U;
  char text[32];
  std::snprintf(text, sizeof text, "%02u-%02u-%04u", static_cast<unsigned>(local.tm_mon + 1) % 100U,
                static_cast<unsigned>(local.tm_mday) % 100U, year);
  return text;
}

}  // namespace vantwin::platform
