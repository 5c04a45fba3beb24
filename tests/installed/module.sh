#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# module.sh WORK: a module built against the installed package
# (find_package(vantwin), as a module's build finds it), run on the
# installed libvantwin: it opens, captions and closes a window and checks
# the page (tests/installed/module/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
work=${1:?work directory}
rm -rf "$work"
mkdir -p "$work"
cmake -S "$here/module" -B "$work" -G Ninja -DCMAKE_PREFIX_PATH="$installed_prefix" >"$work.log" 2>&1 &&
  cmake --build "$work" >>"$work.log" 2>&1 || { tail -20 "$work.log"; installed_fail "the module did not build"; }
installed_library "$work/module"
"$work/module" || installed_fail "the module on the installed library did not draw"
echo "installed module: ok (on $(ldd "$work/module" | awk '/libvantwin/ {print $3}'))"
