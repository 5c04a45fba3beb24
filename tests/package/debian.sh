#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The build a distribution runs: plain CMake with Debian's build flags
# (hardening, fortify, LTO), a shared library, installed into a staging
# directory with DESTDIR. It must build without a warning and stage only
# under the prefix.
set -euo pipefail
source=${1:?source tree} work=${2:?work directory}
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-buildflags >/dev/null || { echo "no dpkg-buildflags: skipped"; exit 77; }
dir=$work/debian
rm -rf "$dir"
export DEB_BUILD_MAINT_OPTIONS="hardening=+all optimize=+lto"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
  cmake --no-warn-unused-cli -S "$source" -B "$dir/build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; fail "configure"; }
cmake --build "$dir/build" --verbose >"$dir.build.log" 2>&1 || { tail -30 "$dir.build.log"; fail "build"; }
grep -q -- "-flto" "$dir.build.log" || fail "Debian's flags did not reach the compiler"
! grep -n "warning:" "$dir.build.log" || fail "the build warns"
DESTDIR=$dir/stage cmake --install "$dir/build" >/dev/null
staged=$(cd "$dir/stage" && find . -type f -o -type l | sort)
! grep -vq '^\./usr/' <<<"$staged" || fail "staged outside /usr: $(grep -v '^\./usr/' <<<"$staged")"
for f in usr/bin/vantstart usr/share/doc/vantstart/LICENSE usr/share/man/man1/vantstart.1 \
         usr/include/vantwin/windows/windows.hpp; do
  [ -e "$dir/stage/$f" ] || fail "not staged: $f"
done
[ -n "$(find "$dir/stage/usr/lib" -name libvantwin.so.1)" ] || fail "libvantwin.so.1 not staged"
readelf -d "$dir/stage/usr/bin/vantstart" | grep -q BIND_NOW || fail "vantstart is not linked with -z now"
echo "debian: ok"
