#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shared library's ABI against the last release's (abi/vantwin-X.Y.Z.abi,
# abidw's dump of it): under the same SONAME only additions, and once this
# version is released (NEWS gives its day) nothing at all;
# a break is declared by the next SONAME, which NEWS names. The library is
# the g++ build of the symbols test. At a release, tools/update-abi
# baseline makes the release's dump the new baseline.
set -euo pipefail
source=${1:?source tree} work=${2:?work directory}/abi
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v abidiff >/dev/null && command -v abidw >/dev/null ||
  { echo "skipped: no abidiff and abidw (Debian: abigail-tools)"; exit 77; }
source "$source/tools/abi-lib.sh"

shopt -s nullglob
baselines=("$source"/abi/vantwin-*.abi)
[ ${#baselines[@]} = 1 ] || fail "not one baseline in abi/: ${baselines[*]:-none}"
baseline=${baselines[0]}
base_version=$(basename "$baseline" .abi)
base_version=${base_version#vantwin-}
base_soname=$(grep -om1 "soname='[^']*'" "$baseline" | cut -d"'" -f2)
base_major=${base_soname##*.so.}

version=$(abi_version "$source")
major=${version%%.*}
# NEWS begins with this version and its day, or "unreleased", as
# CMakeLists.txt has them.
heading=$(grep -m1 -E '^[0-9]+\.[0-9]+\.[0-9]+ \(' "$source/NEWS")
day=$(sed -n 's/^set(VANT_RELEASE_DAY \(.*\))$/\1/p' "$source/CMakeLists.txt")
[ "$heading" = "$version ($day)" ] || fail "NEWS begins with $heading, CMakeLists.txt says $version ($day)"
released=$([ "$heading" = "$version (unreleased)" ] && echo no || echo yes)
news=$(awk -v v="$version" '$1 == v {on = 1; next} /^[0-9]+\.[0-9]+\.[0-9]+ \(/ {on = 0} on' "$source/NEWS")

mkdir -p "$work"
[ -n "$(abi_library "$work/g++-O2" 2>/dev/null)" ] || abi_build "$source" "$work/g++-O2" g++
abi_dump "$work/g++-O2" "$work/current.abi"
status=0
abidiff "$baseline" "$work/current.abi" >"$work/abidiff.txt" 2>&1 || status=$?
(((status & 3) == 0)) || fail "abidiff could not compare (status $status): $(head -5 "$work/abidiff.txt")"
report=$(head -40 "$work/abidiff.txt")

if [ "$major" = "$base_major" ]; then
  # Additions aside, any change (a type's size or layout, a removal) breaks
  # what modules built against the release rely on; abidiff alone counts
  # only removals as incompatible.
  changed=0
  abidiff --no-added-syms "$baseline" "$work/current.abi" >"$work/changed.txt" 2>&1 || changed=$?
  (((changed & 12) == 0)) || fail "changed under the same SONAME libvantwin.so.$major as $base_version:
$(head -40 "$work/changed.txt")"
  if [ "$released" = yes ] && [ "$version" = "$base_version" ] && (((status & 4) != 0)); then
    fail "the ABI of $version changed after its release:
$report"
  fi
  echo "abi: compatible with $base_version$( (((status & 4) != 0)) && echo ", with additions" || true)"
elif [ "$major" = $((base_major + 1)) ]; then
  grep -q "libvantwin\.so\.$major" <<<"$news" || fail "SONAME libvantwin.so.$major, but NEWS for $version does not say so"
  echo "abi: a new SONAME, libvantwin.so.$major after $base_version's libvantwin.so.$base_major (NEWS says so):"
  sed -n '1,6p' "$work/abidiff.txt"
else
  fail "SONAME libvantwin.so.$major after $base_version's libvantwin.so.$base_major"
fi
echo "abi: ok"
