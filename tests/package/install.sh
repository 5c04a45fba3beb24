#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the project as a packager would (no tests, so no GoogleTest, no
# benchmark library, no libvterm), once with a static library, once with a
# shared one and once with both (VANT_BUILD_STATIC_LIBS, as distributions
# ship them), and installs each into a prefix of its own; the last also
# into a staged /usr (DESTDIR), for the installed tests (tests/installed/).
set -euo pipefail
source=${1:?source tree} work=${2:?work directory}
rm -rf "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/^  VERSION \(.*\)/\1/p' "$source/CMakeLists.txt")
major=${version%%.*}

for kind in static shared both; do
  shared=$([ $kind = static ] && echo OFF || echo ON)
  both=$([ $kind = both ] && echo ON || echo OFF)
  cmake --no-warn-unused-cli -S "$source" -B "$work/build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=$shared -DVANT_BUILD_STATIC_LIBS=$both \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
  cmake --build "$work/build-$kind" >/dev/null
  cmake --install "$work/build-$kind" --prefix "$work/prefix-$kind" >/dev/null
  cd "$work/prefix-$kind"
  for f in bin/vantstart include/vantwin/windows/windows.hpp include/vantwin/video/primitives.hpp \
           include/vantwin/platform/terminal/session.hpp include/vantwin/platform/machine/cp437.hpp \
           include/vantwin/platform/machine/machine.hpp include/vantwin/platform/files/files.hpp \
           include/vantwin/export.hpp share/man/man1/vantstart.1 \
           share/doc/vantstart/LICENSE share/doc/vantstart/README.md share/doc/vantstart/NEWS \
           share/doc/vantwin/LICENSE share/doc/vantwin/README.md share/doc/vantwin/NEWS \
           lib/cmake/vantwin/vantwinConfig.cmake lib/cmake/vantwin/vantwinConfigVersion.cmake lib/pkgconfig/vantwin.pc; do
    [ -e "$f" ] || fail "$kind: not installed: $f"
  done
  # Only what a user of the library includes: no internals, no test helpers.
  for f in include/vantwin/tests include/vantwin/bench include/vantwin/platform/terminal/encoder.hpp \
           include/vantwin/windows/geometry.hpp include/vantwin/platform/files/file_io.hpp \
           include/vantwin/platform/files/channels.hpp include/vantwin/platform/machine/machine_parts.hpp; do
    [ ! -e "$f" ] || fail "$kind: installed, but internal: $f"
  done
  # The name and version first, then the copyright and the licence.
  answer=$(bin/vantstart --version)
  [ "$(head -1 <<<"$answer")" = "vantstart $version" ] || fail "$kind: version: $answer"
  grep -qx "Copyright (C) [0-9]* the vantstart authors" <<<"$answer" && grep -q "^License MIT" <<<"$answer" ||
    fail "$kind: --version without the copyright and the licence: $answer"
  grep -q "^\.TH VANTSTART 1 [0-9-]* \"vantstart $version\"" share/man/man1/vantstart.1 ||
    fail "$kind: man page version: $(grep '^\.TH' share/man/man1/vantstart.1)"
  cd - >/dev/null
done

cd "$work/prefix-static"
[ -e lib/libvantwin.a ] && [ ! -e lib/libvantwin.so ] || fail "static: not a static library"
cd "$work/prefix-shared"
[ -e lib/libvantwin.so ] && [ ! -e lib/libvantwin.a ] || fail "shared: not a shared library"
cd "$work/prefix-both"
[ -e lib/libvantwin.a ] && [ -e "lib/libvantwin.so.$version" ] || fail "both: not the shared library and the static one"
readelf -d bin/vantstart | grep -qF "Shared library: [libvantwin.so.$major]" || fail "both: vantstart does not run on libvantwin.so.$major"
# pkg-config: the shared library's flags, and with --static the system
# libraries the archive needs; a shared library alone needs none.
for kind in shared both; do
  libs=$(PKG_CONFIG_LIBDIR=$work/prefix-$kind/lib/pkgconfig pkg-config --libs vantwin | xargs)
  [ "$libs" = "-L$work/prefix-$kind/lib/pkgconfig/../../lib -lvantwin" ] || fail "$kind: pkg-config --libs vantwin: $libs"
  static=$(PKG_CONFIG_LIBDIR=$work/prefix-$kind/lib/pkgconfig pkg-config --static --libs vantwin | xargs)
  private=${static#"$libs"}
  case $kind in
    shared) [ -z "$private" ] || fail "shared: pkg-config --static adds $private" ;;
    both) [[ "$private" =~ ^\ -l[a-z]+\ -lattr\ -lacl$ ]] || fail "both: pkg-config --static --libs vantwin: $static" ;;
  esac
