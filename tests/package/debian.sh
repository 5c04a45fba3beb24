#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Debian package built from the tree as a packager builds it: debhelper 13
# with `dh $@ --buildsystem=cmake`, the shared library and the static one
# in three binary packages (libvantwin<N>, libvantwin-dev, vantstart), a
# symbols file made from abi/vantwin.symbols for every architecture and
# checked at dpkg-gensymbols' strictest level, Debian's build flags
# (hardening=+all, optimize=+lto), and dh_auto_test running the project's
# default tests (the unit tests). Built again from a path of another length
# without its tests (the nocheck profile), it must give the same packages
# byte for byte; its autopkgtest (the installed tests, tests/installed/)
# then runs on the packages' files, unpacked. The packaging is
# written here, in the test's scratch directory; the tree ships none. The
# build must pass without a compiler warning or a needless library, the
# packages must hold what they should, and lintian must find nothing in the
# upstream tree (tags about the throwaway packaging itself are set aside,
# each with its reason).
set -euo pipefail
source=${1:?source tree} work=${2:?work directory}/debian
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-buildpackage dpkg-checkbuilddeps dh lintian; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (Debian: dpkg-dev debhelper lintian)"; exit 77; }
done
source "$source/tools/abi-lib.sh"
version=$(abi_version "$source")
major=${version%%.*}
lib=libvantwin$major
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
rm -rf "$work"
mkdir -p "$work"
tree=$work/vantstart-$version
log=$work/build.log

# The tree as a release tarball holds it: no VCS, no build trees.
mkdir "$tree"
# make test makes its other build trees beside the source meanwhile, which
# changes the top folder as tar reads it: its status 1 (a file changed
# while read) is taken, any other failure is not.
{ tar -C "$source" --exclude-vcs --anchored --exclude='./build*' --exclude=./debian --warning=no-file-changed \
  -cf - . || [ $? = 1 ]; } | tar -x -C "$tree"
mkdir -p "$tree/debian/source"
cd "$tree/debian"
echo "3.0 (quilt)" >source/format
maintainer="vantstart packaging test <packaging-test@vantrello.example>"
cat >changelog <<EOF
vantstart ($version-1) unstable; urgency=medium

  * Built from the tree by the package test.

 -- $maintainer  $(date -R)
EOF
cat >control <<EOF
Source: vantstart
Section: misc
Priority: optional
Maintainer: $maintainer
Build-Depends: debhelper-compat (= 13), cmake (>= 3.25), libncurses-dev, libattr1-dev, libacl1-dev,
 libgtest-dev <!nocheck>, libbenchmark-dev <!nocheck>, libvterm-dev <!nocheck>
Standards-Version: 4.6.2
Homepage: https://vantrello.example/vantstart
Rules-Requires-Root: no

Package: $lib
Section: libs
Architecture: any
Multi-Arch: same
Depends: \${shlibs:Depends}, \${misc:Depends}
Description: text windows on an emulated text adapter - shared library
 vantwin keeps a stack of text windows that save and restore the cells
 they cover, drawn through direct-video primitives into an emulated 80x25
 colour text adapter, which it shows on the terminal.
 .
 This package holds the shared library.

Package: libvantwin-dev
Section: libdevel
Architecture: any
Multi-Arch: same
Depends: $lib (= \${binary:Version}), \${misc:Depends}
Description: text windows on an emulated text adapter - development files
 vantwin keeps a stack of text windows that save and restore the cells
 they cover, drawn through direct-video primitives into an emulated 80x25
 colour text adapter, which it shows on the terminal.
 .
 This package holds the headers, the CMake package and the pkg-config file.

Package: vantwin-keys
Section: devel
Architecture: any
Depends: \${shlibs:Depends}, \${misc:Depends}
Description: text windows on an emulated text adapter - key printer
 vantwin keeps a stack of text windows that save and restore the cells
 they cover, drawn through direct-video primitives into an emulated 80x25
 colour text adapter, which it shows on the terminal.
 .
 This package holds vantwin-keys, which shows what a terminal sends for
 each key and what the library reads of it.

