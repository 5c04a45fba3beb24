#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Calls go one way: flow -> windows -> video -> platform, and inside the
# platform terminal -> runtime -> machine. Each room may include only the
# headers of the rooms it stands on. The build refuses an include upward;
# this also keeps flow off the primitives and the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [platform/machine]="export.hpp platform/page.hpp platform/machine/"
  [platform/runtime]="export.hpp platform/page.hpp platform/machine/ platform/runtime/"
  [platform/terminal]="export.hpp platform/page.hpp platform/machine/ platform/runtime/ platform/terminal/"
  [video]="export.hpp platform/page.hpp platform/machine/ video/"
  [windows]="export.hpp platform/page.hpp platform/machine/ platform/runtime/ video/ windows/"
  [flow]="platform/runtime/ windows/ flow/"
)
# The program's entry starts the terminal session and nothing else of it.
exceptions="flow/main.cpp:platform/terminal/session.hpp"

status=0
for room in "${!allowed[@]}"; do
  for file in "$room"/*.cpp "$room"/*.hpp; do
    [ -e "$file" ] || continue
    while read -r header; do
      ok=0
      for prefix in ${allowed[$room]}; do [[ $header == "$prefix"* ]] && ok=1; done
      [[ " $exceptions " == *" $file:$header "* ]] && ok=1
      if [ $ok = 0 ]; then
        echo "$file includes $header, which $room may not use" >&2
        status=1
      fi
    done < <(sed -n -e 's/^#include <vantwin\/\(.*\)>/\1/p' -e 's/^#include "\(.*\)"/\1/p' "$file")
  done
done
grep -qE '#include ("|<vantwin/platform)' platform/page.hpp && { echo "platform/page.hpp includes a project header" >&2; status=1; }
exit $status
