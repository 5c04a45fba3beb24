// SPDX-License-Identifier: MIT
// A next module on a kept screen: writes where its console found the
// cursor to cursor.txt, then prints HERE there.
#include <cstdio>

#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/terminal/session.hpp>

int main() {
  return vantwin::platform::run_on_terminal(
      [] {
        auto& console = vantwin::platform::console();
        if (std::FILE* f = std::fopen("cursor.txt", "w")) {
          std::fprintf(f, "%d %d\n", console.row(), console.column());
          std::fclose(f);
        }
        console.print("HERE", false);
      },
      true);
}
