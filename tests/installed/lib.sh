# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the installed tests share, sourced: the prefix they test and the
# libvantwin installed there. The prefix is $VANT_INSTALLED where it is
# given (/usr for a distribution's installed tests), otherwise $VANT_STAGED
# (the DESTDIR install of the package tests); without either, the test is
# skipped (77).
installed_fail() { echo "FAIL: $*" >&2; exit 1; }
installed_prefix=${VANT_INSTALLED:-${VANT_STAGED:-}}
[ -n "$installed_prefix" ] || { echo "skipped: no installed prefix (VANT_INSTALLED)"; exit 77; }
[ -d "$installed_prefix" ] || installed_fail "no installed prefix at $installed_prefix"

# installed_library FILE: the libvantwin.so.N that FILE needs, as installed
# under the prefix, made the one the dynamic linker loads (a staged /usr is
# not where it looks); fails if FILE runs on no libvantwin or on another.
installed_library() {
  local file=$1 needed library loaded
  needed=$(readelf -d "$file" | sed -n 's/.*Shared library: \[\(libvantwin\.so\.[0-9]*\)\].*/\1/p')
  [ -n "$needed" ] || installed_fail "$file needs no libvantwin.so: not built on the shared library"
  library=$(find "$installed_prefix"/lib* -name "$needed" 2>/dev/null | head -1)
  [ -n "$library" ] || installed_fail "no $needed under $installed_prefix"
  LD_LIBRARY_PATH=$(dirname "$library")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  export LD_LIBRARY_PATH
  loaded=$(ldd "$file" | awk -v name="$needed" '$1 == name {print $3}')
  [ "$(realpath "$loaded")" = "$(realpath "$library")" ] || installed_fail "$file loads ${loaded:-no $needed}, not $library"
}