Package: vantstart
Architecture: any
Depends: \${shlibs:Depends}, \${misc:Depends}
Description: start-up module of the VANTRELLO market-analysis package
 vantstart paints the title screen, asks for the date of this revision,
 records it in LSTMPTS.TXT and hands over to the package's main module.
EOF
cat >rules <<'EOF'
#!/usr/bin/make -f
export DEB_BUILD_MAINT_OPTIONS = hardening=+all optimize=+lto
export DPKG_GENSYMBOLS_CHECK_LEVEL = 4

%:
	dh $@ --buildsystem=cmake

override_dh_auto_configure:
	dh_auto_configure -- -DBUILD_SHARED_LIBS=ON -DVANT_BUILD_STATIC_LIBS=ON \
	  -DBUILD_TESTING=$(if $(filter nocheck,$(DEB_BUILD_OPTIONS) $(DEB_BUILD_PROFILES)),OFF,ON)
EOF
chmod +x rules
# The licence, in the copyright file's own format.
{
  printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'
  printf 'Upstream-Name: vantstart\nSource: https://vantrello.example/vantstart\n\n'
  printf 'Files: *\nCopyright: %s\nLicense: Expat\n' "$(sed -n 's/^Copyright (c) //p' "$tree/LICENSE")"
  sed -n '/^Permission/,$p' "$tree/LICENSE" | sed 's/^$/./; s/^/ /'
} >copyright
echo "usr/lib/*/libvantwin.so.*" >"$lib.install"
printf '%s\n' usr/include/vantwin "usr/lib/*/libvantwin.so" "usr/lib/*/libvantwin.a" "usr/lib/*/pkgconfig/vantwin.pc" \
  "usr/lib/*/cmake/vantwin" \
  >libvantwin-dev.install
compgen -G "$tree/man/*.3*" >/dev/null && echo usr/share/man/man3 >>libvantwin-dev.install
# The key printer is a program: a package of its own, beside the
# Multi-Arch development files.
printf '%s\n' usr/bin/vantwin-keys usr/share/man/man1/vantwin-keys.1 >vantwin-keys.install
printf '%s\n' usr/bin/vantstart usr/share/man/man1/vantstart.1 >vantstart.install
printf '%s\n' README.md NEWS >vantstart.docs
# Debian's copyright file stands for LICENSE, and the documents go where
# dh_installdocs puts them.
printf '%s\n' "usr/share/doc/vantwin/*" "usr/share/doc/vantstart/*" >not-installed
# Every symbol the API exports, at the version that brought it.
abi_dpkg_symbols "$tree" "$lib" >"$lib.symbols"
# The autopkgtest: the installed tests, on the tests built from this source.
mkdir tests
cat >tests/control <<EOF
Tests: installed
Depends: @, @builddeps@, cmake, ninja-build, g++, tmux
Restrictions: allow-stderr
EOF
cat >tests/installed <<'EOF'
#!/bin/sh
# The installed program and library under the end-to-end tests, and a
# module built against the installed package. The tests' helpers are not
# shipped: they are built from this source, or taken from a tree built from
# it already (VANT_TEST_TREE).
set -eu
build=${VANT_TEST_TREE:-${AUTOPKGTEST_TMP:?}/build}
if [ -z "${VANT_TEST_TREE:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=ON
  cmake --build "$build"
fi
cmake -DVANT_E2E_TESTS=ON "$build" >/dev/null
VANT_INSTALLED=${VANT_INSTALLED:-/usr} ctest --test-dir "$build" -L installed -FA installed_package --output-on-failure -j "$(nproc)"
EOF
chmod +x tests/installed

# The build, in the environment a packager's shell has (no make of ours
# around it).
cd "$tree"
missing=$(dpkg-checkbuilddeps 2>&1) || { echo "skipped: $missing"; exit 77; }
# The same tree at a path of another length, built again there without its
# tests, beside the first build (which spends much of its time in its tests
# and in lintian).
again=$work/built-again-from-a-longer-path/vantstart-$version
mkdir -p "$(dirname "$again")"
cp -a "$tree" "$again"
# A group of its own, so that a failure of the first ends the whole of it.
(cd "$again" && exec setsid env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
  dpkg-buildpackage -us -uc -b -Pnocheck >"$work/again.log" 2>&1) &
again_pid=$!
trap '[ -z "${again_pid:-}" ] || kill -- -"$again_pid" 2>/dev/null || true' EXIT
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS="parallel=$(nproc)" \
  dpkg-buildpackage -us -uc -b >"$log" 2>&1 || { tail -60 "$log"; fail "dpkg-buildpackage failed (log: $log)"; }

# Debian's flags reached the compiler (whole words: -Werror=format-security
# is not -Werror), and the compilers and linkers said nothing. make's own
# remarks are not ours to judge.
flags=$(grep -m1 -E -- '(^| )-c ' "$log")
read -r -a wanted <<<"$(cd "$tree" && DEB_BUILD_MAINT_OPTIONS="hardening=+all optimize=+lto" dpkg-buildflags --get CXXFLAGS &&
  DEB_BUILD_MAINT_OPTIONS="hardening=+all optimize=+lto" dpkg-buildflags --get CPPFLAGS)"
