// SPDX-License-Identifier: MIT
// A next module on the library that draws nothing: run after vantstart on a
// kept screen, what it sends is its first frame over the machine handed on,
// which should repeat nothing the terminal shows already.
#include <vantwin/platform/terminal/session.hpp>

int main() { return vantwin::platform::run_on_terminal([] {}, true); }
