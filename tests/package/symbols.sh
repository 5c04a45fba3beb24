#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the shared library exports, built with g++ and with clang++, each at
# -O0, at -O2 and at -O2 with LTO: every time exactly abi/vantwin.symbols,
# names in namespace vantwin alone, each in the version node of its SONAME
# (-O0 is where clang lets out std:: helpers that return our types). After a
# change of the API on purpose, tools/update-abi rewrites the list (review
# its diff). A compiler that is not installed is skipped, and said so.
set -euo pipefail
source=${1:?source tree} work=${2:?work directory}/abi
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$source/tools/abi-lib.sh"
major=$(abi_version "$source")
major=${major%%.*}
rm -rf "$work"
mkdir -p "$work"

# The committed list itself: the API only, every name versioned.
grep -v '^#' "$source/abi/vantwin.symbols" >"$work/expected"
node=VANTWIN_$major
kinds='(typeinfo for |typeinfo name for |vtable for |VTT for |guard variable for |(non-)?virtual thunk to )?'
stray=$(grep -vxE "$node|$kinds(vantwin::.*)@@$node" "$work/expected" || true)
[ -z "$stray" ] || fail "abi/vantwin.symbols holds names outside vantwin or node $node: $(head -5 <<<"$stray")"

names=() pids=()
for cxx in g++ clang++; do
  command -v "$cxx" >/dev/null || { echo "skipped: no $cxx"; continue; }
  # As developers build (-O0), as distributions do without LTO and with it.
  for variant in O0 O2 O2-lto; do
    case $variant in O0) flags=-O0 ;; O2) flags="" ;; O2-lto) flags=-flto ;; esac
    abi_build "$source" "$work/$cxx-$variant" "$cxx" "$flags" &
    names+=("$cxx-$variant") pids+=($!)
  done
done
[ ${#names[@]} -gt 0 ] || { echo "skipped: neither g++ nor clang++"; exit 77; }
for i in "${!names[@]}"; do wait "${pids[$i]}" || fail "${names[$i]}: the library did not build"; done
# Installed alone (VANT_BUILD_PROGRAM=OFF), the library brings its licence.
for f in LICENSE README.md NEWS; do
  [ -e "$work/${names[0]}/prefix/share/doc/vantwin/$f" ] || fail "a library-only install has no share/doc/vantwin/$f"
done

for name in "${names[@]}"; do
  abi_symbols "$(abi_library "$work/$name")" >"$work/$name.symbols"
  diff -u "$work/expected" "$work/$name.symbols" >"$work/$name.diff" ||
    fail "$name exports other symbols than abi/vantwin.symbols (tools/update-abi, if the API changed on purpose):
$(head -40 "$work/$name.diff")"
  echo "$name: $(wc -l <"$work/$name.symbols") symbols, as listed"
done
echo "symbols: ok"