[[ " ${wanted[*]} " == *" -flto=auto "* ]] || fail "dpkg-buildflags gives no LTO: ${wanted[*]}"
for flag in "${wanted[@]}"; do
  grep -qF -- " $flag " <<<" $flags " || fail "Debian's $flag did not reach the compiler: $flags"
done
! grep -qE -- "(^| )-Werror( |$)" <<<"$flags" || fail "-Werror in a packager's build: $flags"
warnings=$(grep -E '^[^ :]+:[0-9]+(:[0-9]+)?: warning: |^(cc1plus|lto1|lto-wrapper|collect2|/usr/bin/ld|ld|[a-z0-9_-]*g\+\+[0-9-]*): warning: ' "$log" || true)
[ -z "$warnings" ] || fail "the build warns: $(head -10 <<<"$warnings")"
useless=$(grep -F 'dpkg-shlibdeps: warning' "$log" || true)
[ -z "$useless" ] || fail "needless or missing libraries: $useless"
# dh_auto_test ran the unit tests, and they passed.
grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$log" || fail "dh_auto_test: $(grep -E 'tests passed|tests failed' "$log" || echo 'no tests ran')"
ran=$(grep -oE 'tests passed, 0 tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$')

# What each package holds.
cd "$work"
contents() { dpkg-deb -c "$1"_*.deb | awk '{print $6}' | sed 's|^\./|/|'; }
holds() {  # PACKAGE PATH...
  local package=$1 list
  shift
  list=$(contents "$package")
  for path; do grep -qxF "$path" <<<"$list" || fail "$package does not hold $path"; done
}
holds "$lib" "/usr/lib/$multiarch/libvantwin.so.$major" "/usr/lib/$multiarch/libvantwin.so.$version"
holds libvantwin-dev /usr/include/vantwin/windows/windows.hpp /usr/include/vantwin/export.hpp \
  /usr/include/vantwin/platform/files/files.hpp \
  "/usr/lib/$multiarch/libvantwin.so" "/usr/lib/$multiarch/libvantwin.a" "/usr/lib/$multiarch/pkgconfig/vantwin.pc" \
  "/usr/lib/$multiarch/cmake/vantwin/vantwinConfig.cmake"
holds vantstart /usr/bin/vantstart /usr/share/man/man1/vantstart.1.gz
holds vantwin-keys /usr/bin/vantwin-keys /usr/share/man/man1/vantwin-keys.1.gz
# Of the files' room only the numbered channels (files.hpp) are the API.
internals=$(contents libvantwin-dev | grep -v '/$' | grep -E '/(tests|bench|files)/|encoder\.hpp' |
  grep -vxF /usr/include/vantwin/platform/files/files.hpp || true)
