#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the project as a packager would (no tests, so no GoogleTest, no
# benchmark library, no libvterm) and installs it into a prefix of its own.
set -euo pipefail
source=${1:?source tree} work=${2:?work directory}
rm -rf "$work"
cmake --no-warn-unused-cli -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$work/build" >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work/prefix"
for f in bin/vantstart lib/libvantwin.a include/vantwin/windows/windows.hpp include/vantwin/video/primitives.hpp \
         include/vantwin/platform/terminal/session.hpp share/man/man1/vantstart.1 \
         lib/cmake/vantwin/vantwinConfig.cmake lib/cmake/vantwin/vantwinConfigVersion.cmake lib/pkgconfig/vantwin.pc; do
  [ -e "$f" ] || fail "not installed: $f"
done
# Only what a user of the library includes: no internals, no test helpers.
for f in include/vantwin/tests include/vantwin/bench include/vantwin/platform/terminal/encoder.hpp \
         include/vantwin/windows/geometry.hpp include/vantwin/platform/runtime/file_io.hpp; do
  [ ! -e "$f" ] || fail "installed, but internal: $f"
done
[ "$(bin/vantstart --version)" = "vantstart $(sed -n 's/^  VERSION \(.*\)/\1/p' "$source/CMakeLists.txt")" ] ||
  fail "version: $(bin/vantstart --version)"
echo "install: ok"
