#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Programs of the package built against the window library three ways: the
# demo main module with find_package, a tiny module with pkg-config, and one
# that adds the source tree with add_subdirectory on the compiler's default
# language standard.
set -euo pipefail
source=${1:?source tree} work=${2:?work directory with the installed prefix}
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
rm -rf demo pkg-config subdirectory

# The demo, as the package's main module is built.
cmake -S "$source/demo" -B demo -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build demo >/dev/null
[ -x demo/vantmain-demo ] || fail "the demo did not build against the installed package"

# A module on the memory adapter: two windows open and close again.
mkdir -p pkg-config
cat >pkg-config/module.cpp <<'CPP'
#include "platform/machine/memory_adapter.hpp"
#include "windows/windows.hpp"

int main() {
  using namespace windows;
  create_window_stack();
  OPENWIN(5, 17, 3, 42, FNATTR(15, 6), 4, 2, 1);
  WINCENTER(1, "VANTRELLO");
  const auto& page = platform::adapter().visible_page();
  const bool drawn = page[2 * (5 * 80 + 33)] == 'V' && page[2 * (5 * 80 + 33) + 1] == 111;
  CLOSEWIN();
  return drawn && page[2 * (5 * 80 + 33)] == 0 ? 0 : 1;
}
CPP
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++20 pkg-config/module.cpp $(pkg-config --cflags --libs vantwin) -o pkg-config/module ||
  fail "the pkg-config module did not build"
pkg-config/module || fail "the pkg-config module did not draw and close its window"

# The source tree added to another project: its own targets only, C++20
# from the library's requirements, no -Werror of ours.
mkdir -p subdirectory
cp pkg-config/module.cpp subdirectory/
cat >subdirectory/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES CXX)
add_subdirectory("$source" vantstart)
add_executable(module module.cpp)
target_link_libraries(module PRIVATE vantwin::vantwin)
CMAKE
cmake --no-warn-unused-cli -S subdirectory -B subdirectory/build -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build subdirectory/build --target module >/dev/null || fail "add_subdirectory consumer did not build"
subdirectory/build/module || fail "add_subdirectory consumer did not run"
! grep -q -- "-Werror" subdirectory/build/compile_commands.json || fail "-Werror reached the consumer's build"
! ninja -C subdirectory/build -t targets all | grep -qE "^(tests/|bench/|demo/)" || fail "tests or benchmarks built for a consumer"
echo "consumers: ok"