[ -z "$internals" ] || fail "libvantwin-dev holds internals: $internals"
# The program on the shared library, found where the system looks.
dynamic=$(readelf -d "$tree/debian/vantstart/usr/bin/vantstart")
grep -qF "Shared library: [libvantwin.so.$major]" <<<"$dynamic" || fail "vantstart does not need libvantwin.so.$major"
! grep -qE 'RPATH|RUNPATH' <<<"$dynamic" || fail "vantstart carries a run path: $(grep -E 'RPATH|RUNPATH' <<<"$dynamic")"
grep -q BIND_NOW <<<"$dynamic" || fail "vantstart is not linked with -z now"
depends=$(dpkg-deb -f vantstart_*.deb Depends)
grep -qE "(^|, )$lib \(>= $major\.0\.0\)" <<<"$depends" || fail "vantstart depends on $depends"
# pkg-config from /usr: nothing a compiler does not search anyway.
pc=$(PKG_CONFIG_LIBDIR=$tree/debian/libvantwin-dev/usr/lib/$multiarch/pkgconfig pkg-config --cflags --libs vantwin | xargs)
[ "$pc" = "-lvantwin" ] || fail "pkg-config --cflags --libs vantwin from /usr: $pc"

# lintian: nothing about the upstream tree. Set aside, with the reason:
#   initial-upload-closes-no-bugs   the test's changelog closes no bug
lintian --info --display-experimental --pedantic --tag-display-limit 0 --fail-on none ./*.changes >lintian.log 2>&1 ||
  fail "lintian did not run: $(head -5 lintian.log)"
findings=$(grep -E '^[EWIPX]: ' lintian.log | grep -vE ': (initial-upload-closes-no-bugs)( |$)' || true)
[ -z "$findings" ] || fail "lintian: $findings"

# Reproducible: built again from the other path, without its tests, the
# same packages byte for byte (the build path and the nocheck profile
# change nothing shipped).
status=0
wait $again_pid || status=$?
again_pid=
[ $status = 0 ] || { tail -40 "$work/again.log"; fail "the second dpkg-buildpackage failed (log: $work/again.log)"; }
debs=0
for deb in ./*.deb; do
  other=$(dirname "$again")/$(basename "$deb")
  [ -e "$other" ] || fail "the second build made no $(basename "$deb")"
  if ! cmp -s "$deb" "$other"; then
    mkdir -p differ/a differ/b
    dpkg-deb -x "$deb" differ/a
    dpkg-deb -x "$other" differ/b
    fail "$(basename "$deb") differs when built from $again: $(diff -rq differ/a differ/b | head -5)"
  fi
  debs=$((debs + 1))
done
[ "$(find "$(dirname "$again")" -maxdepth 1 -name '*.deb' | wc -l)" = $debs ] || fail "the second build made other packages"

# The autopkgtest, on the packages' files unpacked (not installed on this
# machine), with the tests dh_auto_test built.
for deb in ./*.deb; do dpkg-deb -x "$deb" root; done
build_dir=$tree/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
(cd "$tree" && VANT_INSTALLED=$work/root/usr VANT_TEST_TREE=$build_dir debian/tests/installed) >autopkgtest.log 2>&1 ||
  { tail -40 autopkgtest.log; fail "the autopkgtest failed (log: $work/autopkgtest.log)"; }
installed=$(grep -oE 'tests passed, 0 tests failed out of [0-9]+' autopkgtest.log | grep -oE '[0-9]+$' || echo 0)
[ "$installed" -gt 0 ] || fail "the autopkgtest ran no test: $(tail -5 autopkgtest.log)"
echo "debian: ok ($ran unit tests in dh_auto_test; $debs packages the same from another path; $installed installed tests on the packages; pkg-config from /usr: $pc; lintian: $(grep -cE '^[EWIPX]: ' lintian.log) set aside)"
