// SPDX-License-Identifier: MIT
#pragma once
// The platform's fatal-error report, for an error the main line did not
// trap: every channel closed, the console in light grey on black, a line
// end, then "Error N at pgm-ctr:M" and a line end.
#include <vantwin/platform/error.hpp>

namespace vantwin::platform {

// The report on the page, at the console's cursor. Throws std::bad_alloc
// when even that finds no memory.
void report_on_page(const Error& error);

// The same text written plainly to standard output, for when memory ran out
// before there was a page or even for putting the report on it. Allocates
// nothing.
void report_plainly(const Error& error) noexcept;

}  // namespace vantwin::platform
