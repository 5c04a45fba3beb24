// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdio>

#include <vantwin/platform/files/files.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/runtime/report.hpp>

namespace vantwin::platform {

// Reports a fatal error by one of two ways, through the console or by write() to standard output.
// Both close the file channels first; the plain way formats into a buffer on the stack and never
// asks for the console.
void report_on_page(const Error& error) {
  files::close_all();
  Console& c = console();
  c.set_foreground(7);
  c.set_background(0);
  c.line_end();
  c.print(error.report(), true);
}

void report_plainly(const Error& error) noexcept {
  files::close_all();
  char text[64];
  const int n = std::snprintf(text, sizeof text, "\n%s\n", error.report());
  // write() may take only part of the text, so the rest is tried again until it fails.
  for (const char* p = text; n > 0 && p < text + n;) {
    const ssize_t written = ::write(STDOUT_FILENO, p, static_cast<std::size_t>(text + n - p));
    if (written <= 0) break;
    p += written;
  }
}

}  // namespace vantwin::platform
