#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Programs of the package built against the window library: against each
# installed library (static and shared), the demo main module with
# find_package and a tiny module with pkg-config; and one that adds the
# source tree with add_subdirectory on the compiler's default standard.
set -euo pipefail
source=${1:?source tree} work=${2:?work directory with the installed prefixes}
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
rm -rf consumers
mkdir -p consumers

# A module on the memory adapter (the installed tests' module).
cp "$source/tests/installed/module/module.cpp" consumers/module.cpp

for kind in static shared; do
  prefix=$work/prefix-$kind
  # The demo, as the package's main module is built.
  cmake -S "$source/demo" -B "consumers/demo-$kind" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "consumers/demo-$kind" >/dev/null
  [ -x "consumers/demo-$kind/vantmain-demo" ] || fail "$kind: the demo did not build against the installed package"
  # find_package: the module links and runs.
  cmake -S "$source/tests/installed/module" -B "consumers/find-$kind/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "consumers/find-$kind/build" >/dev/null || fail "$kind: find_package module did not build"
  LD_LIBRARY_PATH=$prefix/lib "consumers/find-$kind/build/module" || fail "$kind: find_package module did not draw"

  # pkg-config: -I<prefix>/include and nothing else in the compile flags.
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  cflags=$(pkg-config --cflags vantwin | xargs)
  [ "$cflags" = "-I$prefix/include" ] || [ "$(realpath -m "${cflags#-I}")" = "$(realpath "$prefix/include")" ] ||
    fail "$kind: pkg-config --cflags gives $cflags"
  static=$([ $kind = static ] && echo --static || true)
  # shellcheck disable=SC2046,SC2086
  c++ -std=c++20 consumers/module.cpp $cflags $(pkg-config --libs $static vantwin) -o "consumers/pkg-$kind" ||
    fail "$kind: the pkg-config module did not build"
  LD_LIBRARY_PATH=$prefix/lib "consumers/pkg-$kind" || fail "$kind: the pkg-config module did not draw"
  # vantwin(3) as a porter reads it: its example program, built with its
  # SYNOPSIS lines as they stand (the pkg-config one for this library, and
  # the CMake ones), links and runs (without a terminal it says so, 2).
  page=$prefix/share/man/man3/vantwin.3
  unroff() { sed 's/\\-/-/g; s/\\e/\\/g; s/\\&//g'; }
  mkdir -p "consumers/manual-$kind"
  sed -n '/^\.SH EXAMPLES/,/^\.EE/p' "$page" | sed '1,/^\.EX/d; /^\.EE/d' | unroff >"consumers/manual-$kind/module.cpp"
  grep -q "run_on_terminal" "consumers/manual-$kind/module.cpp" || fail "$kind: no example in vantwin(3)"
  lines=$(grep '^\.B c++ ' "$page" | unroff | sed 's/^\.B //')
  plain=$(grep -v -e '--static' <<<"$lines") static_line=$(grep -e '--static' <<<"$lines")
  [ "$(wc -l <<<"$plain")" = 1 ] && [ "$(wc -l <<<"$static_line")" = 1 ] ||
    fail "vantwin(3) has not one line for each library: $lines"
  # The shared library builds with both lines, the static one with --static only.
  for use in static_line $([ $kind = shared ] && echo plain); do
    (cd "consumers/manual-$kind" && eval "${!use} -o module") || fail "$kind: vantwin(3)'s line did not build: ${!use}"
    status=0
    LD_LIBRARY_PATH=$prefix/lib "consumers/manual-$kind/module" </dev/null >/dev/null 2>&1 || status=$?
    [ $status = 2 ] || fail "$kind: vantwin(3)'s example ended with $status without a terminal, not 2"
  done
  if [ $kind = static ]; then
    ! (cd "consumers/manual-$kind" && eval "$plain -o plain") 2>/dev/null ||
      fail "static: the line without --static linked, where the page says it needs --static"
  fi
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(manual LANGUAGES CXX)"
    echo "add_executable(module module.cpp)"
    grep -E '^\.B (find_package|target_link_libraries)\(' "$page" | unroff | sed 's/^\.B //'
  } >"consumers/manual-$kind/CMakeLists.txt"
  grep -q find_package "consumers/manual-$kind/CMakeLists.txt" || fail "$kind: vantwin(3) has no find_package line"
  cmake -S "consumers/manual-$kind" -B "consumers/manual-$kind/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null &&
    cmake --build "consumers/manual-$kind/build" >/dev/null || fail "$kind: vantwin(3)'s CMake lines did not build its example"

  # The checked and faithful forms do not mix by accident: with both
  # namespaces imported a call names two things and is refused, where an
  # int16_t would otherwise pick the silent routine.
  cat >consumers/mixed.cpp <<'CPP'
#include <cstdint>
#include <vantwin/video/checked.hpp>
#include <vantwin/video/primitives.hpp>
#include <vantwin/windows/checked.hpp>
#include <vantwin/windows/windows.hpp>
using namespace vantwin::windows;
using namespace vantwin::windows::checked;
using namespace vantwin::video;
using namespace vantwin::video::checked;
#ifdef ONE
std::int16_t rows = 30;
void open() { OPENWIN(rows, 1, 3, 3, 7, 1, 0, 0); }
#else
void fill() { QFILL(1, 1, 1, 1, 32, 7); }
#endif
CPP
  for one in -DONE -UONE; do
    ! c++ -std=c++20 -fsyntax-only "$one" consumers/mixed.cpp $cflags 2>/dev/null ||
      fail "$kind: both forms imported ($one), a call still compiled"
  done
  sed -i '/using namespace vantwin::windows;/d; /using namespace vantwin::video;/d' consumers/mixed.cpp
  for one in -DONE -UONE; do
    c++ -std=c++20 -fsyntax-only "$one" consumers/mixed.cpp $cflags || fail "$kind: the checked forms alone ($one)"
  done
  # Below C++20 a consumer is told so.
  if c++ -std=c++17 -fsyntax-only consumers/module.cpp $cflags 2>"consumers/cxx17-$kind.err"; then
    fail "$kind: compiled as C++17"
  fi
  grep -q "vantwin needs C++20" "consumers/cxx17-$kind.err" || fail "$kind: C++17: $(head -3 "consumers/cxx17-$kind.err")"
done

# Both libraries installed: find_package's vantwin::vantwin_static and a
# static link from pkg-config --static run on no libvantwin.so, the plain
# link on it.
prefix=$work/prefix-both
cmake -S "$source/tests/installed/module" -B consumers/find-both -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DVANTWIN_TARGET=vantwin::vantwin_static >/dev/null
cmake --build consumers/find-both >/dev/null || fail "both: the vantwin::vantwin_static module did not build"
! readelf -d consumers/find-both/module | grep -qF libvantwin || fail "both: vantwin::vantwin_static links libvantwin.so"
consumers/find-both/module || fail "both: the vantwin::vantwin_static module did not draw"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++20 consumers/module.cpp $(pkg-config --cflags vantwin) -Wl,-Bstatic $(pkg-config --static --libs-only-L --libs-only-l vantwin) \
  -Wl,-Bdynamic -o consumers/pkg-both-static || fail "both: the pkg-config --static module did not build"
! readelf -d consumers/pkg-both-static | grep -qF libvantwin || fail "both: pkg-config --static links libvantwin.so"
consumers/pkg-both-static || fail "both: the pkg-config --static module did not draw"
# shellcheck disable=SC2046
c++ -std=c++20 consumers/module.cpp $(pkg-config --cflags --libs vantwin) -o consumers/pkg-both || fail "both: the pkg-config module did not build"
readelf -d consumers/pkg-both | grep -qF "libvantwin.so." || fail "both: a plain pkg-config link is not on libvantwin.so"
LD_LIBRARY_PATH=$prefix/lib consumers/pkg-both || fail "both: the pkg-config module did not draw"

# The source tree added to another project: the library's targets only, C++20
# from its requirements, no -Werror of ours, nothing of ours installed.
mkdir -p consumers/subdirectory
cp consumers/module.cpp consumers/subdirectory/
cat >consumers/subdirectory/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES CXX)
add_subdirectory("$source" vantstart)
add_executable(module module.cpp)
target_link_libraries(module PRIVATE vantwin::vantwin)
install(TARGETS module)
CMAKE
build=consumers/subdirectory/build
cmake --no-warn-unused-cli -S consumers/subdirectory -B $build -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build $build >/dev/null || fail "add_subdirectory consumer did not build"
$build/module || fail "add_subdirectory consumer did not run"
# As a whole word: a distribution's -Werror=format-security is not ours.
! grep -qE -- '(^|[ "])-Werror([ "]|$)' $build/compile_commands.json || fail "-Werror reached the consumer's build"
targets=$(ninja -C $build -t targets all)
! grep -qE "^(vantstart/)?(tests/|bench/|demo/|vantstart:|libvantflow|vantstart/vantstart:)" <<<"$targets" ||
  fail "the program, tests or benchmarks are built for a consumer: $(grep -E 'vantstart:|vantflow|tests/|bench/' <<<"$targets" | head -3)"