done
echo "pkg-config --static --libs vantwin beside the shared library: $static"
cd "$work/prefix-shared"
[ "$(readlink lib/libvantwin.so)" = "libvantwin.so.$major" ] || fail "shared: libvantwin.so links to $(readlink lib/libvantwin.so)"
[ -e "lib/libvantwin.so.$version" ] || fail "shared: no libvantwin.so.$version"
soname=$(objdump -p "lib/libvantwin.so.$version" | awk '/SONAME/ {print $2}')
[ "$soname" = "libvantwin.so.$major" ] || fail "shared: SONAME $soname"
# The API and nothing else of ours is exported.
exported=$(nm -DC --defined-only "lib/libvantwin.so.$version" | grep -F ' vantwin::' || true)
for api in 'vantwin::windows::OPENWIN' 'vantwin::windows::WCOUNT' 'vantwin::video::QPRINT' 'vantwin::platform::console()' \
           'vantwin::platform::utf8_to_cp437' 'vantwin::platform::run_on_terminal' 'typeinfo for vantwin::platform::Error'; do
  grep -qF "$api" <<<"$exported" || fail "shared: $api is not exported"
done
internal=$(grep -E 'Encoder|Presenter|InputDecoder|TerminalCaps|tty::|terminfo::|files::io|replace_file|geometry|growth' <<<"$exported" || true)
[ -z "$internal" ] || fail "shared: internals exported: $(head -5 <<<"$internal")"

# The program on the shared library: the one installed beside it, found
# from where the program lies.
readelf -d bin/vantstart | grep -qF "Shared library: [libvantwin.so.$major]" || fail "shared: vantstart does not need libvantwin.so.$major"
[ "$(readelf -d bin/vantstart | grep -oE '(RPATH|RUNPATH).*\[.*\]' | grep -oE '\[.*\]')" = '[$ORIGIN/../lib]' ] ||
  fail "shared: vantstart's run path: $(readelf -d bin/vantstart | grep -E 'RPATH|RUNPATH')"
loaded=$(env -u LD_LIBRARY_PATH ldd bin/vantstart | awk '/libvantwin/ {print $3}')
[ "$(realpath "$loaded")" = "$(realpath "lib/libvantwin.so.$version")" ] || fail "shared: vantstart loads ${loaded:-nothing}"

# The library's runtime alone (a distribution's libvantwin package): the
# library and its licence, nothing else.
cmake --install "$work/build-shared" --component Runtime --prefix "$work/runtime-only" >/dev/null
runtime=$(cd "$work/runtime-only" && find . -type f -o -type l | sort | xargs)
[ "$runtime" = "./lib/libvantwin.so.$major ./lib/libvantwin.so.$version ./share/doc/vantwin/LICENSE ./share/doc/vantwin/NEWS ./share/doc/vantwin/README.md" ] ||
  fail "the Runtime component holds: $runtime"

# pkg-config: canonical paths under /usr and /usr/local (staged), paths
# from the file under any other prefix, which can then be moved.
pc() { PKG_CONFIG_LIBDIR=$1 pkg-config --cflags --libs vantwin | xargs; }
for system in /usr /usr/local; do
  DESTDIR=$work/stage cmake --install "$work/build-shared" --prefix $system >/dev/null
  flags=$(pc "$work/stage$system/lib/pkgconfig")
  expected=$([ $system = /usr ] && echo "-lvantwin" || echo "-I/usr/local/include -L/usr/local/lib -lvantwin")
  [ "$flags" = "$expected" ] || fail "pkg-config from $system: $flags"
  echo "pkg-config --cflags --libs vantwin from $system: $flags"
done
cp -a "$work/prefix-shared" "$work/moved"
flags=$(pc "$work/moved/lib/pkgconfig")
[ "$flags" = "-I$work/moved/lib/pkgconfig/../../include -L$work/moved/lib/pkgconfig/../../lib -lvantwin" ] ||
  fail "pkg-config from a moved prefix: $flags"
echo "pkg-config --cflags --libs vantwin from a moved prefix: $flags"
rm -rf "$work/moved" "$work/stage" "$work/runtime-only"
DESTDIR=$work/destdir cmake --install "$work/build-both" --prefix /usr >/dev/null

# The man pages are clean for mandoc's linter: the program's, and the
# library's section 3 pages, as many as the tree has; the program's for
# groff's warnings too.
pages=(share/man/man1/vantstart.1)
shopt -s nullglob
sources=("$source"/man/*.3 "$source"/man/*.3.in)
pages+=(share/man/man3/*.3)
[ $((${#pages[@]} - 1)) = ${#sources[@]} ] || fail "man3: ${#sources[@]} pages in man/, $((${#pages[@]} - 1)) installed"
for page in "${pages[@]}"; do
  if command -v mandoc >/dev/null; then
    lint=$(mandoc -Tlint "$page" 2>&1 || true)
    [ -z "$lint" ] || fail "mandoc -Tlint: $lint"
  fi
  if command -v groff >/dev/null && [ "$page" = share/man/man1/vantstart.1 ]; then
    lint=$(groff -ww -z -man "$page" 2>&1 || true)
    [ -z "$lint" ] || fail "groff -ww: $lint"
  fi
done
echo "install: ok"
