# SPDX-License-Identifier: MIT
# What tools/update-abi and the package tests share: the window library
# alone, built shared with debugging information and installed, the list of
# what it exports, and its ABI as abidw writes it. Sourced, not run.

# abi_build SOURCE DIR CXX [FLAGS]: the shared library of the tree SOURCE,
# built in DIR with CXX and FLAGS (compile and link) and installed into
# DIR/prefix; its log in DIR.log.
abi_build() {
  local source=$1 dir=$2 cxx=$3 flags=${4:-}
  # The tree's own path stays out of the debugging information.
  cmake --no-warn-unused-cli -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-g -O2 -ffile-prefix-map=$source=. $flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DVANT_BUILD_PROGRAM=OFF \
    -DVANT_INSTALL=ON >"$dir.log" 2>&1 &&
    cmake --build "$dir" >>"$dir.log" 2>&1 &&
    cmake --install "$dir" --prefix "$dir/prefix" >>"$dir.log" 2>&1 || {
    tail -20 "$dir.log" >&2
    return 1
  }
}

# abi_library DIR: the path of the library abi_build installed there.
abi_library() { find "$1/prefix" -name 'libvantwin.so.*.*' -type f | head -1; }

# abi_symbols LIBRARY: what it exports, demangled, with the version of each,
# one a line, sorted.
abi_symbols() {
  nm -DC --defined-only --with-symbol-versions "$1" | sed -E 's/^[0-9a-f]* +[A-Za-z] //' | LC_ALL=C sort
}

# abi_dump DIR OUT: the ABI of the library installed in DIR/prefix, as far
# as its installed headers declare it, written to OUT with no path of this
# machine in it.
abi_dump() {
  abidw --no-corpus-path --no-comp-dir-path --short-locs --drop-private-types \
    --headers-dir "$1/prefix/include" --out-file "$2" "$(abi_library "$1")"
}

# abi_version SOURCE: the version the tree's CMakeLists.txt sets.
abi_version() { sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' "$1/CMakeLists.txt"; }

# abi_dpkg_symbols SOURCE PACKAGE: a dpkg symbols file for PACKAGE made
# from abi/vantwin.symbols, every symbol at the major version, true on 32-
# and 64-bit architectures alike: a name that spells a type of the word's
# width differently on each is listed once for each, tagged arch-bits.
abi_dpkg_symbols() {
  local source=$1 package=$2 major symbol narrow
  major=$(abi_version "$source")
  major=${major%%.*}
  echo "libvantwin.so.$major $package #MINVER#"
  echo "* Build-Depends-Package: libvantwin-dev"
  grep -v '^#' "$source/abi/vantwin.symbols" | LC_ALL=C sort -u | while IFS= read -r symbol; do
    case $symbol in
      *@@*)
        symbol=${symbol/@@/@}
        narrow=$(abi_narrow "$symbol")
        if [ "$narrow" = "$symbol" ]; then
          printf ' (c++)"%s" %s\n' "$symbol" "$major.0.0"
        else
          printf ' (arch-bits=64|c++)"%s" %s\n' "$symbol" "$major.0.0"
          printf ' (arch-bits=32|c++)"%s" %s\n' "$narrow" "$major.0.0"
        fi
        ;;
      *) printf ' %s@%s %s\n' "$symbol" "$symbol" "$major.0.0" ;;
    esac
  done
}

# abi_narrow NAME: a demangled name as a 32-bit architecture spells it:
# std::size_t is unsigned int there (std::dynamic_extent its largest), and
# std::intmax_t and the int64_t of std::chrono's durations long long.
abi_narrow() {
  sed -E 's/18446744073709551615ul/4294967295u/g
          s/unsigned long([,)>*&])/unsigned int\1/g
          s/duration<long, std::ratio<([0-9]+)l, ([0-9]+)l> >/duration<long long, std::ratio<\1ll, \2ll> >/g' <<<"$1"
}