[ ! -e $build/vantstart/vantstart ] || fail "the program was built for a consumer"
cmake --install $build --prefix consumers/subdirectory/prefix >/dev/null
installed=$(cd consumers/subdirectory/prefix && find . -type f | sort)
[ "$installed" = "./bin/module" ] || fail "a consumer's install brings ours along: $installed"
# With VANT_INSTALL the library's package comes along, its licence and
# documents with it, and still no program.
cmake -S consumers/subdirectory -B $build -DVANT_INSTALL=ON >/dev/null
cmake --build $build >/dev/null  # vantwin-keys comes with the package
cmake --install $build --prefix consumers/subdirectory/prefix-ours >/dev/null
for f in lib/libvantwin.a include/vantwin/windows/windows.hpp lib/pkgconfig/vantwin.pc bin/vantwin-keys \
         share/doc/vantwin/LICENSE share/doc/vantwin/README.md share/doc/vantwin/NEWS; do
  [ -e "consumers/subdirectory/prefix-ours/$f" ] || fail "VANT_INSTALL=ON as a subproject: not installed: $f"
done
[ ! -e consumers/subdirectory/prefix-ours/bin/vantstart ] && [ ! -e consumers/subdirectory/prefix-ours/share/doc/vantstart ] ||
  fail "VANT_INSTALL=ON as a subproject installed the program"
echo "consumers: ok"
